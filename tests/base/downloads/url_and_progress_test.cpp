#include "downloads/progress.h"
#include "downloads/url_parts.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseUrl, Table)
{
    struct {
        const char *address;
        downloads::RemoteAddress parts;
        int port;
    } cases[] = {
        {"http://www.host.example:8080/v/a.flv", {"host.example", "8080", "/v/a.flv"}, 8080},
        {"host.example", {"host.example", "80", "/"}, 80},
        {"HTTP://WWW.Host.example/p?q=1&r=a b", {"Host.example", "80", "/p?q=1&r=a b"}, 80},
        {"www.h/x", {"h", "80", "/x"}, 80},
        {"http://h:/x", {"h", "", "/x"}, 0},
        {"https://www.h.example/x", {"www.h.example", "443", "/x", true}, 443},
        {"HTTPS://h:8443", {"h", "8443", "/", true}, 8443},
        {"ftp://h/x", {"ftp", "", "//h/x"}, 0},
        {"/relative/path", {"", "80", "/relative/path"}, 80},
        {"http://h:8a/x", {"h", "8a", "/x"}, 8},
        {"http://h:99999/x", {"h", "99999", "/x"}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(downloads::ParseUrl(c.address), c.parts) << c.address;
        EXPECT_EQ(downloads::portNumber(downloads::ParseUrl(c.address).port), c.port) << c.address;
    }
}

TEST(FormatSize, Table)
{
    struct {
        qint64 bytes;
        std::optional<QString> text;
    } cases[] = {
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {1048576, "1 MB"},
        {5000000, "4.77 MB"},
        {1073741824, "1 GB"},
        {1099511627775, "1024 GB"},
        {1099511627776, {}},
        {0, {}},
        {-5, {}},
        {1025, "1 KB"},
        {1029, "1 KB"},
        {1030, "1.01 KB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(downloads::FormatSize(c.bytes), c.text) << c.bytes;
}

TEST(ProgressTexts, Table)
{
    struct Case {
        qint64 received, length, elapsedMs;
        std::optional<QString> loaded, speed, remaining, percent;
        std::optional<float> progress;
        bool known;
        qint64 before = 0; // bytes an earlier connection brought
    } cases[] = {
        // 1 MB of 4 MB after 2 s: 512 KB/s, 6 s left.
        {1048576, 4194304, 2000, "1 MB / 4 MB", "512 KB/s", "00:00:06", "25%", 25.0f, true},
        // elapsed 2.5 s rounds to 2 (halves to even); speed 1.5 rounds to 2.
        {3, 7, 2500, "3 B / 7 B", "2 B/s", "00:00:02", "43%", 300.0f / 7.0f, true},
        // Half a percent rounds away from zero.
        {1, 200, 1000, "1 B / 200 B", "1 B/s", "00:03:19", "1%", 0.5f, true},
        // Unknown length: the count in bytes, no percentage, no progress.
        {5000, -1, 1000, std::nullopt, "4.88 KB/s", std::nullopt, std::nullopt, std::nullopt, false},
        // Nothing received yet: speed 0 (no size), remaining 0.
        {0, 100, 3000, std::nullopt, std::nullopt, "00:00:00", "0%", 0.0f, true},
        // More than a day left wraps around.
        {1, 100001, 1000, "1 B / 97.66 KB", "1 B/s", "03:46:40", "0%", 1.0f / 100001.0f * 100.0f, true},
        // Less than half a second: no speed can be formed.
        {10, 100, 400, "10 B / 100 B", std::nullopt, std::nullopt, "10%", 10.0f, true},
        // A resumed download: 2 of its 3 MB came before this connection, so
        // its speed is 1 MB in 2 s, and 1 MB is left.
        {3145728, 4194304, 2000, "3 MB / 4 MB", "512 KB/s", "00:00:02", "75%", 75.0f, true, 2097152},
    };
    for (const Case &c : cases) {
        const downloads::ProgressTexts t = downloads::computeProgress(c.received, c.length, c.elapsedMs, c.before);
        EXPECT_EQ(t.loaded, c.loaded) << c.received;
        EXPECT_EQ(t.speed, c.speed) << c.received;
        EXPECT_EQ(t.remaining, c.remaining) << c.received;
        EXPECT_EQ(t.percent, c.percent) << c.received;
        EXPECT_EQ(t.lengthKnown, c.known);
        ASSERT_EQ(t.progress.has_value(), c.progress.has_value()) << c.received;
        if (t.progress) {
            EXPECT_FLOAT_EQ(*t.progress, *c.progress);
            EXPECT_EQ(t.tooltip, "Progress : " + numbers::singleText(*c.progress) + " %");
        }
        EXPECT_EQ(t.bytesText, QString::number(c.received) + " Bytes");
    }
    EXPECT_EQ(numbers::singleText(50.0f), "50");
    EXPECT_EQ(numbers::singleText(100.0f / 3.0f), "33.333332");
    EXPECT_EQ(downloads::clockText(3661), "01:01:01");
}

} // namespace

namespace {

// The name the Save dialog offers comes from traffic: only the link's path
// names it, nothing a file name must not hold stays, and it ends in the
// extension of the rule (or the recognised kind) that found it.
TEST(SuggestedFileName, PathOnlyCleanAndWithTheRulesExtension)
{
    struct {
        const char *link;
        const char *extension;
        const char *name;
    } cases[] = {
        {"http://h.example/files/thesis.docx?v=.flv", "flv", "thesis.docx.flv"},
        {"http://h.example/a/clip.flv", "flv", "clip.flv"},
        {"http://h.example/a/CLIP.FLV", "flv", "CLIP.FLV"},
        {"http://h.example/song.mp3?x=1#frag", "mp3", "song.mp3"},
        {"http://h.example/song", "mp3", "song.mp3"},
        {"http://h.example/video.flv", "mp3", "video.flv.mp3"},
        {"http://h.example/get?id=7", "flv", "get.flv"},
        {"http://h.example/", "flv", "video.flv"},
        {"http://h.example/", "m4a", "audio.m4a"},
        {"http://h.example/x/..%2F..%2Fbashrc", "flv", "bashrc.flv"},
        {"http://h.example/%2E%2E", "flv", "video.flv"},
        {"http://h.example/.hidden.flv", "flv", "hidden.flv"},
        {"http://h.example/a%0Ab%09c:d\\e.flv", "flv", "a_b_c_d_e.flv"},
        {"http://h.example/%E2%80%AEgpj.exe", "flv", "gpj.exe.flv"},
        {"http://h.example/v/clip.mp4?range=1", "mp4", "clip.mp4"},
        {"http://h.example/v/clip.webm", "mp4", "clip.webm.mp4"},
        {"http://h.example/live/master.m3u8", "mp4", "master.mp4"},
        {"http://h.example/live/Manifest.MPD", "mp4", "Manifest.mp4"},
        {"http://h.example/live/.m3u8", "mp4", "m3u8.mp4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(downloads::suggestedFileName(c.link, c.extension), c.name) << c.link;
    EXPECT_EQ(downloads::savedExtension({}, false), "flv");
    EXPECT_EQ(downloads::savedExtension({}, true), "mp3");
    EXPECT_EQ(downloads::savedExtension("webm", false), "webm");
    const QString longName = downloads::suggestedFileName("http://h.example/" + QString(400, 'a'), "flv");
    EXPECT_LE(longName.toUtf8().size(), 200);
    EXPECT_TRUE(longName.endsWith(".flv"));
}

} // namespace
