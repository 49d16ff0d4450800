// The found-link window: shows a found link's site and size (or a
// recognised stream's kind, name, variant and duration), counts down and
// slides away, and offers Download, Play and External Download.
#pragma once

#include "clipsnare/download_windows.h"
#include "config/deployment_config.h"
#include "controls/elided_label.h"
#include "downloads/size_probe.h"
#include "monitor/link_offer.h"

#include <QTimer>

#include <QWidget>
#include <functional>

namespace controls {
class Button;
}
class QLabel;

namespace clipsnare {

class LinkOfferWindow : public QWidget {
    Q_OBJECT
public:
    LinkOfferWindow(DownloadWindows &downloads, config::OwnConnections &own, const config::DeploymentConfig &config);

    // The hand-over from the monitor: the offer's label (in its colour), its
    // link, what "Download" will replay and whether it is an MP3; the window
    // shows and its size probe starts a second later.
    void showOffer(const monitor::LinkOffer &offer);
    const monitor::LinkOffer &offer() const { return offer_; }
    // News of a stream this window shows (LinkOffer::update): its variant
    // and duration.
    void showNews(const monitor::LinkOffer &news);
    // The offer's link (dlink in the design: the registry compares it).
    QString link() const;

    // Where the window sits: the bottom-right corner of the screen, above a
    // taskbar at the bottom edge (what the work area leaves below it). Slot 0
    // is that corner; further windows stand above it, then in columns to its
    // left, within the work area; when every place is taken the next round
    // starts again a little up and to the left, so that no window covers
    // another exactly.
    static QPoint placement(const QRect &screen, const QRect &workArea, const QSize &window, int slot = 0);
    // The probe's size text: bytes / 1024 to three decimals, then "KB".
    static QString sizeText(qint64 bytes);

    // Moves the window to its place for this slot.
    void placeAt(int slot);
    int slot() const { return slot_; }
    // Where the window is meant to be: the desktop may report another
    // position for a window placed before it was shown.
    QPoint place() const { return place_; }

    // The address "Play" plays: the link once the probe has answered.
    const QString &probedUrl() const { return probedUrl_; }
    // What the size probe answered: the size (or why there is none) is
    // shown, and Play can play the link.
    void showProbeAnswer(qint64 size, int status);

    // The buttons' handlers, callable as a click would call them.
    void download(); // "Download"
    void play(); // "Play"
    void externalDownload(); // "External Download"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString probedUrl_;
    controls::ElidedLabel *siteLabel_;
    controls::ElidedLabel *fileNameLabel_;
    QLabel *prompt_;
    QLabel *sizeCaption_;
    controls::ElidedLabel *sizeText_;
    QLabel *countdownCaption_; // "closes in", before the seconds
    QLabel *countdownText_;
    controls::Button *downloadButton_;
    controls::Button *playButton_;
    controls::Button *externalButton_;
    controls::Button *closeButton_;
    QLabel *mark_;
    QTimer *probeTimer_;
    QTimer *countdown_;
    QTimer *slideTimer_;

    void showRecognised();
    void probe();
    void countdown();
    void slide();
    void hold();
    // Runs a dialog or box of this window's own with its countdown and slide
    // stopped (started again after it, if the window is still there).
    void withOwnDialog(const std::function<void()> &open);

    DownloadWindows &downloads_;
    config::OwnConnections &own_;
    config::DeploymentConfig config_;
    monitor::LinkOffer offer_;
    downloads::SizeProbe probe_;
    bool probed_ = false;
    QPoint place_;
    int slot_ = 0;
};

} // namespace clipsnare
