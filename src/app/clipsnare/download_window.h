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

class DownloadWindow : public QWidget {
    Q_OBJECT
public:
    explicit DownloadWindow(config::OwnConnections &own, QWidget *parent = nullptr);
    ~DownloadWindow() override;

    // Shows the window and runs the start sequence for this request: the
    // Save dialog, clearing the way for the file, and the transfer. Returns
    // once the connection attempt has started or the start was refused.
    void start(const downloads::DownloadRequest &request);
    const downloads::DownloadRequest &request() const { return request_; }

    const downloads::DownloadClient &client() const { return client_; }
    // The file the bytes go to, once chosen.
    const QString &filePath() const { return filePath_; }

    // The handlers, callable as a click would call them.
    void download(); // the start sequence for the link the address field shows
    void cancel(); // "Cancel"
    void hideToTray(); // "Hide To Tary"
    void onTrayMessage(int message);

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
    QString filePath_;
    QLineEdit *linkText_;
    controls::Button *hideButton_;
    QLabel *speedCaption_, *speedText_;
    QLabel *remainingCaption_, *remainingText_;
    QLabel *loadedCaption_, *loadedText_;
    QLabel *receivedText_;
    QProgressBar *progressBar_;
    QLabel *percentText_;
    controls::Button *cancelButton_;
    controls::ElidedLabel *statusBar_;
    QPlainTextEdit *replyHead_;
    QGroupBox *urlFrame_;
    QLabel *urlCaption_;
    QLineEdit *urlText_;
    QPushButton *urlDownloadButton_;
    controls::TrayIcon *tray_;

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
