// Streams made by ffmpeg, served by nginx over plain HTTP and over TLS,
// saved by clipsnare-cli fetch into one file each, and that file checked
// with ffprobe: a video and an audio stream, their codecs, and a duration
// within a segment of the stream's.
#include "support/media_streams.h"
#include "support/nginx_server.h"
#include "support/qt_printers.h"
#include "support/requirements.h"
#include "support/test_certificates.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

#include <csignal>
#include <cstdio>

namespace {

const QString kCli = CLIPSNARE_BIN_DIR "/clipsnare-cli";

// The command's environment. Under the sanitizers, leaks are traced with
// full stacks: OpenSSL's per-thread state, which Qt's network thread leaves
// behind, is only recognised (and let be, see lsan.supp) by its callers, and
// the fast unwinder loses them inside libcrypto.
QProcessEnvironment cliEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
    return environment;
}

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

class FetchStream : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        CLIPSNARE_REQUIRE(testsupport::Tool::Nginx, testsupport::Tool::Ffmpeg);
        ASSERT_TRUE(certificates_.ok());
        QString why;
        ASSERT_TRUE(testsupport::MediaStreams::make(www_.path(), &why)) << why.toStdString();
        nginx_ = std::make_unique<testsupport::NginxServer>(www_.path(), certificates_.good().certificate,
                                                            certificates_.good().key,
                                                            testsupport::MediaStreams::nginxLocations());
        ASSERT_TRUE(nginx_->start(&why)) << why.toStdString();
        origin_ = GetParam() ? QStringLiteral("https://127.0.0.1:%1").arg(nginx_->port())
                             : QStringLiteral("http://127.0.0.1:%1").arg(nginx_->plainPort());
    }

    CliRun fetch(const QString &path, const QString &output, const QStringList &more = {})
    {
        QProcess cli;
        cli.setProcessEnvironment(cliEnvironment());
        cli.start(kCli, QStringList{"fetch", origin_ + "/" + path, "-o", output, "--ca-file", certificates_.authority()}
                            + more);
        cli.waitForFinished(60000);
        return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                QString::fromUtf8(cli.readAllStandardError())};
    }

    // Starts the command on the live stream at `path`, saving into `output`
    // in the work folder.
    void startLive(QProcess &cli, const QString &path, const QString &output)
    {
        cli.setProcessEnvironment(cliEnvironment());
        cli.start(kCli, {"fetch", origin_ + "/" + path, "--ca-file", certificates_.authority(), "-o",
                         work_.filePath(output)});
    }

    // Waits until the command says it is recording and `ready` holds;
    // what it said is gathered in `said`.
    template <class Ready> static bool recording(QProcess &cli, QByteArray &said, Ready ready)
    {
        return testsupport::waitUntil(
            [&] {
                said += cli.readAllStandardError();
                return said.contains("clipsnare-cli: recording a live stream") && ready();
            },
            30000);
    }

    // "h264,video aac,audio 6.1": what ffprobe sees, the duration rounded.
    static QString probe(const QString &file)
    {
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,codec_type:format=duration", "-of",
                                  "csv=p=0", file});
        ffprobe.waitForFinished(30000);
        const QStringList lines = QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QStringList streams;
        double duration = 0;
        for (const QString &line : lines) {
            if (line.contains(','))
                streams << line.trimmed();
            else
                duration = line.toDouble();
        }
        streams.sort(Qt::CaseInsensitive);
        return streams.join(' ') + " " + QString::number(duration, 'f', 0);
    }

    testsupport::TestCertificates certificates_;
    QTemporaryDir www_, work_;
    std::unique_ptr<testsupport::NginxServer> nginx_;
    QString origin_;
};

TEST_P(FetchStream, EachKindIsSavedAsOneFileThatPlaysWhole)
{
    for (const char *stream :
         {"hls/master.m3u8", "fmp4/master.m3u8", "aes/index.m3u8", "dash/manifest.mpd", "dashlist/manifest.mpd"}) {
        const QString output = work_.filePath(QString(stream).replace('/', '-') + ".mp4");
        const CliRun run = fetch(stream, output);
        EXPECT_EQ(run.exitCode, 0) << stream << ": " << run.err.toStdString();
        // The six-second clip: its picture and its sound, six seconds long.
        EXPECT_EQ(probe(output), "aac,audio h264,video 6") << stream;
        EXPECT_FALSE(QFile::exists(output + ".part")) << stream;
    }
    // Nothing is left beside the files but the files.
    const QStringList left = QDir(work_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left.size(), 5) << left.join(' ').toStdString();
}

TEST_P(FetchStream, TheBrowsersFieldsGoWithEveryRequest)
{
    const QString output = work_.filePath("guarded.mp4");
    const CliRun refused = fetch("guarded/index.m3u8", output);
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_TRUE(refused.err.contains("HTTP 403")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(output));

    const CliRun allowed = fetch("guarded/index.m3u8", output,
                                 {"--header", "Cookie: session=1", "--header", "Referer: https://site.example/watch"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err.toStdString();
    EXPECT_EQ(probe(output), "aac,audio h264,video 6");
    // Every request of the stream carried them: the playlist and its three
    // segments, none refused but the first try's.
    const QStringList lines = nginx_->requests().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.filter(QRegularExpression("^403 ")).size(), 1) << nginx_->requests().toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^200 GET /guarded/.* \"https://site.example/watch\"")).size(), 4)
        << nginx_->requests().toStdString();
}

TEST_P(FetchStream, ProtectedAndBrokenStreamsFailAndSayWhy)
{
    struct Case {
        const char *path;
        const char *says;
        int exitCode;
    } cases[] = {
        {"drm/master.m3u8", "protected (DRM)", 9},
        // Protection the saver cannot undo, declared every way sites declare
        // it, and once not at all (an encrypted MP4 behind a plain playlist).
        {"protect/sample-aes.m3u8", "protected (DRM)", 9},
        {"protect/sample-aes-ctr.m3u8", "protected (DRM)", 9},
        {"protect/aes-256.m3u8", "protected (DRM)", 9},
        {"dash/sea.mpd", "protected (DRM)", 9},
        {"dash/clearkey.mpd", "protected (DRM)", 9},
        {"dash/w3c.mpd", "protected (DRM)", 9},
        {"dash/kid.mpd", "protected (DRM)", 9},
        {"protect/cenc.m3u8", "protected (DRM)", 9},
        {"missing/master.m3u8", "HTTP 404", 5},
        {"clip.mp4?as=.m3u8", "no HLS or DASH manifest", 1},
    };
    for (const Case &c : cases) {
        const QString output = work_.filePath("broken.mp4");
        const CliRun run = fetch(c.path, output, {"--stream"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.path;
        EXPECT_TRUE(run.err.contains(c.says)) << c.path << ": " << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << c.path;
    }
    // A segment that is gone: the file is not made, and the reason names it.
    QFile::rename(www_.filePath("hls/s1.ts"), www_.filePath("hls/s1.gone"));
    const QString output = work_.filePath("gap.mp4");
    const CliRun gap = fetch("hls/index.m3u8", output);
    QFile::rename(www_.filePath("hls/s1.gone"), www_.filePath("hls/s1.ts"));
    EXPECT_EQ(gap.exitCode, 5) << "the segment was answered 404";
    EXPECT_TRUE(gap.err.contains("Segment 2 of 3 could not be fetched")) << gap.err.toStdString();
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(QDir(work_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{})
        << "no pieces left behind";
}

// A stream whose codecs MP4 cannot hold (VP8 and Vorbis in WebM segments)
// is saved as Matroska beside the name asked for, and says so.
TEST_P(FetchStream, CodecsMp4CannotHoldAreSavedAsMatroska)
{
    QDir().mkpath(www_.filePath("webm"));
    QString why;
    ASSERT_TRUE(testsupport::runFfmpeg(www_.path(),
                                       {"-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc=size=160x120:rate=25",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=440:sample_rate=44100",
                                        "-t",
                                        "6",
                                        "-c:v",
                                        "libvpx",
                                        "-g",
                                        "25",
                                        "-b:v",
                                        "200k",
                                        "-c:a",
                                        "libvorbis",
                                        "-f",
                                        "dash",
                                        "-dash_segment_type",
                                        "webm",
                                        "-seg_duration",
                                        "2",
                                        "-adaptation_sets",
                                        "id=0,streams=v id=1,streams=a",
                                        "webm/manifest.mpd"},
                                       &why))
        << why.toStdString();

    const QString asked = work_.filePath("webm.mp4"), saved = work_.filePath("webm.mkv");
    const CliRun run = fetch("webm/manifest.mpd", asked);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("clipsnare-cli: saved as " + saved + ": its codecs need Matroska"))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFile::exists(asked));
    EXPECT_EQ(probe(saved), "vorbis,audio vp8,video 6");
    EXPECT_EQ(QDir(work_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"webm.mkv"});

    // The user named webm.mp4: a webm.mkv of theirs is not replaced.
    const CliRun again = fetch("webm/manifest.mpd", asked);
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    const QString beside = work_.filePath("webm (1).mkv");
    EXPECT_TRUE(again.err.contains("clipsnare-cli: saved as " + beside)) << again.err.toStdString();
    EXPECT_EQ(probe(beside), "vorbis,audio vp8,video 6");
    EXPECT_EQ(QDir(work_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"webm (1).mkv", "webm.mkv"}));
}

// A target that is no regular file is written in place, whole: a FIFO's
// reader and standard output get the file that plays, and the FIFO stays one.
TEST_P(FetchStream, AFifoAndStandardOutputGetTheWholeFile)
{
    const QString fifo = work_.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess reader;
    reader.setStandardOutputFile(work_.filePath("from-fifo.mp4"));
    reader.start("cat", {fifo});
    const CliRun run = fetch("hls/master.m3u8", fifo);
    reader.waitForFinished(30000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile()) << "still a FIFO";
    EXPECT_EQ(probe(work_.filePath("from-fifo.mp4")), "aac,audio h264,video 6");

    QProcess cli;
    cli.setProcessEnvironment(cliEnvironment());
    cli.setStandardOutputFile(work_.filePath("from-stdout.mp4"));
    cli.start(kCli, {"fetch", origin_ + "/dash/manifest.mpd", "-o", "-", "--ca-file", certificates_.authority()});
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(probe(work_.filePath("from-stdout.mp4")), "aac,audio h264,video 6");
    // Nothing was put beside them.
    EXPECT_EQ(QDir(work_.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"from-fifo.mp4", "from-stdout.mp4", "pipe"}));
}

// A live stream is recorded as it grows: until its playlist ends, or until
// the user stops it (SIGINT), which keeps what has arrived.
TEST_P(FetchStream, ALiveStreamIsRecordedUntilItEndsOrIsStopped)
{
    QDir().mkpath(www_.filePath("live"));
    const auto publish = [&](int segments, bool ended) {
        QString text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n";
        for (int i = 0; i < segments; ++i)
            text += QStringLiteral("#EXTINF:2.0,\n../hls/s%1.ts\n").arg(i);
        if (ended)
            text += "#EXT-X-ENDLIST\n";
        ASSERT_TRUE(testsupport::publishFile(www_.filePath("live/index.m3u8"), text.toUtf8()));
    };
    // It grows by a segment, then ends: all three are in the file.
    publish(2, false);
    QProcess grows;
    startLive(grows, "live/index.m3u8", "grows.mp4");
    QThread::msleep(1500);
    publish(3, true);
    ASSERT_TRUE(grows.waitForFinished(30000));
    EXPECT_EQ(grows.exitCode(), 0) << grows.readAllStandardError().toStdString();
    EXPECT_EQ(probe(work_.filePath("grows.mp4")), "aac,audio h264,video 6");

    // Stopped while it is live: what had arrived is the file.
    // Stopped once both segments have been served, however slow the machine.
    publish(2, false);
    const auto served = [&](const QString &segment) { return nginx_->requests().count("GET /hls/" + segment); };
    const int before0 = served("s0.ts"), before1 = served("s1.ts");
    QProcess stopped;
    startLive(stopped, "live/index.m3u8", "stopped.mp4");
    QByteArray said;
    ASSERT_TRUE(recording(stopped, said, [&] { return served("s0.ts") > before0 && served("s1.ts") > before1; }))
        << said.toStdString();
    ::kill(static_cast<pid_t>(stopped.processId()), SIGINT);
    ASSERT_TRUE(stopped.waitForFinished(30000));
    // What arrived is the file; then the command ends by the signal, as a
    // shell expects of a program it interrupted.
    EXPECT_EQ(stopped.exitStatus(), QProcess::CrashExit) << (said + stopped.readAllStandardError()).toStdString();
    EXPECT_EQ(probe(work_.filePath("stopped.mp4")), "aac,audio h264,video 4");
}

// A live server drops old segments as it goes: one it no longer has when it
// is asked for is a gap in the recording, said at the end, and everything
// else is kept. (A stream with an end that misses a segment fails instead.)
TEST_P(FetchStream, ALiveSegmentThatIsGoneIsAGapAndTheRestIsKept)
{
    QDir().mkpath(www_.filePath("gaps"));
    const auto publish = [&](bool ended) {
        QString text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                       "#EXTINF:2.0,\n../hls/s0.ts\n#EXTINF:2.0,\ngone.ts\n#EXTINF:2.0,\n../hls/s1.ts\n";
        if (ended)
            text += "#EXTINF:2.0,\n../hls/s2.ts\n#EXT-X-ENDLIST\n";
        ASSERT_TRUE(testsupport::publishFile(www_.filePath("gaps/index.m3u8"), text.toUtf8()));
    };
    publish(false);
    QProcess live;
    startLive(live, "gaps/index.m3u8", "gaps.mp4");
    QByteArray said;
    ASSERT_TRUE(recording(live, said, [&] { return nginx_->requests().contains("GET /gaps/gone.ts"); }))
        << said.toStdString();
    publish(true);
    ASSERT_TRUE(live.waitForFinished(30000));
    said += live.readAllStandardError();
    EXPECT_EQ(live.exitCode(), 10) << "part of the stream is kept: " << said.toStdString();
    EXPECT_TRUE(said.contains("clipsnare-cli: segments missing from the recording (the server no longer had them): 1"))
        << said.toStdString();
    EXPECT_EQ(probe(work_.filePath("gaps.mp4")), "aac,audio h264,video 6");
}

// A live HLS stream that turns to a new key as it goes (as broadcasters
// rotate theirs): the new key is fetched and the segments after it open with
// it. A new key the server does not have ends the recording there: what came
// before is kept, the reason is said, and the command does not call it a
// success. The segments are the clip's, encrypted here with AES-128-CBC.
TEST_P(FetchStream, ALiveStreamThatChangesItsKeyIsRecordedOn)
{
    QDir().mkpath(www_.filePath("rotating"));
    const QByteArray keys[] = {QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"),
                               QByteArray::fromHex("f0e0d0c0b0a090807060504030201000")};
    const QByteArray iv = QByteArray::fromHex("00000000000000000000000000000001");
    for (int i = 0; i < 3; ++i) {
        const QByteArray &key = keys[i < 2 ? 0 : 1];
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start("openssl", {"enc", "-aes-128-cbc", "-K", key.toHex(), "-iv", iv.toHex(), "-in",
                                  www_.filePath(QStringLiteral("hls/s%1.ts").arg(i)), "-out",
                                  www_.filePath(QStringLiteral("rotating/s%1.ts").arg(i))});
        ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << openssl.readAll().toStdString();
    }
    for (int k = 0; k < 2; ++k) {
        QFile file(www_.filePath(QStringLiteral("rotating/key%1.bin").arg(k)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(keys[k]);
    }
    struct Case {
        const char *name;
        const char *newKey; // where the playlist says the new key is
        int exitCode;
        const char *saved; // ffprobe's streams and seconds
        const char *says; // on standard error, or ""
    } cases[] = {
        {"rotating", "key1.bin", 0, "aac,audio h264,video 6", ""},
        {"keyless", "gone.bin", 10, "aac,audio h264,video 4",
         "could not be fetched (HTTP 404): the recording ends there"},
    };
    for (const Case &c : cases) {
        const QString playlist = QStringLiteral("rotating/%1.m3u8").arg(c.name);
        const auto publish = [&](bool rotated) {
            QString text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:0\n"
                           "#EXT-X-KEY:METHOD=AES-128,URI=\"key0.bin\",IV=0x"
                           + QString::fromLatin1(iv.toHex()) + "\n#EXTINF:2.0,\ns0.ts\n#EXTINF:2.0,\ns1.ts\n";
            if (rotated)
                text += QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"%1\",IV=0x").arg(c.newKey)
                        + QString::fromLatin1(iv.toHex()) + "\n#EXTINF:2.0,\ns2.ts\n#EXT-X-ENDLIST\n";
            ASSERT_TRUE(testsupport::publishFile(www_.filePath(playlist), text.toUtf8()));
        };
        publish(false);
        const auto served = [&](const QString &path) { return nginx_->requests().count("GET /rotating/" + path); };
        const int keysBefore = served("key0.bin"), s1Before = served("s1.ts");
        QProcess live;
        const QString output = QStringLiteral("%1.mp4").arg(c.name);
        startLive(live, playlist, output);
        QByteArray said;
        ASSERT_TRUE(recording(live, said, [&] { return served("s1.ts") > s1Before; })) << c.name << said.toStdString();
        publish(true);
        ASSERT_TRUE(live.waitForFinished(30000)) << c.name;
        said += live.readAllStandardError();
        EXPECT_EQ(live.exitCode(), c.exitCode) << c.name << said.toStdString();
        EXPECT_TRUE(said.contains(c.says)) << c.name << said.toStdString();
        EXPECT_EQ(probe(work_.filePath(output)), c.saved) << c.name;
        EXPECT_EQ(served("key0.bin"), keysBefore + 1) << c.name;
        EXPECT_EQ(served(c.newKey), 1) << c.name;
    }
}

// A live DASH stream: its manifest lists two segments of each track, then
// all of them and turns static, as a server ends a live stream. The
// recording holds all three.
TEST_P(FetchStream, ALiveDashStreamIsRecordedUntilItEnds)
{
    QDir().mkpath(www_.filePath("dashlive"));
    const auto publish = [&](bool whole) {
        // The video's segments and the audio's, as ffmpeg wrote the static
        // manifest of the same clip (dash/manifest.mpd).
        const QString video = whole ? R"(<S t="0" d="25600" r="2" />)" : R"(<S t="0" d="25600" r="1" />)";
        const QString audio = whole ? R"(<S t="0" d="84992" /><S d="88064" /><S d="89088" /><S d="2456" />)"
                                    : R"(<S t="0" d="84992" /><S d="88064" />)";
        const QString head = whole ? R"(type="static" mediaPresentationDuration="PT6.0S")"
                                   : R"(type="dynamic" minimumUpdatePeriod="PT1S" )"
                                     R"(availabilityStartTime="2026-01-01T00:00:00Z")";
        const QString text =
            QStringLiteral(
                R"(<?xml version="1.0"?><MPD xmlns="urn:mpeg:dash:schema:mpd:2011" %1><Period id="0" start="PT0S">)"
                R"(<AdaptationSet contentType="video"><Representation id="0" mimeType="video/mp4" bandwidth="56932">)"
                R"(<SegmentTemplate timescale="12800" initialization="../dash/init-stream$RepresentationID$.m4s" )"
                R"(media="../dash/chunk-stream$RepresentationID$-$Number%05d$.m4s" startNumber="1">)"
                R"(<SegmentTimeline>%2</SegmentTimeline></SegmentTemplate></Representation></AdaptationSet>)"
                R"(<AdaptationSet contentType="audio"><Representation id="1" mimeType="audio/mp4" bandwidth="64454">)"
                R"(<SegmentTemplate timescale="44100" initialization="../dash/init-stream$RepresentationID$.m4s" )"
                R"(media="../dash/chunk-stream$RepresentationID$-$Number%05d$.m4s" startNumber="1">)"
                R"(<SegmentTimeline>%3</SegmentTimeline></SegmentTemplate></Representation></AdaptationSet>)"
                R"(</Period></MPD>)")
                .arg(head, video, audio);
        ASSERT_TRUE(testsupport::publishFile(www_.filePath("dashlive/manifest.mpd"), text.toUtf8()));
    };
    publish(false);
    QProcess live;
    startLive(live, "dashlive/manifest.mpd", "dashlive.mp4");
    // Once the first segments have been served, the stream ends.
    const auto served = [&] { return nginx_->requests().count("GET /dash/chunk-stream0-00002.m4s"); };
    QByteArray said;
    ASSERT_TRUE(recording(live, said, [&] { return served() > 0; })) << said.toStdString();
    publish(true);
    ASSERT_TRUE(live.waitForFinished(30000));
    EXPECT_EQ(live.exitCode(), 0) << (said + live.readAllStandardError()).toStdString();
    EXPECT_EQ(probe(work_.filePath("dashlive.mp4")), "aac,audio h264,video 6");
    // Each segment was asked for once, though the manifest listed the first
    // ones again.
    EXPECT_EQ(nginx_->requests().count("GET /dash/chunk-stream0-00001.m4s"), 1) << nginx_->requests().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, FetchStream, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Https" : "Plain"; });

} // namespace
