// Fetched tracks written as one file without re-encoding, for real: the
// container the codecs allow, both streams, timestamps from zero, and a
// named error for what libavformat cannot read.
#include "streams/remuxer.h"
#include "support/media_streams.h"
#include "support/requirements.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

// remux() into a new file at `path`, through a descriptor as the saver
// gives it.
streams::RemuxResult remuxInto(const std::vector<std::string> &inputs, const std::string &path,
                               const std::string &format)
{
    // Creates or empties the file with mode 0600. remux writes through the descriptor rather than
    // the path, and the descriptor is closed once remux returns.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    streams::RemuxResult result = streams::remux(inputs, fd, format);
    ::close(fd);
    return result;
}

// ffprobe's start time and stream kinds of a written file.
struct Probed {
    // -1 stays when ffprobe prints no start time.
    double start = -1;
    QString streams;
};

// Asks ffprobe for values only, one per line and without keys. A line that parses as a number is
// the start time, and any other line is a stream kind. The kinds are sorted and joined with
// spaces, so the result reads "audio video" whatever order the streams are in. It waits up to 30
// s.
Probed probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "format=start_time:stream=codec_type", "-of",
                              "default=noprint_wrappers=1:nokey=1", path});
    ffprobe.waitForFinished(30000);
    const QStringList lines = QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    Probed p;
    QStringList kinds;
    for (const QString &line : lines) {
        bool number = false;
        const double value = line.toDouble(&number);
        if (number)
            p.start = value;
        else
            kinds << line;
    }
    kinds.sort();
    p.streams = kinds.join(' ');
    return p;
}

class Remuxer : public testing::Test {
protected:
    // Builds four inputs in the temporary folder from one 2-second lavfi source: a video-only
    // H.264 TS, an audio-only AAC TS, a VP8 and Vorbis WebM, and an HTML page that no demuxer
    // reads as media.
    void SetUp() override
    {
        CLIPSNARE_REQUIRE(testsupport::Tool::Ffmpeg);
        QString why;
        const QStringList source = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10",
                                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                                    "-t", "2"};
        // MPEG-TS starts its clock at 1.4 s: the written file must not.
        // (Without B-frames, whose reordering delays the first picture.)
        ASSERT_TRUE(testsupport::runFfmpeg(
            dir_.path(), source + QStringList{"-an", "-c:v", "libx264", "-bf", "0", "-f", "mpegts", "video.ts"}, &why))
            << why.toStdString();
        // The audio track alone, so that the first case joins two single-track files into one.
        ASSERT_TRUE(testsupport::runFfmpeg(
            dir_.path(), source + QStringList{"-vn", "-c:a", "aac", "-f", "mpegts", "audio.ts"}, &why))
            << why.toStdString();
        ASSERT_TRUE(testsupport::runFfmpeg(
            dir_.path(), source + QStringList{"-c:v", "libvpx", "-c:a", "libvorbis", "-f", "webm", "vp8.webm"}, &why))
            << why.toStdString();
        // The page is the unreadable input for WhatCannotBeReadIsNamed.
        QFile text(dir_.filePath("page.html"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("<html><body>not a stream</body></html>\n");
    }

    std::string path(const char *name) const { return dir_.filePath(name).toStdString(); }

    // A new temporary folder for each test, removed when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(Remuxer, TracksBecomeOneFileOfTheFormatTheirCodecsAllow)
{
    struct Case {
        const char *what;
        std::vector<std::string> inputs;
        const char *format;
        const char *streams;
        int video, audio;
    };
    // remuxFormat picks the container from the codecs: mp4 for H.264, with or without AAC, and
    // matroska for VP8 and Vorbis.
    const Case cases[] = {
        {"H.264 and AAC, each its own track", {path("video.ts"), path("audio.ts")}, "mp4", "audio video", 1, 1},
        {"H.264 alone", {path("video.ts")}, "mp4", "video", 1, 0},
        {"VP8 and Vorbis", {path("vp8.webm")}, "matroska", "audio video", 1, 1},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(streams::remuxFormat(c.inputs, error), c.format) << c.what << ": " << error;
        // &c - cases is the index 0, 1 or 2, which gives each case its own output name.
        const std::string output = dir_.filePath(QString("out-%1").arg(&c - cases)).toStdString();
        const streams::RemuxResult result = remuxInto(c.inputs, output, c.format);
        ASSERT_TRUE(result.error.empty()) << c.what << ": " << result.error;
        EXPECT_EQ(result.format, c.format) << c.what;
        EXPECT_EQ(result.videoStreams, c.video) << c.what;
        EXPECT_EQ(result.audioStreams, c.audio) << c.what;
        // The remux reports its streams and duration, and the duration must come within 0.25 s of
        // the 2-second source.
        EXPECT_NEAR(result.seconds, 2.0, 0.25) << c.what;
        const Probed probed = probe(QString::fromStdString(output));
        EXPECT_EQ(probed.streams, c.streams) << c.what;
        EXPECT_NEAR(probed.start, 0.0, 0.1) << c.what << ": timestamps start at zero";
    }
}

TEST_F(Remuxer, WhatCannotBeReadIsNamed)
{
    struct Case {
        const char *what;
        std::vector<std::string> inputs;
    };
    // Every input set must fail twice over: remuxFormat returns an empty format with an error, and
    // remux returns an error. A single unreadable file fails the whole set, even beside a good
    // track.
    const Case cases[] = {
        {"a web page", {path("page.html")}},
        {"a file that is not there", {path("missing.ts")}},
        {"a good track beside a bad one", {path("video.ts"), path("page.html")}},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_TRUE(streams::remuxFormat(c.inputs, error).empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        const streams::RemuxResult result = remuxInto(c.inputs, path("never.mp4"), "mp4");
        EXPECT_FALSE(result.error.empty()) << c.what;
    }
}

} // namespace
