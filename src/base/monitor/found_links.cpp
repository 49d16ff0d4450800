/*
 * Keeps the bounded history of offered links and turns an offer into the texts a list row shows.
 * add appends and trims the oldest entries, while update finds the newest entry of a link and
 * signals its position. The free functions format duration, size and detail for foundLinkRow.
 */
#include "monitor/found_links.h"

#include "downloads/url_parts.h"

#include <QLocale>
#include <QUrl>

#include <cmath>

namespace monitor {

void FoundLinkHistory::add(const LinkOffer &offer, const QDateTime &when)
{
    links_.push_back({when, offer});
    int dropped = 0;
    // At the bound of 5000, one add drops one link and emits added(1).
    while (links_.size() > kMostLinks) {
        links_.pop_front();
        ++dropped;
    }
    emit added(dropped);
}

void FoundLinkHistory::update(const LinkOffer &news)
{
    // The newest offer of that link: an update follows its offer closely.
    for (auto at = links_.rbegin(); at != links_.rend(); ++at) {
        if (at->offer.link != news.link)
            continue;
        takeNews(at->offer, news);
        // This turns the reverse position into an oldest-first index: a match on the newest of 10
        // links gives distance 10, so index 9.
        emit changed(static_cast<int>(std::distance(at, links_.rend()) - 1));
        return;
    }
}

QString durationText(double seconds)
{
    // Negative seconds count as 0, and 3722.6 rounds to 3723, giving "1:02:03".
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    const long long hours = total / 3600, minutes = total / 60 % 60, rest = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar('0')).arg(rest, 2, 10, QChar('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QChar('0'));
}

QString sizeText(std::uint64_t bytes)
{
    const double b = static_cast<double>(bytes);
    // Below 1 MiB the KB count rounds up, so 1 byte shows as "1 KB" and 1536 bytes as "2 KB".
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(std::ceil(b / 1024.0), 0, 'f', 0);
    if (bytes < 1024ull * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(b / (1024.0 * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(b / (1024.0 * 1024.0 * 1024.0), 0, 'f', 2);
}

QString offerDetail(const LinkOffer &offer)
{
    const bool stream = offer.kind == "hls" || offer.kind == "dash";
    QStringList parts;
    // A known duration wins over the live flag, and a file's size is left out for HLS and DASH.
    if (offer.duration)
        parts << durationText(*offer.duration);
    else if (offer.live)
        parts << QStringLiteral("Live");
    if (!offer.variant.empty())
        parts << QString::fromStdString(offer.variant);
    if (!stream && offer.size)
        parts << sizeText(*offer.size);
    return parts.join(QStringLiteral(", "));
}

FoundLinkRow foundLinkRow(const FoundLink &link)
{
    const LinkOffer &offer = link.offer;
    // The link is frame text, one byte per character.
    const QString address = QString::fromLatin1(offer.link.data(), static_cast<qsizetype>(offer.link.size()));
    return {
        .time = QLocale::c().toString(link.when.time(), QStringLiteral("HH:mm:ss")),
        .kind = QString::fromStdString(offer.label),
        .name = downloads::suggestedFileName(
            address, downloads::savedExtension(QString::fromStdString(offer.extension), offer.mp3.value_or(false))),
        .host = downloads::ParseUrl(address).host,
        .detail = offerDetail(offer),
    };
}

} // namespace monitor
