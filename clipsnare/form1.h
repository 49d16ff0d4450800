// The found-link window: shows a found link's site and size, counts down and
// slides away, and offers Download, Play and External Download.
#pragma once

#include "config/deployment_config.h"
#include "controls/elided_label.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace controls {
class Button;
}
class QLabel;
class QLineEdit;
class QNetworkReply;

namespace clipsnare {

class frmdownload;

// The download windows "Download" creates, oldest first; entries stay for
// the life of the list.
class DownloadWindows {
public:
    DownloadWindows();
    ~DownloadWindows();
    frmdownload *create();
    std::vector<std::unique_ptr<frmdownload>> windows;
    int DownloadWindowCount = 0;
};

class Form1 : public QWidget {
    Q_OBJECT
public:
    Form1(DownloadWindows &downloads, const config::DeploymentConfig &config);
    ~Form1() override;

    // Where the window sits: the bottom-right corner of the screen, above a
    // taskbar at the bottom edge (what the work area leaves below it). Slot 0
    // is that corner; further windows stand above it, then in columns to its
    // left, within the work area; when every place is taken the next round
    // starts again a little up and to the left, so that no window covers
    // another exactly.
    static QPoint placement(const QRect &screen, const QRect &workArea, const QSize &window, int slot = 0);
    // The probe's size text: bytes / 1024 to three decimals, then "KB".
    static QString sizeText(qint64 bytes);
    // How long the probe waits for an answer before it gives up.
    static inline int probeTimeoutMs = 10000;

    // Moves the window to its place for this slot.
    void placeAt(int slot);
    int slot() const { return slot_; }
    // Where the window is meant to be: the desktop may report another
    // position for a window placed before it was shown.
    QPoint place() const { return place_; }

    bool ReplayRequest = false;
    QByteArray CapturedRequest;
    bool IsMp3 = false;
    QString ProbedUrl;

    controls::ElidedLabel *sitename;
    QLineEdit *dlink;
    QLabel *Label3;
    QLabel *Label4;
    controls::ElidedLabel *Label5;
    QLabel *Label6Caption; // "closes in", before the seconds of Label6
    QLabel *Label6;
    controls::Button *Label1;
    controls::Button *Button1;
    controls::Button *Label2;
    controls::Button *Command1;
    QLabel *Image1;
    QTimer *Timer2;
    QTimer *Timer3;
    QTimer *Timer4;

    void Label1_Click();
    void Button1_Click();
    void Label2_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void probe();
    void probeAnswered(qint64 size);
    void countdown();
    void slide();
    void hold();

    DownloadWindows &downloads_;
    config::DeploymentConfig config_;
    QPointer<QNetworkReply> reply_;
    bool probed_ = false;
    QPoint place_;
    int slot_ = 0;
};

} // namespace clipsnare
