/*
 * Builds the media the download tests fetch from nginx. MediaStreams::make runs ffmpeg to produce
 * a six-second clip and repackages it into several HLS and DASH layouts. It then derives
 * rewritten, brotli-compressed and protection-declaring playlists from ffmpeg's own output. A
 * .made marker is written last, so a later call on the same folder returns at once only after a
 * complete run. all() describes those files by the names ffmpeg gives them, nginxLocations()
 * supplies the server lines they depend on, and writePlayerPage() adds a browser page that plays
 * them.
 */
#include "support/media_streams.h"

#include <brotli/encode.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace testsupport {

bool runFfmpeg(const QString &folder, const QStringList &arguments, QString *why)
{
    // Output and errors are merged into one channel so that, on failure, readAll() returns the
    // whole of ffmpeg's complaint as the reason; -y lets a rerun overwrite files left by an
    // interrupted one.
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(folder);
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // A two-minute timeout, a crash and a nonzero exit all count as failure; a process still
    // running when the function returns is ended by QProcess's destructor.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        *why = "ffmpeg " + arguments.join(' ') + ": " + QString::fromLocal8Bit(ffmpeg.readAll());
        return false;
    }
    return true;
}

bool makeTsSegments(const QString &folder, int seconds, QString *why)
{
    // With -g 25 at 25 frames per second there is a keyframe every second, so ffmpeg can cut at
    // two seconds: for seconds = 5 the segments are s0.ts and s1.ts of about two seconds and s2.ts
    // of about one.
    return runFfmpeg(folder,
                     {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", QString::number(seconds), "-c:v",
                      "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-f", "hls", "-hls_time", "2",
                      "-hls_segment_filename", "s%d.ts", "first.m3u8"},
                     why);
}

bool publishFile(const QString &path, const QByteArray &bytes)
{
    // The bytes go to a sibling ".new" file first; a failed open or short write returns false and
    // leaves `path` untouched.
    QFile file(path + ".new");
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing flushes Qt's buffer, so the renamed file holds every byte before any reader can see
    // it.
    file.close();
    // rename replaces the target in one step on the same file system, so a reader polling `path`
    // sees either the old content or the new, never a partial write.
    return std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) == 0;
}

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first: noext/, br/, drm/ and protect/ are not among the
    // folders make() creates up front.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray brotli(const QByteArray &text)
{
    // The buffer is sized to the encoder's worst-case bound, so the one-shot call cannot run out
    // of room.
    QByteArray out(static_cast<qsizetype>(BrotliEncoderMaxCompressedSize(static_cast<std::size_t>(text.size()))), 0);
    std::size_t size = static_cast<std::size_t>(out.size());
    // `size` goes in as the buffer's capacity and comes back as the number of bytes written; if
    // the encoder fails, an empty array is returned.
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                               static_cast<std::size_t>(text.size()), reinterpret_cast<const uint8_t *>(text.data()),
                               &size, reinterpret_cast<uint8_t *>(out.data())))
        return {};
    out.resize(static_cast<qsizetype>(size));
    return out;
}

// Protection the saver cannot undo, as sites declare it (or do not): HLS
// key lines in front of the clear segments, DASH manifests with a
// ContentProtection or a key id added, and an MP4 that ffmpeg encrypted
// (cenc-aes-ctr) behind a playlist that says nothing of it.
bool makeProtected(const QString &folder, QString *why)
{
    // Both files are ffmpeg outputs of make(), so this must run after those ffmpeg calls have
    // succeeded.
    QFile media(folder + "/hls/index.m3u8"), manifest(folder + "/dash/manifest.mpd");
    if (!media.open(QIODevice::ReadOnly) || !manifest.open(QIODevice::ReadOnly))
        return false;
    // Segment lines in ffmpeg's media playlist start with "s" right after a newline (s0.ts,
    // s1.ts), so this turns each into ../hls/s0.ts and the protect/ playlists reuse the clear
    // segments in hls/.
    const QByteArray playlist = media.readAll().replace("\ns", "\n../hls/s");
    const QByteArray mpd = manifest.readAll();
    for (const auto &[name, key] : std::initializer_list<std::pair<const char *, const char *>>{
             {"sample-aes", "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"key.bin\""},
             {"sample-aes-ctr", "#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"key.bin\",KEYFORMAT=\"identity\""},
             {"aes-256", "#EXT-X-KEY:METHOD=AES-256,URI=\"key.bin\""}}) {
        QByteArray text = playlist;
        // The key tag goes right after the #EXTM3U header, so it comes before every segment.
        text.replace("#EXTM3U\n", "#EXTM3U\n" + QByteArray(key) + "\n");
        if (!write(folder + "/protect/" + name + ".m3u8", text))
            return false;
    }
    // `set` is the offset just past the '>' that closes the first AdaptationSet start tag, so each
    // ContentProtection element becomes that set's first child.
    const qsizetype set = mpd.indexOf('>', mpd.indexOf("<AdaptationSet")) + 1;
    for (const auto &[name, element] : std::initializer_list<std::pair<const char *, const char *>>{
             {"sea", "<ContentProtection schemeIdUri=\"urn:mpeg:dash:sea:2012\"/>"},
             {"clearkey", "<ContentProtection schemeIdUri=\"urn:uuid:e2719d58-a985-b3c9-781a-b030af78d30e\"/>"},
             {"w3c", "<ContentProtection schemeIdUri=\"urn:uuid:1077efec-c0b2-4d02-ace3-3c1e52e2fb4b\"/>"}}) {
        if (!write(folder + "/dash/" + name + ".mpd", QByteArray(mpd).insert(set, element)))
            return false;
    }
    QByteArray kid = mpd;
    // Inserting at set - 1, before the '>' itself, makes the namespace and default_KID attributes
    // of the AdaptationSet tag rather than content inside it.
    kid.insert(set - 1, " xmlns:cenc=\"urn:mpeg:cenc:2013\" cenc:default_KID=\"10000000-1000-1000-1000-100000000001\"");
    if (!write(folder + "/dash/kid.mpd", kid))
        return false;

    const QString key = "00112233445566778899aabbccddeeff";
    // ffmpeg writes into protect/, which exists only because write() created it for the HLS
    // variants above. Only the video stream is taken, copied without re-encoding, and encrypted
    // with the same value as both key and key id.
    if (!runFfmpeg(folder,
                   {"-i", "clip.mp4", "-map", "0:v", "-c", "copy", "-encryption_scheme", "cenc-aes-ctr",
                    "-encryption_key", key, "-encryption_kid", key, "-movflags",
                    "frag_keyframe+empty_moov+default_base_moof", "protect/cenc.mp4"},
                   why))
        return false;
    QFile cenc(folder + "/protect/cenc.mp4");
    const QByteArray bytes = cenc.open(QIODevice::ReadOnly) ? cenc.readAll() : QByteArray();
    // With empty_moov, the init part (ftyp and moov) ends where the first moof box begins, and a
    // box's 4-byte size comes before its type. If "moof" is found at offset 840, the init part is
    // 836 bytes. When "moof" is missing, indexOf gives -1 and the result is -5, which is rejected
    // here.
    const qsizetype fragments = bytes.indexOf("moof") - 4;
    if (fragments <= 0) {
        *why = "ffmpeg wrote no fragmented MP4";
        return false;
    }
    // The playlist carries no EXT-X-KEY. With 836 init bytes, the map is "836@0" and the single
    // six-second segment is "(size - 836)@836", covering every fragment.
    const QByteArray cencPlaylist =
        QStringLiteral("#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n"
                       "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-MAP:URI=\"cenc.mp4\",BYTERANGE=\"%1@0\"\n"
                       "#EXTINF:6.0,\n#EXT-X-BYTERANGE:%2@%1\ncenc.mp4\n#EXT-X-ENDLIST\n")
            .arg(fragments)
            .arg(bytes.size() - fragments)
            .toUtf8();
    return write(folder + "/protect/cenc.m3u8", cencPlaylist);
}

} // namespace

bool MediaStreams::make(const QString &folder, QString *why)
{
    // The marker is written only after every other file, so its presence means a complete set; a
    // run that fails part-way leaves none, and the next call redoes everything.
    if (QFile::exists(folder + "/.made"))
        return true;
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        *why = "ffmpeg is not installed";
        return false;
    }
    // These arguments are shared by both DASH layouts: video and audio are copied into separate
    // adaptation sets with two-second segments.
    const QStringList dash = {"-map",
                              "0:v",
                              "-map",
                              "0:a",
                              "-c",
                              "copy",
                              "-f",
                              "dash",
                              "-seg_duration",
                              "2",
                              "-adaptation_sets",
                              "id=0,streams=v id=1,streams=a"};
    // These are the folders ffmpeg is told to write into below; the others are created by write().
    for (const char *sub : {"hls", "fmp4", "dash", "dashlist", "aes", "guarded"})
        QDir(folder).mkpath(sub);
    // AES-128: the key served beside the playlist, its address relative.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // The key-info file holds two lines: the URI ffmpeg puts into the playlist ("key.bin",
    // relative to aes/index.m3u8) and the local path it reads the key from.
    if (!write(folder + "/aes/key.bin", key)
        || !write(folder + "/aes.keyinfo", "key.bin\n" + (folder + "/aes/key.bin").toUtf8() + "\n")) {
        *why = "the key could not be written";
        return false;
    }
    // The && chain stops at the first failing run, leaving that run's output in `why`. +faststart
    // puts the moov index at the front of clip.mp4, where a progressive player's first range
    // request finds it.
    const bool made =
        runFfmpeg(folder, {"-f",        "lavfi",      "-i",      "testsrc=size=320x240:rate=25",
                           "-f",        "lavfi",      "-i",      "sine=frequency=440:sample_rate=44100",
                           "-t",        "6",          "-c:v",    "libx264",
                           "-pix_fmt",  "yuv420p",    "-g",      "25",
                           "-c:a",      "aac",        "-b:a",    "64k",
                           "-movflags", "+faststart", "clip.mp4"},
                  why)
        && runFfmpeg(folder,
                     {"-i", "clip.mp4", "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                      "-hls_segment_filename", "hls/s%d.ts", "-master_pl_name", "master.m3u8", "hls/index.m3u8"},
                     why)
        && runFfmpeg(folder,
                     {"-i", "clip.mp4", "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                      "-hls_segment_type", "fmp4", "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename",
                      "fmp4/s%d.m4s", "-master_pl_name", "master.m3u8", "fmp4/index.m3u8"},
                     why)
        && runFfmpeg(folder,
                     {"-i", "clip.mp4", "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                      "-hls_key_info_file", "aes.keyinfo", "-hls_segment_filename", "aes/s%d.ts", "aes/index.m3u8"},
                     why)
        && runFfmpeg(folder,
                     {"-i", "clip.mp4", "-c", "copy", "-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                      "-hls_segment_filename", "guarded/s%d.ts", "guarded/index.m3u8"},
                     why)
        && runFfmpeg(folder, QStringList{"-i", "clip.mp4"} + dash + QStringList{"dash/manifest.mpd"}, why)
        && runFfmpeg(
            folder,
            QStringList{"-i", "clip.mp4"} + dash
                + QStringList{"-use_template", "0", "-use_timeline", "0", "-single_file", "1", "dashlist/manifest.mpd"},
            why);
    if (!made)
        return false;
    QFile master(folder + "/hls/master.m3u8");
    if (!master.open(QIODevice::ReadOnly)) {
        *why = "ffmpeg wrote no master playlist";
        return false;
    }
    // The master playlist names index.m3u8 relative to hls/; the copies in noext/ and br/ need
    // ../hls/index.m3u8 to reach the same media playlist.
    const QByteArray masterText = master.readAll().replace("index.m3u8", "../hls/index.m3u8");
    // The DRM declaration is a session key at the top of the master playlist, ahead of any
    // variant, which is why all() lists no fetches for this stream.
    const QByteArray drm = "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://key\","
                           "KEYFORMAT=\"com.apple.streamingkeydelivery\",KEYFORMATVERSIONS=\"1\"\n"
                           "#EXT-X-STREAM-INF:BANDWIDTH=133524,RESOLUTION=320x240\nprotected/index.m3u8\n";
    // br/master.m3u8 holds raw brotli bytes; nginx's /br/ location labels it with Content-Encoding
    // br.
    if (!write(folder + "/noext/stream", masterText) || !write(folder + "/br/master.m3u8", brotli(masterText))
        || !write(folder + "/drm/master.m3u8", drm) || !makeProtected(folder, why) || !write(folder + "/.made", {})) {
        // A failed plain write leaves `why` empty, and makeProtected() can also return false
        // without setting it, so this fallback message fills the gap.
        if (why->isEmpty())
            *why = "the playlists could not be written";
        return false;
    }
    return true;
}

QList<MediaStream> MediaStreams::all()
{
    // The fetch names and byte ranges follow exactly what the ffmpeg arguments above produce
    // (s%d.ts, init-stream0.m4s, chunk-stream0-00001.m4s, the single-file ranges of dashlist);
    // changing those arguments means updating these lists. "bytes=1024-" is an open-ended range
    // covering the rest of the clip.
    return {
        {"hls", "hls/master.m3u8", {"hls/index.m3u8", "hls/s0.ts", "hls/s1.ts", "hls/s2.ts"}},
        {"fmp4", "fmp4/master.m3u8", {"fmp4/index.m3u8", "fmp4/init.mp4", "fmp4/s0.m4s", "fmp4/s1.m4s"}},
        {"dash",
         "dash/manifest.mpd",
         {"dash/init-stream0.m4s", "dash/init-stream1.m4s", "dash/chunk-stream0-00001.m4s",
          "dash/chunk-stream1-00001.m4s", "dash/chunk-stream0-00002.m4s"}},
        {"dashlist",
         "dashlist/manifest.mpd",
         {"dashlist/manifest-stream0.mp4 bytes=0-834", "dashlist/manifest-stream1.mp4 bytes=0-764",
          "dashlist/manifest-stream0.mp4 bytes=835-16393", "dashlist/manifest-stream1.mp4 bytes=765-17112"}},
        {"mp4", "clip.mp4 bytes=0-1023", {"clip.mp4 bytes=1024-"}},
        {"noext", "noext/stream", {"hls/index.m3u8", "hls/s0.ts"}},
        {"br", "br/master.m3u8", {}},
        {"drm", "drm/master.m3u8", {}},
    };
}

bool MediaStreams::writePlayerPage(const QString &folder, const QString &page, QString *why)
{
    // CLIPSNARE_WEB_DIR comes from the build as a macro.
    const QString web = CLIPSNARE_WEB_DIR;
    const QString hls = web + "/node_modules/hls.js/dist/hls.min.js";
    const QString dash = web + "/node_modules/dashjs/dist/dash.all.min.js";
    if (!QFile::exists(hls) || !QFile::exists(dash)) {
        *why = "hls.js and dash.js are not in " + web + " (scripts/install-deps.sh installs them)";
        return false;
    }
    // QFile::copy does not overwrite an existing file, so earlier copies are removed first.
    QFile::remove(folder + "/hls.min.js");
    QFile::remove(folder + "/dash.all.min.js");
    // The page's title becomes the sorted, comma-joined list of players that reached "playing",
    // for example "dash,hls,mp4" once all three play, so a test can wait for that title.
    const QByteArray html = R"(<!doctype html><html><head><title>loading</title>
<script src="/hls.min.js"></script><script src="/dash.all.min.js"></script></head><body>
<video id="hls" muted autoplay width="160"></video><video id="dash" muted autoplay width="160"></video>
<video id="mp4" src="/clip.mp4" muted autoplay width="160"></video><pre id="log"></pre>
<script>
const log = (t) => { document.getElementById('log').textContent += t + String.fromCharCode(10); };
const playing = new Set();
for (const id of ['hls', 'dash', 'mp4']) {
  const v = document.getElementById(id);
  v.addEventListener('playing', () => { playing.add(id); document.title = [...playing].sort().join(','); });
  v.addEventListener('error', () => log(id + ' error ' + (v.error && v.error.message)));
}
const h = new Hls(); h.loadSource('/hls/master.m3u8'); h.attachMedia(document.getElementById('hls'));
h.on(Hls.Events.ERROR, (e, d) => { if (d.fatal) log('hls ' + d.details); });
dashjs.MediaPlayer().create().initialize(document.getElementById('dash'), '/dash/manifest.mpd', true);
</script></body></html>
)";
    if (!QFile::copy(hls, folder + "/hls.min.js") || !QFile::copy(dash, folder + "/dash.all.min.js")
        || !write(folder + "/" + page, html)) {
        *why = "the player page could not be written";
        return false;
    }
    return true;
}

QString MediaStreams::nginxLocations()
{
    // gzip_min_length 0 compresses even tiny manifests. /noext/ is served as octet-stream, so the
    // playlist there can be recognised only by its content. /br/ turns gzip off so the brotli
    // bytes are not compressed again.
    return "types { application/vnd.apple.mpegurl m3u8; application/dash+xml mpd; video/mp2t ts; video/mp4 mp4 m4s; "
           "text/html html; application/javascript js; video/x-flv flv; audio/mpeg mp3; }\n"
           "gzip on; gzip_min_length 0; gzip_types application/vnd.apple.mpegurl application/dash+xml;\n"
           "location /noext/ { default_type application/octet-stream; }\n"
           "location /br/ { gzip off; add_header Content-Encoding br; }\n"
           // What a site may ask of every request of a stream: the page's
           // cookie and its address as referer.
           "location /guarded/ { if ($http_cookie !~ \"session=1\") { return 403; } "
           "if ($http_referer = \"\") { return 403; } }\n";
}

} // namespace testsupport
