// Saves an HLS or DASH stream into one file: fetches its manifest, the
// variant to save and its audio rendition, then every initialisation
// section and segment (several at a time over Qt's network manager, which
// keeps connections open and speaks HTTP/2, with the browser's fields on
// every request, each segment tried again when it fails), decrypts AES-128
// segments, and hands the fetched tracks to libavformat, which writes them
// as one MP4 (Matroska when the codecs need it) under a temporary name. The
// file takes its name only when it is whole and lasts as long as the
// manifest says. A live stream (HLS or DASH) is recorded: its playlists or
// its manifest are asked again as it goes, until it ends or stop() is
// called.
#pragma once

#include "downloads/replay_request.h"
#include "streams/stream_plan.h"
#include "streams/work_folder.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class QFile;
class QThread;
class QTimer;
class QNetworkAccessManager;
class QNetworkReply;

namespace config {
class OwnConnections;
class OwnHostHold;
} // namespace config

namespace streams {

struct StreamRequest {
    QString link; // the manifest
    QString preferredVariant; // the variant playlist the browser played, when known
    downloads::ReplayFields fields; // the browser's, sent with every request
    QString caFile; // an authority to trust besides the system's
};

class StreamSaver : public QObject {
    Q_OBJECT
public:
    enum class State : std::uint8_t { Idle, Manifest, Playlists, Keys, Segments, Remuxing, Done, Failed, Cancelled };
    static constexpr int kAtOnce = 6; // requests in flight
    static constexpr std::size_t kMostWaiting = 4 * kAtOnce; // pieces held for those ahead of them, and asked
    // Bytes of pieces kept in memory, those arriving and those waiting for
    // one ahead of them; the rest go to the work folder.
    static constexpr qint64 kMostHeldBytes = 64 << 20;
    // What Qt may hold of a piece's reply before the saver takes it.
    static constexpr qint64 kReadBuffer = 256 << 10;
    static constexpr int kTries = 3; // per request
    static constexpr std::size_t kMostKeys = 4096; // per track, a live stream's new ones included
    static constexpr std::size_t kMostQueued = 20'000; // a live stream's segments not yet asked for, held for a key too
    static constexpr qint64 kLargestManifest = 4 << 20;
    static constexpr qint64 kLargestPiece = 256 << 20;
    static constexpr int kTransferTimeoutMs = 30000;
    static constexpr int kMostRedirects = 20; // per request

    // The hosts of its https fetches are told to `own` while it saves.
    explicit StreamSaver(config::OwnConnections &own, QObject *parent = nullptr);
    ~StreamSaver() override;

    // Saves the stream at request.link into `output` (an existing file is
    // replaced only by a whole one; "-" is standard output; a target that
    // is no regular file, such as a FIFO or a device, is written in place,
    // as fragmented MP4 when it cannot seek). False when a save runs already.
    bool start(const StreamRequest &request, const QString &output);
    void cancel();
    // How long a fetch may wait for data before it counts as failed (and
    // is tried again); kTransferTimeoutMs unless set.
    void setTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }
    // Bytes of pieces kept in memory (kMostHeldBytes unless set).
    void setMostHeldBytes(qint64 bytes) { mostHeldBytes_ = bytes; }
    // Bytes of waiting pieces in memory now.
    qint64 heldBytes() const { return heldBytes_; }
    // A live stream records until this: what has arrived is kept and
    // joined into the file. For a stream with an end it is cancel().
    void stop();
    // A live stream: recording until stop().
    bool live() const { return live_; }

    // What kind of failure it was, for a front end that words it its own
    // way or picks an exit status by it.
    enum class Failure : std::uint8_t {
        None,
        Network, // a fetch could not reach its server
        Tls, // a fetch's TLS handshake or certificate failed
        HttpStatus, // a fetch was answered with an error status (httpStatus())
        NotReadable, // what arrived is no stream the saver can read
        Protected, // DRM, or encryption the saver cannot undo
        Write, // the file or the work folder could not be written
        Incomplete, // the saved file is shorter than the manifest says
        TimeLimit, // a fetch's server stayed silent longer than the transfer timeout
        Cancelled,
    };

    State state() const { return state_; }
    // Why it failed, for the user.
    const QString &error() const { return error_; }
    Failure failure() const { return failure_; }
    int httpStatus() const { return httpStatus_; }
    // True when the link answered with no manifest: the caller may fetch it
    // as a file instead.
    bool notAStream() const { return notAStream_; }
    // Where the file went: `output`, or for codecs MP4 cannot hold, with
    // .mkv (never replacing a file of that name: "clip (1).mkv").
    const QString &savedPath() const { return savedPath_; }
    double savedSeconds() const { return savedSeconds_; }
    int piecesDone() const { return piecesDone_; }
    int piecesTotal() const { return piecesTotal_; }
    // Why a live recording ended before the stream did or stop() was
    // called (it keeps what arrived); empty otherwise.
    const QString &notice() const { return notice_; }
    // A live recording's segments the server no longer had: gaps in the file.
    int piecesMissing() const { return piecesMissing_; }
    qint64 bytes() const { return bytes_; }

signals:
    void progress(int piecesDone, int piecesTotal, qint64 bytes);
    void finished(bool saved);

private:
    enum class What : std::uint8_t { Manifest, Playlist, Refresh, Key, Piece };
    struct Fetch {
        What what = What::Manifest;
        QString url;
        QString range; // "first-last" for a Range request
        int track = -1; // the track a playlist, key or piece is of
        int index = -1; // the key's or the piece's
        int tries = 0;
        int redirects = 0; // followed so far
    };
    void get(const Fetch &fetch);
    void answered(QNetworkReply *reply, Fetch fetch);
    void redirect(QNetworkReply *reply, Fetch fetch);
    void onManifest(const QByteArray &body, const QString &url);
    void onPlaylist(const QByteArray &body, const QString &url, int track);
    void onRefresh(const QByteArray &body, const QString &url, int track);
    void onDashRefresh(const QByteArray &body, const QString &url);
    void askNext();
    void fetchKeys();
    void onKey(const QByteArray &body, int track, int key);
    void fetchSegments();
    // Where a waiting piece goes: memory, or the work folder past the bound.
    bool keepWaiting(int track, int index, QByteArray bytes);
    // A piece's reply body, taken as it arrives.
    struct Arriving {
        QByteArray bytes; // while the bound allows
        QString spilled; // past it: its file in the work folder, with all of it
        std::unique_ptr<QFile> file;
        qint64 size = 0;
    };
    bool takeArriving(QNetworkReply *reply);
    Arriving endArriving(QNetworkReply *reply);
    void discard(Arriving &arriving);
    void onSpilledPiece(Arriving &arriving, int track, int index);
    std::optional<QByteArray> readBack(const Arriving &arriving);
    void pieceKept(int track);

    void onPiece(const QByteArray &body, int track, int piece);
    void writeInOrder(int track);
    void remux();
    void fail(const QString &why, Failure failure);
    void endEarly(const QString &why);
    std::size_t notAskedYet() const;
    void finish(State state);

    config::OwnConnections &own_;
    State state_ = State::Idle;
    StreamRequest request_;
    QString output_, savedPath_, error_, notice_;
    Failure failure_ = Failure::None;
    int httpStatus_ = 0;
    bool notAStream_ = false;
    QNetworkAccessManager *network_;
    std::vector<QPointer<QNetworkReply>> inFlight_;
    std::map<std::string, std::unique_ptr<config::OwnHostHold>> ownHosts_; // by host
    std::unique_ptr<WorkFolder> work_; // FILE.part.d: the fetched tracks

    std::vector<Track> tracks_;
    std::vector<std::string> trackNames_; // the playlist of each track
    int playlistsWaiting_ = 0;
    double expectedSeconds_ = 0, longestPiece_ = 0;
    std::map<std::pair<int, int>, QByteArray> keys_; // (track, key index) -> 16 bytes
    std::map<std::pair<int, int>, std::vector<Fetch>> heldForKey_; // a live stream's segments waiting for their new key
    int keysWaiting_ = 0;
    std::vector<Fetch> queue_; // segments not yet asked for, last first
    // A piece that arrived before those ahead of it: in memory, or, past
    // kMostHeldBytes of them, in a file of the work folder.
    struct Waiting {
        QByteArray bytes;
        QString spilled; // its file's name in the work folder, when it is there
    };
    std::vector<std::map<int, Waiting>> arrived_; // per track: pieces waiting for those before them
    qint64 heldBytes_ = 0; // of the waiting pieces and the arriving ones, in memory
    std::map<QNetworkReply *, Arriving> arriving_;
    int arrivals_ = 0; // names the spilled ones
    qint64 mostHeldBytes_ = kMostHeldBytes;
    std::vector<int> written_; // per track: pieces written
    std::vector<std::unique_ptr<QFile>> files_;
    int piecesDone_ = 0, piecesTotal_ = 0, piecesMissing_ = 0;
    bool live_ = false, stopping_ = false;
    std::vector<std::uint64_t> nextSequence_; // per track of a live stream: the first segment not yet taken
    bool dashLive_ = false; // a live DASH stream: its manifest is what is asked again
    std::vector<std::unordered_set<std::string>> listed_; // per track of it: the segments the manifest listed last
    QTimer *refresh_; // asks a live stream's playlists again
    QPointer<QThread> remuxing_; // libavformat's work, off the windows' thread
    qint64 bytes_ = 0;
    int transferTimeoutMs_ = kTransferTimeoutMs;
    double savedSeconds_ = 0;
};

} // namespace streams
