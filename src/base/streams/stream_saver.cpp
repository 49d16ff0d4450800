#include "streams/stream_saver.h"
#include "media/protection.h"

#include "config/own_connections.h"
#include "downloads/http_reply.h"
#include "downloads/own_request.h"
#include "downloads/part_file.h"
#include "downloads/url_parts.h"
#include "media/dash_manifest.h"
#include "media/hls_playlist.h"
#include "streams/aes128.h"
#include "streams/remuxer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_set>

namespace streams {

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

bool isTerminal(StreamSaver::State s)
{
    return s == StreamSaver::State::Done || s == StreamSaver::State::Failed || s == StreamSaver::State::Cancelled;
}

// What a manifest's first bytes say it is.
enum class ManifestKind : std::uint8_t { Hls, Dash, None };
ManifestKind manifestKind(const QByteArray &body)
{
    QByteArray head = body.left(4096);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    if (head.startsWith("#EXTM3U"))
        return ManifestKind::Hls;
    if (head.contains("<MPD"))
        return ManifestKind::Dash;
    return ManifestKind::None;
}

QString tooFast()
{
    return QStringLiteral("The live stream lists more than %1 segments not yet fetched: the recording ends there")
        .arg(StreamSaver::kMostQueued);
}

// A segment as "address range": what tells a live manifest's new segments
// from those it listed before.
std::string addressOf(const Piece &piece)
{
    return piece.url + ' ' + piece.range;
}

// A track's media segments (its initialisation section left out).
std::span<const Piece> mediaOf(const Track &track)
{
    return std::span(track.pieces).subspan(track.startsWithInit && !track.pieces.empty() ? 1 : 0);
}

std::unordered_set<std::string> mediaAddresses(const Track &track)
{
    std::unordered_set<std::string> addresses;
    for (const Piece &piece : mediaOf(track))
        addresses.insert(addressOf(piece));
    return addresses;
}

// A pipe, a FIFO or a terminal cannot be sought back in, as both formats
// need: the file is joined in the work folder and then sent whole.
RemuxResult remuxThroughFile(const std::vector<std::string> &inputs, const QString &joinedPath, int outputFd,
                             const std::string &format)
{
    const int joined =
        ::open(QFile::encodeName(joinedPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (joined < 0)
        return {.error = "cannot write in the work folder: " + std::string(std::strerror(errno))};
    RemuxResult result = remux(inputs, joined, format);
    char buffer[64 * 1024];
    if (result.error.empty() && ::lseek(joined, 0, SEEK_SET) == 0) {
        for (ssize_t n; result.error.empty() && (n = ::read(joined, buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(outputFd, buffer + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    result.error = "cannot write the " + format + " file: " + std::strerror(w < 0 ? errno : EIO);
                    break;
                }
                done += w;
            }
            if (n < 0)
                result.error = "cannot read the joined file: " + std::string(std::strerror(errno));
        }
    }
    ::close(joined);
    ::unlink(QFile::encodeName(joinedPath).constData());
    return result;
}

} // namespace

StreamSaver::StreamSaver(config::OwnConnections &own, QObject *parent)
    : QObject(parent), own_(own), network_(new QNetworkAccessManager(this)), refresh_(new QTimer(this))
{
    connect(refresh_, &QTimer::timeout, this, [this] {
        for (std::size_t t = 0; t < trackNames_.size(); ++t)
            get({What::Refresh, text(trackNames_[t]), {}, static_cast<int>(t)});
    });
}

StreamSaver::~StreamSaver()
{
    if (!isTerminal(state_) && state_ != State::Idle)
        cancel();
    // The remuxing thread reports to this object: it must be over first.
    if (remuxing_)
        remuxing_->wait();
}

bool StreamSaver::start(const StreamRequest &request, const QString &output)
{
    if (!isTerminal(state_) && state_ != State::Idle)
        return false;
    request_ = request;
    output_ = savedPath_ = output;
    error_.clear();
    notice_.clear();
    failure_ = Failure::None;
    httpStatus_ = 0;
    notAStream_ = false;
    tracks_.clear();
    trackNames_.clear();
    keys_.clear();
    heldForKey_.clear();
    queue_.clear();
    arrived_.clear();
    arriving_.clear();
    arrivals_ = 0;
    heldBytes_ = 0;
    written_.clear();
    files_.clear();
    playlistsWaiting_ = keysWaiting_ = piecesDone_ = piecesTotal_ = piecesMissing_ = 0;
    bytes_ = 0;
    expectedSeconds_ = longestPiece_ = savedSeconds_ = 0;
    live_ = stopping_ = dashLive_ = false;
    nextSequence_.clear();
    listed_.clear();
    state_ = State::Manifest;
    get({What::Manifest, request.link});
    return true;
}

void StreamSaver::get(const Fetch &fetch)
{
    // Qt would serve file:, qrc: and data: itself: a manifest must not read
    // the user's own files into the one saved.
    if (!downloads::isWebAddress(fetch.url))
        return fail(
            QStringLiteral("The stream names an address that is not http or https: %1").arg(fetch.url.left(200)),
            Failure::NotReadable);
    QNetworkRequest request = downloads::ownRequest(fetch.url, request_.fields, request_.caFile, request_.link);
    if (!fetch.range.isEmpty())
        request.setRawHeader("Range", "bytes=" + fetch.range.toLatin1());
    request.setTransferTimeout(transferTimeoutMs_);
    // Inside TLS no header marks the fetches: their hosts are the program's
    // own while it saves.
    const QString host = request.url().host();
    if (fetch.url.startsWith("https://", Qt::CaseInsensitive) && !ownHosts_.contains(host.toStdString()))
        ownHosts_.emplace(host.toStdString(), std::make_unique<config::OwnHostHold>(own_, host.toStdString()));
    QNetworkReply *reply = network_->get(request);
    inFlight_.push_back(reply);
    const qint64 limit = fetch.what == What::Piece ? kLargestPiece : kLargestManifest;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64) {
        if (received > limit) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    if (fetch.what == What::Piece) {
        // Taken as it comes, so that Qt holds no more than this of it.
        reply->setReadBufferSize(kReadBuffer);
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
            if (!isTerminal(state_))
                takeArriving(reply);
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, fetch] { answered(reply, fetch); });
}

// A piece's bytes go to memory while the saver holds less than its bound,
// else, with what came of it before, to its file in the work folder.
bool StreamSaver::takeArriving(QNetworkReply *reply)
{
    Arriving &arriving = arriving_[reply];
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty())
        return true;
    arriving.size += bytes.size();
    if (!arriving.file && heldBytes_ + bytes.size() <= mostHeldBytes_) {
        heldBytes_ += bytes.size();
        arriving.bytes += bytes;
        return true;
    }
    QString why;
    if (!arriving.file) {
        arriving.spilled = QStringLiteral("arriving-%1").arg(++arrivals_);
        arriving.file = std::make_unique<QFile>();
        if (work_->open(arriving.spilled, *arriving.file, &why)
            && arriving.file->write(arriving.bytes) == arriving.bytes.size()) {
            heldBytes_ -= arriving.bytes.size();
            arriving.bytes.clear();
        }
    }
    if (!arriving.file->isOpen() || !arriving.bytes.isEmpty() || arriving.file->write(bytes) != bytes.size()) {
        fail(why.isEmpty() ? QStringLiteral("Cannot write in %1: %2").arg(work_->path(), arriving.file->errorString())
                           : why,
             Failure::Write);
        return false;
    }
    return true;
}

StreamSaver::Arriving StreamSaver::endArriving(QNetworkReply *reply)
{
    if (!isTerminal(state_))
        takeArriving(reply);
    const auto found = arriving_.find(reply);
    if (found == arriving_.end())
        return {};
    Arriving arriving = std::move(found->second);
    arriving_.erase(found);
    if (arriving.file)
        arriving.file->close();
    return arriving;
}

void StreamSaver::discard(Arriving &arriving)
{
    heldBytes_ -= arriving.bytes.size();
    arriving.bytes.clear();
    if (!arriving.spilled.isEmpty() && work_)
        QFile::remove(work_->path() + '/' + arriving.spilled);
    arriving.spilled.clear();
}

// Followed here, not by Qt: each new address is checked and gets only the
// fields that may go to it.
void StreamSaver::redirect(QNetworkReply *reply, Fetch fetch)
{
    const QByteArray location = reply->rawHeader("Location").trimmed();
    if (location.isEmpty())
        return fail(QStringLiteral("%1 answered a redirect without a Location").arg(fetch.url.left(200)),
                    Failure::NotReadable);
    if (++fetch.redirects > kMostRedirects)
        return fail(QStringLiteral("More than %1 redirects for %2").arg(kMostRedirects).arg(fetch.url.left(200)),
                    Failure::NotReadable);
    fetch.url =
        reply->url().resolved(QUrl(QString::fromUtf8(location), QUrl::TolerantMode)).toString(QUrl::FullyEncoded);
    get(fetch);
}

void StreamSaver::answered(QNetworkReply *reply, Fetch fetch)
{
    reply->deleteLater();
    std::erase_if(inFlight_, [reply](const QPointer<QNetworkReply> &r) { return r == reply; });
    if (isTerminal(state_))
        return;
    Arriving arriving = fetch.what == What::Piece ? endArriving(reply) : Arriving{};
    if (isTerminal(state_))
        return discard(arriving);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (downloads::isRedirectStatus(status)) {
        discard(arriving);
        return redirect(reply, std::move(fetch));
    }
    // A piece's body went to memory or to its file as it came.
    QByteArray body = fetch.what == What::Piece ? arriving.bytes : reply->readAll();
    const qint64 size = fetch.what == What::Piece ? arriving.size : body.size();
    if (reply->error() != QNetworkReply::NoError || status >= 400 || size > kLargestPiece) {
        discard(arriving);
        // A refusal stays one; a failing connection or a busy server is
        // asked again, a little later each time.
        const bool refused = status >= 400 && status != 408 && status != 429 && status < 500;
        if (!refused && ++fetch.tries < kTries) {
            QTimer::singleShot(300 * fetch.tries, this, [this, fetch] {
                if (!isTerminal(state_))
                    get(fetch);
            });
            return;
        }
        const QString why = status >= 400 ? QStringLiteral("HTTP %1").arg(status) : reply->errorString();
        httpStatus_ = status >= 400 ? status : 0;
        // Qt ends a reply that stays silent past its transfer timeout as
        // cancelled; the saver cancels only those that grow too large.
        const bool silent =
            reply->error() == QNetworkReply::TimeoutError
            || (reply->error() == QNetworkReply::OperationCanceledError && !reply->property("tooLarge").toBool());
        const Failure fetchFailure = status >= 400                                              ? Failure::HttpStatus
                                     : reply->error() == QNetworkReply::SslHandshakeFailedError ? Failure::Tls
                                     : silent                                                   ? Failure::TimeLimit
                                                                                                : Failure::Network;
        switch (fetch.what) {
        case What::Manifest:
            return fail(QStringLiteral("The manifest could not be fetched: %1").arg(why), fetchFailure);
        case What::Playlist:
            return fail(QStringLiteral("The playlist %1 could not be fetched: %2").arg(fetch.url, why), fetchFailure);
        case What::Refresh:
            return askNext(); // the next look may answer; what was recorded stays
        case What::Key:
            // A live stream's new key: what came before it is kept.
            if (live_ && state_ == State::Segments)
                return endEarly(QStringLiteral("The key %1 could not be fetched (%2): the recording ends there")
                                    .arg(fetch.url, why));
            return fail(QStringLiteral("The key %1 could not be fetched: %2").arg(fetch.url, why), fetchFailure);
        case What::Piece:
            // A live server drops its old segments as it goes: one it no
            // longer has is a gap in the recording, said at the end, and the
            // rest is kept. An initialisation section is no such segment.
            if (live_ && !(fetch.index == 0 && tracks_[static_cast<std::size_t>(fetch.track)].startsWithInit)) {
                ++piecesMissing_;
                return onPiece({}, fetch.track, fetch.index);
            }
            return fail(QStringLiteral("Segment %1 of %2 could not be fetched (%3 tries): %4")
                            .arg(fetch.index + 1)
                            .arg(tracks_[static_cast<std::size_t>(fetch.track)].pieces.size())
                            .arg(fetch.tries)
                            .arg(why),
                        fetchFailure);
        }
    }
    if (fetch.what == What::Piece) {
        heldBytes_ -= arriving.bytes.size(); // from here on held as the piece's own
        if (!arriving.spilled.isEmpty()) {
            // Whole in its file: it waits there, unless it must be cut or
            // opened first.
            // An initialisation section is looked into before anything of it is written.
            const bool init = fetch.index == 0 && tracks_[static_cast<std::size_t>(fetch.track)].startsWithInit;
            if ((fetch.range.isEmpty() || status != 200) && !init)
                return onSpilledPiece(arriving, fetch.track, fetch.index);
            const std::optional<QByteArray> whole = readBack(arriving);
            if (!whole)
                return;
            body = *whole;
        }
    }
    // A server that ignores a range sends the whole resource: the range is
    // cut from it here.
    if (!fetch.range.isEmpty() && status == 200) {
        const qsizetype dash = fetch.range.indexOf('-');
        const qint64 first = fetch.range.left(dash).toLongLong(), last = fetch.range.mid(dash + 1).toLongLong();
        if (first >= body.size() || last < first)
            return fail(QStringLiteral("Segment %1 lies outside the file the server sent").arg(fetch.index + 1),
                        Failure::NotReadable);
        body = body.mid(first, last - first + 1);
    }
    switch (fetch.what) {
    case What::Manifest:
        return onManifest(body, reply->url().toString());
    case What::Playlist:
        return onPlaylist(body, reply->url().toString(), fetch.track);
    case What::Refresh:
        return onRefresh(body, reply->url().toString(), fetch.track);
    case What::Key:
        return onKey(body, fetch.track, fetch.index);
    case What::Piece:
        return onPiece(body, fetch.track, fetch.index);
    }
}

void StreamSaver::onManifest(const QByteArray &body, const QString &url)
{
    const std::string address = url.toStdString();
    switch (manifestKind(body)) {
    case ManifestKind::None:
        notAStream_ = true;
        return fail(QStringLiteral("%1 is no HLS or DASH manifest").arg(request_.link), Failure::NotReadable);
    case ManifestKind::Dash: {
        const std::optional<media::DashManifest> m = media::parseDash(body.toStdString(), address);
        if (!m)
            return fail("The DASH manifest cannot be read", Failure::NotReadable);
        if (m->drm)
            return fail("This stream is protected (DRM): it cannot be saved", Failure::Protected);
        tracks_ = dashTracks(*m);
        if (tracks_.empty())
            return fail("The DASH manifest names no video or audio", Failure::NotReadable);
        if (m->dynamic) {
            // Recorded from now on until it ends or is stopped: the manifest
            // is asked again, and what it lists anew joins the queue.
            if (std::ranges::all_of(tracks_, [](const Track &t) { return mediaOf(t).empty(); }))
                return fail("The live DASH stream lists no segments: it cannot be recorded", Failure::NotReadable);
            live_ = dashLive_ = true;
            trackNames_ = {address};
            listed_.clear();
            for (const Track &t : tracks_)
                listed_.push_back(mediaAddresses(t));
            const double period = m->updatePeriod > 0 ? m->updatePeriod * 1000.0 : 2000.0;
            refresh_->setInterval(static_cast<int>(std::clamp(period, 1000.0, 10000.0)));
            return fetchKeys();
        }
        expectedSeconds_ = m->duration;
        std::size_t most = 0;
        for (const Track &t : tracks_)
            most = std::max(most, t.pieces.size());
        longestPiece_ = most > 1 ? 2.0 * expectedSeconds_ / static_cast<double>(most - 1) : expectedSeconds_;
        return fetchKeys();
    }
    case ManifestKind::Hls:
        break;
    }
    const std::optional<media::HlsPlaylist> p = media::parseHls(body.toStdString(), address);
    if (!p)
        return fail("The playlist cannot be read", Failure::NotReadable);
    if (p->drm)
        return fail("This stream is protected (DRM): it cannot be saved", Failure::Protected);
    if (!p->master) {
        trackNames_ = {address};
        tracks_.resize(1);
        playlistsWaiting_ = 1;
        return onPlaylist(body, url, 0);
    }
    const media::HlsVariant *variant = chooseVariant(*p, request_.preferredVariant.toStdString());
    if (!variant)
        return fail("The master playlist names no variant", Failure::NotReadable);
    trackNames_ = {variant->uri};
    if (const media::HlsRendition *audio = chooseAudio(*p, *variant))
        trackNames_.push_back(audio->uri);
    tracks_.resize(trackNames_.size());
    state_ = State::Playlists;
    playlistsWaiting_ = static_cast<int>(trackNames_.size());
    for (std::size_t t = 0; t < trackNames_.size(); ++t)
        get({What::Playlist, text(trackNames_[t]), {}, static_cast<int>(t)});
}

void StreamSaver::onPlaylist(const QByteArray &body, const QString &url, int track)
{
    const std::optional<media::HlsPlaylist> p = media::parseHls(body.toStdString(), url.toStdString());
    if (!p || p->master)
        return fail(QStringLiteral("%1 is no media playlist").arg(url), Failure::NotReadable);
    if (p->drm)
        return fail("This stream is protected (DRM): it cannot be saved", Failure::Protected);
    if (p->segments.empty() && p->ended)
        return fail(QStringLiteral("The playlist %1 names no segment").arg(url), Failure::NotReadable);
    tracks_[static_cast<std::size_t>(track)] = hlsTrack(*p, track == 0 ? "video" : "audio");
    if (tracks_[static_cast<std::size_t>(track)].keys.size() > kMostKeys)
        return fail(QStringLiteral("The playlist %1 names more than %2 keys").arg(url).arg(kMostKeys),
                    Failure::NotReadable);
    nextSequence_.resize(tracks_.size());
    nextSequence_[static_cast<std::size_t>(track)] = p->segmentInfo.empty() ? 0 : p->segmentInfo.back().sequence + 1;
    if (!p->ended) {
        // Recorded from now on until stopped: the length is not known.
        live_ = true;
        refresh_->setInterval(static_cast<int>(std::clamp(p->targetDuration * 500.0, 1000.0, 10000.0)));
    } else if (track == 0) {
        // A length made of target durations is an upper bound, not one to
        // hold a save to.
        expectedSeconds_ = p->durationEstimated ? 0 : p->duration;
        longestPiece_ = 2.0 * p->duration / static_cast<double>(p->segments.size());
    }
    if (--playlistsWaiting_ == 0)
        fetchKeys();
}

// A live playlist asked again: the segments that came since join the queue.
void StreamSaver::onRefresh(const QByteArray &body, const QString &url, int track)
{
    if (state_ != State::Segments || stopping_)
        return askNext();
    if (dashLive_)
        return onDashRefresh(body, url);
    const std::optional<media::HlsPlaylist> p = media::parseHls(body.toStdString(), url.toStdString());
    if (!p || p->master)
        return askNext();
    Track &t = tracks_[static_cast<std::size_t>(track)];
    std::uint64_t &next = nextSequence_[static_cast<std::size_t>(track)];
    const Track fresh = hlsTrack(*p, t.role);
    const auto anew =
        std::ranges::count_if(mediaOf(fresh), [next](const Piece &piece) { return piece.sequence >= next; });
    if (notAskedYet() + static_cast<std::size_t>(anew) > kMostQueued)
        return endEarly(tooFast());
    std::vector<Fetch> added;
    // The map, first when there is one, was taken at the start.
    for (const Piece &piece : mediaOf(fresh)) {
        if (piece.sequence < next)
            continue;
        Piece kept = piece;
        const Fetch fetch{What::Piece, text(kept.url), text(kept.range), track, static_cast<int>(t.pieces.size())};
        bool held = false;
        if (piece.key >= 0) {
            // A live stream may turn to a new key as it goes: a key not seen
            // before is fetched, and its segments wait for it.
            const media::HlsKey &key = fresh.keys[static_cast<std::size_t>(piece.key)];
            if (key.method != "AES-128")
                return endEarly(QStringLiteral("The live stream turned to %1 encryption: the recording ends there")
                                    .arg(text(key.method)));
            auto known = std::find_if(t.keys.begin(), t.keys.end(),
                                      [&](const media::HlsKey &k) { return k.uri == key.uri && k.iv == key.iv; });
            if (known == t.keys.end()) {
                if (t.keys.size() >= kMostKeys)
                    return endEarly(
                        QStringLiteral("The live stream changed its key more than %1 times: the recording ends there")
                            .arg(kMostKeys));
                t.keys.push_back(key);
                known = t.keys.end() - 1;
                get({What::Key, text(key.uri), {}, track, static_cast<int>(t.keys.size() - 1)});
            }
            kept.key = static_cast<int>(known - t.keys.begin());
            if (!keys_.contains({track, kept.key})) {
                heldForKey_[{track, kept.key}].push_back(fetch);
                held = true;
            }
        }
        next = piece.sequence + 1;
        t.pieces.push_back(kept);
        ++piecesTotal_;
        if (!held)
            added.push_back(fetch);
    }
    // The queue is asked from its back: what came now goes after what waits.
    queue_.insert(queue_.begin(), added.rbegin(), added.rend());
    if (p->ended)
        stopping_ = true; // the stream has ended: what it has is the recording
    askNext();
}

// A live DASH manifest asked again: the segments it lists that it did not
// list before join the queue. A manifest that became static has ended.
void StreamSaver::onDashRefresh(const QByteArray &body, const QString &url)
{
    const std::optional<media::DashManifest> m = media::parseDash(body.toStdString(), url.toStdString());
    if (!m)
        return askNext(); // a broken update is passed over: the next may do
    if (m->drm)
        return endEarly("The live stream turned protected (DRM): the recording ends there");
    const std::vector<Track> fresh = dashTracks(*m);
    if (fresh.size() != tracks_.size())
        return endEarly("The live stream changed its tracks: the recording ends there");
    std::size_t anew = 0;
    for (std::size_t t = 0; t < fresh.size(); ++t)
        anew += static_cast<std::size_t>(std::ranges::count_if(
            mediaOf(fresh[t]), [&](const Piece &piece) { return !listed_[t].contains(addressOf(piece)); }));
    if (notAskedYet() + anew > kMostQueued)
        return endEarly(tooFast());
    std::vector<Fetch> added;
    for (std::size_t t = 0; t < fresh.size(); ++t) {
        Track &track = tracks_[t];
        for (const Piece &piece : mediaOf(fresh[t])) {
            if (listed_[t].contains(addressOf(piece)))
                continue;
            track.pieces.push_back(piece);
            added.push_back({What::Piece, text(piece.url), text(piece.range), static_cast<int>(t),
                             static_cast<int>(track.pieces.size() - 1)});
        }
        // Only what this manifest lists is remembered: as much as one
        // manifest holds, however long the recording.
        listed_[t] = mediaAddresses(fresh[t]);
    }
    piecesTotal_ += static_cast<int>(added.size());
    queue_.insert(queue_.begin(), added.rbegin(), added.rend());
    if (!m->dynamic)
        stopping_ = true;
    askNext();
}

// Requests up to the limit; when all are answered, the file is joined.
void StreamSaver::askNext()
{
    // Pieces that came before those ahead of them wait in memory: while a
    // slow one is tried again, no more than a few are asked for past it.
    std::size_t waiting = 0;
    for (const auto &track : arrived_)
        waiting += track.size();
    while (static_cast<int>(inFlight_.size()) < kAtOnce && !queue_.empty()
           && waiting + inFlight_.size() < kMostWaiting) {
        Fetch next = std::move(queue_.back());
        queue_.pop_back();
        get(next);
    }
    if (state_ == State::Segments && inFlight_.empty() && queue_.empty() && piecesDone_ == piecesTotal_
        && (!live_ || stopping_)) {
        refresh_->stop();
        remux();
    }
}

// Segments not asked for yet: those in the queue and those waiting for a
// live stream's new key.
std::size_t StreamSaver::notAskedYet() const
{
    std::size_t waiting = queue_.size();
    for (const auto &[key, held] : heldForKey_)
        waiting += held.size();
    return waiting;
}

// A live recording that cannot go on keeps what it has, as a stop would,
// and says why it ended.
void StreamSaver::endEarly(const QString &why)
{
    if (notice_.isEmpty()) // the first reason is the one that ended it
        notice_ = why;
    stop();
}

void StreamSaver::stop()
{
    if (!live_ || state_ != State::Segments)
        return cancel();
    stopping_ = true;
    refresh_->stop();
    // What is being fetched still comes; what waits is left.
    piecesTotal_ -= static_cast<int>(notAskedYet());
    queue_.clear();
    heldForKey_.clear();
    askNext();
}

void StreamSaver::fetchKeys()
{
    state_ = State::Keys;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        std::vector<bool> used(tracks_[t].keys.size());
        for (const Piece &piece : tracks_[t].pieces)
            if (piece.key >= 0)
                used[static_cast<std::size_t>(piece.key)] = true;
        for (std::size_t k = 0; k < used.size(); ++k) {
            if (!used[k])
                continue;
            const media::HlsKey &key = tracks_[t].keys[k];
            if (key.method != "AES-128")
                return fail(
                    QStringLiteral("The segments are encrypted with %1: they cannot be saved").arg(text(key.method)),
                    Failure::Protected);
            ++keysWaiting_;
            get({What::Key, text(key.uri), {}, static_cast<int>(t), static_cast<int>(k)});
        }
    }
    if (keysWaiting_ == 0)
        fetchSegments();
}

void StreamSaver::onKey(const QByteArray &body, int track, int key)
{
    if (body.size() != 16)
        return fail(QStringLiteral("The key %1 is no AES-128 key (%2 bytes)")
                        .arg(text(tracks_[static_cast<std::size_t>(track)].keys[static_cast<std::size_t>(key)].uri))
                        .arg(body.size()),
                    Failure::NotReadable);
    keys_[{track, key}] = body;
    if (state_ == State::Segments) {
        // A live stream's new key: the segments that waited for it go
        // before those that came later.
        std::vector<Fetch> held = std::move(heldForKey_[{track, key}]);
        heldForKey_.erase({track, key});
        queue_.insert(queue_.end(), held.rbegin(), held.rend());
        return askNext();
    }
    if (--keysWaiting_ == 0)
        fetchSegments();
}

void StreamSaver::fetchSegments()
{
    state_ = State::Segments;
    // The pieces are gathered beside the file, on the same disk; for a
    // target nothing can be put beside, among the temporary files.
    work_ = std::make_unique<WorkFolder>();
    QString why;
    const bool beside = output_ != "-" && !downloads::PartFile(output_).inPlace();
    if (!(beside ? work_->make(output_ + ".part.d", &why) : work_->makeTemporary(&why)))
        return fail(text(why.toStdString()), Failure::Write);
    arrived_.assign(tracks_.size(), {});
    heldBytes_ = 0;
    written_.assign(tracks_.size(), 0);
    std::size_t most = 0;
    for (std::size_t t = 0; t < tracks_.size(); ++t) {
        const QString name = QStringLiteral("track%1").arg(t);
        files_.push_back(std::make_unique<QFile>());
        if (!work_->open(name, *files_.back(), &why))
            return fail(text(why.toStdString()), Failure::Write);
        most = std::max(most, tracks_[t].pieces.size());
        piecesTotal_ += static_cast<int>(tracks_[t].pieces.size());
    }
    // Tracks side by side, so that audio and video arrive together.
    for (std::size_t i = 0; i < most; ++i)
        for (std::size_t t = 0; t < tracks_.size(); ++t)
            if (i < tracks_[t].pieces.size()) {
                const Piece &piece = tracks_[t].pieces[i];
                queue_.push_back(
                    {What::Piece, text(piece.url), text(piece.range), static_cast<int>(t), static_cast<int>(i)});
            }
    std::reverse(queue_.begin(), queue_.end());
    emit progress(0, piecesTotal_, 0);
    if (live_)
        refresh_->start();
    askNext();
}

void StreamSaver::onPiece(const QByteArray &body, int track, int index)
{
    const Track &t = tracks_[static_cast<std::size_t>(track)];
    const Piece &piece = t.pieces[static_cast<std::size_t>(index)];
    QByteArray plain = body;
    if (piece.key >= 0 && !body.isEmpty()) { // empty: a live segment that is missing
        const QByteArray &key = keys_.at({track, piece.key});
        const std::optional<Block> iv = hlsIv(t.keys[static_cast<std::size_t>(piece.key)].iv, piece.sequence);
        Block keyBlock{};
        std::copy(key.begin(), key.end(), keyBlock.begin());
        const std::optional<std::string> opened =
            iv ? decryptAes128(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), keyBlock, *iv)
               : std::nullopt;
        if (!opened)
            return fail(QStringLiteral("Segment %1 does not decrypt with its key").arg(index + 1),
                        Failure::NotReadable);
        plain = QByteArray::fromStdString(*opened);
    }
    // Encryption a manifest did not declare shows in the initialisation
    // section: the save stops there, before anything is written.
    if (index == 0 && t.startsWithInit
        && media::initSectionProtected(
            {reinterpret_cast<const std::uint8_t *>(plain.constData()), static_cast<std::size_t>(plain.size())}))
        return fail("This stream is protected (DRM): it cannot be saved", Failure::Protected);
    bytes_ += plain.size();
    if (!keepWaiting(track, index, std::move(plain)))
        return;
    pieceKept(track);
}

// A piece is in (in memory or in its file): what follows on is written,
// and the next ones are asked for.
void StreamSaver::pieceKept(int track)
{
    writeInOrder(track);
    if (isTerminal(state_))
        return;
    ++piecesDone_;
    emit progress(piecesDone_, piecesTotal_, bytes_);
    askNext();
}

// A spilled piece read back into memory, its file gone; none (and the save
// failed) when it cannot be read whole.
std::optional<QByteArray> StreamSaver::readBack(const Arriving &arriving)
{
    QFile spilled(work_->path() + '/' + arriving.spilled);
    QByteArray body = spilled.open(QIODevice::ReadOnly) ? spilled.readAll() : QByteArray();
    spilled.remove();
    if (body.size() != arriving.size) {
        fail(QStringLiteral("Cannot read in %1: %2").arg(work_->path(), spilled.errorString()), Failure::Write);
        return std::nullopt;
    }
    return body;
}

// A piece that came whole into its file: one to decrypt is read back, any
// other waits in that file for those ahead of it.
void StreamSaver::onSpilledPiece(Arriving &arriving, int track, int index)
{
    const Track &t = tracks_[static_cast<std::size_t>(track)];
    if (t.pieces[static_cast<std::size_t>(index)].key >= 0) {
        if (const std::optional<QByteArray> body = readBack(arriving))
            onPiece(*body, track, index);
        return;
    }
    const QString waiting = QStringLiteral("waiting-%1-%2").arg(track).arg(index);
    if (!QFile::rename(work_->path() + '/' + arriving.spilled, work_->path() + '/' + waiting))
        return fail(QStringLiteral("Cannot write in %1: %2").arg(work_->path(), std::strerror(errno)), Failure::Write);
    bytes_ += arriving.size;
    arrived_[static_cast<std::size_t>(track)][index] = Waiting{{}, waiting};
    pieceKept(track);
}

bool StreamSaver::keepWaiting(int track, int index, QByteArray bytes)
{
    Waiting waiting;
    // The next piece of its track is written at once; one that must wait
    // for a slow one ahead of it waits in memory while the bound allows.
    if (index == written_[static_cast<std::size_t>(track)] || heldBytes_ + bytes.size() <= mostHeldBytes_) {
        heldBytes_ += bytes.size();
        waiting.bytes = std::move(bytes);
    } else {
        QString why;
        waiting.spilled = QStringLiteral("waiting-%1-%2").arg(track).arg(index);
        QFile file;
        if (!work_->open(waiting.spilled, file, &why) || file.write(bytes) != bytes.size()) {
            fail(why.isEmpty() ? QStringLiteral("Cannot write in %1: %2").arg(work_->path(), file.errorString()) : why,
                 Failure::Write);
            return false;
        }
    }
    arrived_[static_cast<std::size_t>(track)][index] = std::move(waiting);
    return true;
}

void StreamSaver::writeInOrder(int track)
{
    auto &waiting = arrived_[static_cast<std::size_t>(track)];
    int &next = written_[static_cast<std::size_t>(track)];
    QFile &file = *files_[static_cast<std::size_t>(track)];
    auto cannot = [&](const QString &why) {
        fail(QStringLiteral("Cannot write in %1: %2").arg(work_->path(), why), Failure::Write);
    };
    for (auto at = waiting.find(next); at != waiting.end(); at = waiting.find(next)) {
        Waiting &piece = at->second;
        if (piece.spilled.isEmpty()) {
            if (file.write(piece.bytes) != piece.bytes.size())
                return cannot(file.errorString());
            heldBytes_ -= piece.bytes.size();
        } else {
            // Back from the work folder in pieces, not whole.
            QFile spilled(work_->path() + '/' + piece.spilled);
            if (!spilled.open(QIODevice::ReadOnly))
                return cannot(spilled.errorString());
            while (!spilled.atEnd()) {
                const QByteArray chunk = spilled.read(1 << 20);
                if (chunk.isEmpty() || file.write(chunk) != chunk.size())
                    return cannot(chunk.isEmpty() ? spilled.errorString() : file.errorString());
            }
            spilled.remove();
        }
        waiting.erase(at);
        ++next;
    }
}

void StreamSaver::remux()
{
    state_ = State::Remuxing;
    std::vector<std::string> inputs;
    for (std::size_t t = 0; t < files_.size(); ++t) {
        files_[t]->close();
        inputs.push_back(QFile::encodeName(work_->path() + QStringLiteral("/track%1").arg(t)).toStdString());
    }
    const QString wanted = output_;
    const QString joinedPath = work_->path() + "/joined";
    // libavformat reads and writes the whole file: off the windows' thread.
    QThread *worker = QThread::create([this, inputs, wanted, joinedPath] {
        std::string error;
        const std::string format = remuxFormat(inputs, error);
        auto output = std::make_shared<downloads::PartFile>(wanted);
        RemuxResult result;
        QString why;
        if (format.empty()) {
            result.error = error;
        } else {
            // Codecs MP4 cannot hold go into Matroska, under its own
            // extension: a name the user did not give, so nothing there is
            // replaced. A target written in place keeps its name.
            if (wanted != "-" && !output->inPlace() && format == "matroska"
                && QFileInfo(wanted).suffix().toLower() == "mp4") {
                output = std::make_shared<downloads::PartFile>(wanted.chopped(3) + "mkv");
                output->keepExisting();
            }
            const bool opened = wanted == "-" ? output->openStandardOutput(&why) : output->open(&why);
            if (!opened)
                result.error =
                    "cannot write " + QFile::encodeName(output->path()).toStdString() + ": " + why.toStdString();
            else if (output->seekable())
                result = streams::remux(inputs, output->file().handle(), format);
            else
                result = remuxThroughFile(inputs, joinedPath, output->file().handle(), format);
        }
        QMetaObject::invokeMethod(this, [this, result, output] {
            if (state_ != State::Remuxing)
                return output->discard();
            if (!result.error.empty()) {
                output->discard();
                return fail(text(result.error),
                            result.error.starts_with("cannot write") ? Failure::Write : Failure::NotReadable);
            }
            // Whole means as long as the manifest says, give or take a segment.
            const double missing = expectedSeconds_ - result.seconds;
            if (expectedSeconds_ > 0 && missing > std::max(longestPiece_, 1.0) + 0.5) {
                output->discard();
                return fail(QStringLiteral("The saved file lasts %1 s of the stream's %2 s: part of it is missing")
                                .arg(result.seconds, 0, 'f', 1)
                                .arg(expectedSeconds_, 0, 'f', 1),
                            Failure::Incomplete);
            }
            QString why;
            if (!output->commit(&why)) {
                output->discard();
                return fail(QStringLiteral("Cannot name the file %1: %2").arg(output->target(), why), Failure::Write);
            }
            savedPath_ = output->target();
            savedSeconds_ = result.seconds;
            finish(State::Done);
        });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    remuxing_ = worker;
    worker->start();
}

void StreamSaver::cancel()
{
    if (isTerminal(state_) || state_ == State::Idle)
        return;
    error_ = "Cancelled";
    failure_ = Failure::Cancelled;
    finish(State::Cancelled);
}

void StreamSaver::fail(const QString &why, Failure failure)
{
    if (isTerminal(state_))
        return;
    error_ = why;
    failure_ = failure;
    finish(State::Failed);
}

void StreamSaver::finish(State state)
{
    state_ = state;
    refresh_->stop();
    for (const QPointer<QNetworkReply> &reply : std::vector(inFlight_))
        if (reply)
            reply->abort();
    inFlight_.clear();
    queue_.clear();
    arrived_.clear();
    arriving_.clear();
    heldBytes_ = 0;
    files_.clear();
    work_.reset();
    ownHosts_.clear();
    emit finished(state == State::Done);
}

} // namespace streams
