/*
 * Turns a found link offer into what Download and Play do with it. Offers of kind "hls" or "dash"
 * count as streams and go to a stream-saving window. Other offers become a DownloadRequest that a
 * download window starts. Play builds a Quick Play address on the update host's player and passes
 * the offer's replay fields only for HTTPS links. A protected stream is refused by both
 * canDownload and canPlay.
 */
#include "clipsnare/offer_actions.h"

#include "clipsnare/download_window.h"
#include "clipsnare/download_windows.h"
#include "clipsnare/quick_play_window.h"
#include "clipsnare/stream_download_window.h"
#include "downloads/replay_request.h"

namespace clipsnare {

QString offerLink(const monitor::LinkOffer &offer)
{
    // Latin-1 maps each byte to one character, so the text has exactly as many characters as the
    // link has bytes.
    return QString::fromLatin1(offer.link.data(), static_cast<qsizetype>(offer.link.size()));
}

bool isStream(const monitor::LinkOffer &offer)
{
    return offer.kind == "hls" || offer.kind == "dash";
}

bool canDownload(const monitor::LinkOffer &offer, QString *why)
{
    QString reason;
    // An empty reason means the offer may be downloaded. When it is allowed, `why` still receives
    // that empty string, so a caller can show `why` without checking first.
    if (offer.protectedStream)
        reason = QStringLiteral("This stream is protected (DRM): it cannot be saved.");
    if (why)
        *why = reason;
    return reason.isEmpty();
}

bool canPlay(const monitor::LinkOffer &offer)
{
    return !offer.protectedStream;
}

downloads::DownloadRequest downloadRequestFor(const monitor::LinkOffer &offer, const config::DeploymentConfig &config)
{
    downloads::DownloadRequest request;
    request.link = offerLink(offer);
    // An absent or empty replay leaves request.replay at its default.
    if (offer.replay && !offer.replay->empty())
        request.replay = QByteArray(offer.replay->data(), static_cast<qsizetype>(offer.replay->size()));
    request.mp3 = offer.mp3.value_or(false);
    request.extension = QString::fromStdString(offer.extension);
    request.siteHost = config.youtubeSiteHost;
    request.videoHost = config.youtubeVideoHost;
    return request;
}

QString playAddress(const monitor::LinkOffer &offer, const QString &address, const config::DeploymentConfig &config)
{
    if (!offer.kind.empty())
        return address;
    const QString siteName = config.youtubeSiteName;
    // The empty check matters because an empty site name would be "contained" in every address and
    // would stop any suffix from being added.
    const bool namesSite = !siteName.isEmpty() && address.contains(siteName);
    if (!address.contains(".flv") && !namesSite && !offer.mp3.value_or(false))
        return address + "play.flv";
    return address;
}

void downloadOffer(const monitor::LinkOffer &offer, DownloadWindows &downloads, const config::DeploymentConfig &config)
{
    if (isStream(offer))
        (new StreamDownloadWindow(downloads.own()))->start(offer);
    else
        downloads.create()->start(downloadRequestFor(offer, config));
}

void playOffer(const monitor::LinkOffer &offer, const QString &address, const config::DeploymentConfig &config,
               config::OwnConnections &own)
{
    // The scheme is matched case-insensitively. Replay fields go along only when the link is HTTPS
    // and the offer carries a replay; otherwise Quick Play gets empty fields.
    const bool https = address.startsWith("https://", Qt::CaseInsensitive);
    QuickPlayWindow::open(own, "http://" + config.updateHost + "/player/flvplayer.swf?file=" + address,
                          https && offer.replay ? downloads::replayFields(QByteArray::fromStdString(*offer.replay))
                                                : downloads::ReplayFields{});
}

} // namespace clipsnare
