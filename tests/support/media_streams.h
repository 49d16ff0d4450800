// Streams as sites serve them, made with ffmpeg from a generated six-second
// clip (a test picture and a tone, H.264 and AAC) into a folder nginx
// serves: HLS with MPEG-TS segments, HLS with fMP4 (EXT-X-MAP), DASH with
// SegmentTemplate and DASH with SegmentList + mediaRange (separate audio and
// video both), a progressive MP4, a master playlist whose address has no
// .m3u8, a brotli-compressed one, one that declares DRM, HLS encrypted with
// AES-128 (aes/index.m3u8), HLS under a location that wants a cookie and a
// referer on every request (guarded/index.m3u8), and protection the saver
// cannot undo (protect/*.m3u8 for HLS key methods and an undeclared
// cenc-encrypted MP4; dash/{sea,clearkey,w3c,kid}.mpd).
#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Runs ffmpeg (quiet, overwriting) in `folder`; false with its output as the
// reason when it fails.
bool runFfmpeg(const QString &folder, const QStringList &arguments, QString *why);

// Two-second MPEG-TS segments of a test picture, s0.ts, s1.ts, ..., for
// `seconds` seconds, in `folder` (with the playlist ffmpeg writes beside
// them, first.m3u8).
bool makeTsSegments(const QString &folder, int seconds, QString *why);

// Puts `bytes` at `path` whole or not at all, as a server publishes a live
// playlist: written beside it, then renamed onto it.
bool publishFile(const QString &path, const QByteArray &bytes);

struct MediaStream {
    QString name; // what the tests call it
    QString entry; // the address (under the folder) a player starts from
    QStringList fetches; // what a player then fetches, in order ("PATH" or "PATH bytes=A-B")
};

class MediaStreams {
public:
    // Makes the files under `folder` (once per folder); false with the
    // reason when ffmpeg is missing or fails.
    static bool make(const QString &folder, QString *why);

    // The streams, each with the fetches of a player that plays it whole.
    static QList<MediaStream> all();

    // nginx's lines for the folder: the streams' types, gzip for manifests,
    // and the brotli-compressed one marked as such.
    static QString nginxLocations();

    // A page that plays the HLS stream with hls.js, the DASH one with
    // dash.js and the MP4 in a plain <video>, all muted and at once, written
    // as `page` under `folder` with the two players beside it. The players
    // are those scripts/install-deps.sh installs into tests/web.
    static bool writePlayerPage(const QString &folder, const QString &page, QString *why);

    static constexpr double kSeconds = 6.0;
};

} // namespace testsupport
