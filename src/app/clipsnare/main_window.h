// The main window: the adapter choice, the update and news area, the
// monitoring menu, the tray icon, and the capture session it starts with
// "OK,Hide" and stops when it closes.
#pragma once

#include "browser/browser_session.h"
#include "config/own_connections.h"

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

class OfferWindowRegistry;
class NewsWindow;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The monitor and every window it opens leave alone the connections
    // `own` names, and tell it theirs.
    MainWindow(capture::Pktwell &library, config::OwnConnections &own, const config::DeploymentConfig &config,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The load sequence. False when the program must end: another copy
    // runs, or the capture library cannot be loaded (the user has been told).
    bool load();

    // What "Media Library" (button and menu) opens.
    void setMediaLibraryOpener(std::function<void()> opener) { openMediaLibrary_ = std::move(opener); }

    const updates::ConnectionServers &servers() const { return servers_; }
    // The update request (UpdateRequest in the design) and what its reply means.
    const updates::UpdateChecker &updateChecker() const { return updateCheck_; }
    DownloadWindows &downloadWindows() { return downloads_; }
    // The news window a new version's announcement opened, while it is open.
    const QPointer<NewsWindow> &newsWindow() const { return newsWindow_; }
    monitor::CaptureSession *session() const { return session_.get(); }
    OfferWindowRegistry &foundLinks() const { return *foundLinks_; }

    // The handlers, callable as a click would call them.
    void okHide(); // "OK,Hide"
    void restartIfStopped(); // the monitor's restart tick
    void tickUpdateCaption(); // the "Checking For Update" dots
    void pollUpdateCheck(); // shows the update check's result once it is there
    void openSettingsPopup(); // "Settings"
    void onTrayMessage(int message);
    void toggleFlvMonitoring(); // "Monitor FLV Files"
    void toggleForcedMode(); // "Forced Clipsnare"
    void toggleMp3Monitoring(); // "Monitor MP3 Files"
    void toggleMediaMonitoring(); // "Monitor MP4/WebM/M4A"
    void toggleStreamMonitoring(); // "Monitor HLS/DASH"
    void quitProgram(); // "Quit Program"
    // "Start Browser For HTTPS Links": the default browser with a key log.
    void startBrowserForHttps();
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

    QLabel *adapterCaption_;
    QComboBox *adapterList_;
    controls::Button *okHideButton_;
    controls::Button *settingsButton_;
    controls::Button *mediaLibraryButton_;
    controls::Button *aboutButton_;
    QLabel *browseHint_;
    QLabel *servicesHeading_;
    QLabel *updateCaption_;
    QLabel *updateLine_;
    QLabel *newsLine_;
    QPlainTextEdit *servicesText_;
    QPlainTextEdit *workBuffer_; // the monitor's work buffer in the design; the capture session needs none
    QLabel *icon_;
    QTimer *updateCaptionTicker_;
    QTimer *updatePoll_;
    QTimer *monitorRestart_;
    controls::TrayIcon *tray_;
    QMenu *trayMenu_;
    QAction *showWindowAction_;
    QAction *mediaLibraryAction_;
    QAction *mp3Action_;
    QAction *flvAction_;
    QAction *forcedAction_;
    QAction *enableAction_;
    QAction *quitAction_;
    QAction *browserAction_;
    QAction *foundLinksAction_;
    QAction *mediaAction_;
    QAction *streamsAction_;

    updates::ConnectionServers servers_;
    updates::UpdateChecker updateCheck_;
    DownloadWindows downloads_;
    QPointer<NewsWindow> newsWindow_;
    capture::Pktwell &library_;
    config::OwnConnections &own_;
    config::DeploymentConfig config_;
    std::vector<capture::Adapter> adapters_; // as the adapter list shows them
    std::unique_ptr<platform::SingleInstance> instance_;
    std::unique_ptr<OfferWindowRegistry> foundLinks_;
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
