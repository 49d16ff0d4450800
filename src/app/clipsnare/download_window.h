// The download window: asks where to save, runs one transfer, shows its
// progress, hides to the tray and cancels.
#pragma once

#include "controls/elided_label.h"
#include "downloads/download_client.h"

#include <QWidget>
#include <memory>

namespace controls {
class Button;
}
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
namespace controls {
class TrayIcon;
}

namespace clipsnare {

class frmdownload : public QWidget {
    Q_OBJECT
public:
    explicit frmdownload(config::OwnConnections &own, QWidget *parent = nullptr);
    ~frmdownload() override;

    // Shows the window and runs the start sequence for this request: the
    // Save dialog, clearing the way for the file, and the transfer. Returns
    // once the connection attempt has started or the start was refused.
    void start(const downloads::DownloadRequest &request);
    const downloads::DownloadRequest &request() const { return request_; }

    QString FilePath;
    const downloads::DownloadClient &client() const { return client_; }

    QLineEdit *Text1;
    controls::Button *Command2;
    QLabel *lbl_CaptionRate, *lbl_Speed;
    QLabel *lbl_CaptionRemain, *lbl_Remain;
    QLabel *lbl_CaptionLoaded, *lbl_Loaded;
    QLabel *Label1;
    QProgressBar *PB;
    QLabel *lbl_Done;
    controls::Button *cmd_Abort;
    controls::ElidedLabel *StatusBar1;
    QPlainTextEdit *Text2;
    QGroupBox *Frame2;
    QLabel *Label4;
    QLineEdit *txt_Url;
    QPushButton *cmd_Download;
    controls::TrayIcon *TrayIcon1;

    // The start sequence for the request txt_Url shows.
    void cmd_Download_Click();
    void cmd_Abort_Click();
    void Command2_Click();
    void TrayIcon1_MouseMessage(int message);

    // How long a finished download's window stays, showing its last status,
    // before it closes and the "Saved" notice appears.
    static inline int closeDelayMs = 1500;
    // A server silent this long (no reply, or a stalled body) ends the
    // download with an error.
    static inline int silenceLimitMs = 60000;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showStatus();
    void onEnded(downloads::DownloadState state);
    void errorBox(const QString &text);
    // Asks whether to cancel; on Yes cancels and removes the part file.
    bool userCancels();

    downloads::DownloadRequest request_;
    downloads::DownloadClient client_;
    std::unique_ptr<downloads::PartFile> output_;
    bool centred_ = false;
    bool savedNoticeShown_ = false;
};

} // namespace clipsnare
