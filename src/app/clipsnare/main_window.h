// The main window: the adapter choice, the update and news area, the
// monitoring menu, the tray icon, and the capture session it starts with
// "OK,Hide" and stops when it closes.
#pragma once

#include "config/own_connections.h"
#include "browser/browser_session.h"

#include "capture/adapter_list.h"
#include "clipsnare/download_windows.h"
#include "clipsnare/encrypted_notice.h"
#include "config/deployment_config.h"
#include "traffic/encrypted_hosts.h"
#include "updates/update_checker.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace controls {
class Button;
}
namespace monitor {
class CaptureSession;
}
namespace capture {
class Pktwell;
}
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
namespace platform {
class SingleInstance;
}
namespace controls {
class TrayIcon;
}

namespace clipsnare {

class FoundLinkWindows;
class frmnews;

class frmMain : public QWidget {
    Q_OBJECT
public:
    // The monitor and every window it opens leave alone the connections
    // `own` names, and tell it theirs.
    frmMain(capture::Pktwell &library, config::OwnConnections &own, const config::DeploymentConfig &config,
            QWidget *parent = nullptr);
    ~frmMain() override;

    // The load sequence. False when the program must end: another copy
    // runs, or the capture library cannot be loaded (the user has been told).
    bool load();

    // What "Media Library" (button and menu) opens.
    void setMediaLibraryOpener(std::function<void()> opener) { openMediaLibrary_ = std::move(opener); }

    // Controls, by their names in the window's design.
    QLabel *Label1;
    QComboBox *Combo1;
    controls::Button *y;
    controls::Button *Button1;
    controls::Button *Button4;
    controls::Button *Command2;
    QLabel *Label2;
    QLabel *Label8;
    QLabel *Label9;
    QLabel *Label5;
    QLabel *Label6;
    QPlainTextEdit *Text2;
    QPlainTextEdit *Text1; // the monitor's work buffer in the design; the capture session needs none
    QLabel *Image1;
    QTimer *Timer1;
    QTimer *Timer3;
    QTimer *Timer9;
    controls::TrayIcon *tray;

    QMenu *mnumain;
    QAction *mnuwindow;
    QAction *mnuMedialib;
    QAction *mnmp3;
    QAction *mnuclipsnare;
    QAction *mnuforce;
    QAction *mnumonitor;
    QAction *mnuexit;
    QAction *mnubrowser;
    QAction *mnufoundlinks; // "Found Links"
    QAction *mnumedia; // "Monitor MP4/WebM/M4A"
    QAction *mnustreams; // "Monitor HLS/DASH"

    updates::ConnectionServers servers;
    // The update request (UpdateRequest in the design) and what its reply means.
    updates::UpdateChecker updateCheck;
    DownloadWindows downloads;

    monitor::CaptureSession *session() const { return session_.get(); }
    FoundLinkWindows &foundLinks() const { return *foundLinks_; }
    QPointer<frmnews> newsWindow;

    // The handlers, callable as a click would call them.
    void y_Click();
    void Timer9_Timer();
    void Timer1_Timer();
    void Timer3_Timer();
    void Button1_MouseUp();
    void tray_MouseMessage(int message);
    void mnuclipsnare_Click();
    void mnuforce_Click();
    void mnmp3_Click();
    void mnumedia_Click();
    void mnustreams_Click();
    void mnuexit_Click();
    // "Start Browser For HTTPS Links": the default browser with a key log.
    void mnubrowser_Click();
    void restartMonitoring();

    // The menu items hidden while the "Settings" popup shows.
    QList<QAction *> hiddenInSettingsPopup() const;

signals:
    // The closing sequence has ended: the capture has stopped, then the
    // capture library was terminated. The program ends now.
    void closed();
    // "Quit Program": the program ends at once.
    void quitRequested();
    // The "Settings" popup is about to show (and the hidden items are hidden).
    void settingsPopupShown();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fillAdapters(const std::vector<capture::Adapter> &adapters);
    void restoreSwitches();
    void showCaptureFailure(const QString &error);
    void tellEncryptedHost(const traffic::EncryptedHost &host);
    void finishClosing();
    void showUpdateResult(const updates::UpdateResult &result);

    capture::Pktwell &library_;
    config::OwnConnections &own_;
    config::DeploymentConfig config_;
    std::vector<capture::Adapter> adapters_; // as Combo1 lists them
    std::unique_ptr<platform::SingleInstance> instance_;
    std::unique_ptr<FoundLinkWindows> foundLinks_;
    std::unique_ptr<monitor::CaptureSession> session_;
    EncryptedNotice encryptedNotice_;
    QTimer encryptedSummary_;
    QStackedWidget *servicesArea_ = nullptr;
    QList<QAction *> separators_;
    std::function<void()> openMediaLibrary_;
    bool closing_ = false;
    bool restartAfterStop_ = false; // monitoring starts again once stopped
    browser::BrowserSession *browserSession_ = nullptr;
};

} // namespace clipsnare
