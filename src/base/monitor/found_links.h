// Every link offered in this run, newest last, and how a list shows one. A
// window that closed or never opened (the on-screen limit) leaves its link
// here. Links come from traffic anyone can shape: the list is bounded, and
// past its bound the oldest go.
#pragma once

#include "monitor/link_offer.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <deque>

namespace monitor {

struct FoundLink {
    QDateTime when;
    LinkOffer offer;
};

class FoundLinkHistory : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMostLinks = 5000;

    explicit FoundLinkHistory(QObject *parent = nullptr) : QObject(parent) {}

    void add(const LinkOffer &offer, const QDateTime &when = QDateTime::currentDateTime());
    // News of an offer made before (LinkOffer::update): its variant and
    // duration; nothing when that offer is not (or no longer) here.
    void update(const LinkOffer &news);

    // Oldest first.
    const std::deque<FoundLink> &links() const { return links_; }

signals:
    // The newest link is the last one now; `dropped` older ones went to make room.
    void added(int dropped);
    // The link at this place (oldest first) changed.
    void changed(int index);

private:
    std::deque<FoundLink> links_;
};

// A found link as a list's row shows it.
struct FoundLinkRow {
    QString time; // "14:03:22"
    QString kind; // the offer's label: "HLS Stream", "MP4 Video", a site's name
    QString name; // the name it would be saved under
    QString host;
    QString detail; // size, or duration and variant
};
FoundLinkRow foundLinkRow(const FoundLink &link);

// "0:07", "4:12", "1:02:03".
QString durationText(double seconds);
// What a found-link window and the list show beside a stream or media file:
// "4:12, 1280x720, 2000 kbit/s", "Live, 640x360, 800 kbit/s", or a file's
// size; empty when nothing is known (a master playlist's length is known
// once the browser fetches one of its playlists).
QString offerDetail(const LinkOffer &offer);
// A size as a list shows it: "812 KB", "12.4 MB", "1.31 GB".
QString sizeText(std::uint64_t bytes);

} // namespace monitor
