/*
 * Tests that feed StreamTracker::read one captured HTTP response at a time and check what comes
 * back: a new offer, an update to an earlier offer, or nothing. The tracker keeps state across
 * calls, so the order of reads in each test matters. Once a master playlist or DASH manifest has
 * been read, the playlists and segments it names are known. Those are then swallowed or turned
 * into updates instead of new offers. The response helper builds each reply with a whole body and
 * the request text that fetched it, and the offered link is built from that request's Host and
 * path.
 */
#include "media/stream_tracker.h"

#include <gtest/gtest.h>

namespace {

// The status is 206 when a Content-Range is given and 200 otherwise. fields go between the Host
// line and the blank line that ends the request, so each field must end in CRLF.
http::Response response(const std::string &path, const std::string &type, const std::string &body,
                        const std::string &fields = "", const std::string &range = "")
{
    http::Response r;
    r.status = range.empty() ? 200 : 206;
    r.request = "GET " + path + " HTTP/1.1\r\nHost: media.example.test\r\n" + fields + "\r\n";
    r.contentType = type;
    r.contentRange = range;
    r.body = body;
    r.wholeBody = true;
    return r;
}

const std::string kMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\nlow/index.m3u8\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\nhigh/index.m3u8\n";
// Two 4-second segments and an end make an on-demand playlist of 8 seconds.
const std::string kMedia = "#EXTM3U\n#EXTINF:4,\ns0.ts\n#EXTINF:4,\ns1.ts\n#EXT-X-ENDLIST\n";

// Three 188-byte packets, each starting with 0x47 and otherwise filled with 0xff, followed by one
// extra byte, so the body is not a whole number of packets.
std::string transportStream()
{
    std::string ts(188 * 3, '\xff');
    for (int i = 0; i < 3; ++i)
        ts[188 * static_cast<std::size_t>(i)] = 0x47;
    return ts + "x";
}

TEST(StreamTracker, AMasterItsPlaylistsAndSegmentsAreOneOffer)
{
    media::StreamTracker tracker;
    // The second argument of read chooses the link's scheme in these tests: true gives https, as
    // here, and false gives http, as in the next test.
    const auto master = tracker.read(response("/live/master.m3u8", "application/vnd.apple.mpegurl", kMaster), true);
    ASSERT_TRUE(master);
    EXPECT_EQ(master->label, "HLS Stream");
    EXPECT_EQ(master->link, "https://media.example.test/live/master.m3u8");
    // The variant shown is the master's best, 1280x720 at 2,000,000 bit/s, displayed as 2000
    // kbit/s.
    EXPECT_EQ(master->variant, "1280x720, 2000 kbit/s");
    EXPECT_TRUE(master->request.starts_with("GET /live/master.m3u8"));
    EXPECT_EQ(master->extension, "mp4");
    EXPECT_FALSE(master->update);
    EXPECT_FALSE(master->duration) << "known from a media playlist only";
    // The playlist the browser chose is no offer of its own: it tells the
    // offered stream its variant and length, once.
    const auto chosen = tracker.read(response("/live/low/index.m3u8", "application/vnd.apple.mpegurl", kMedia), true);
    ASSERT_TRUE(chosen);
    // The media playlist matches a variant of the known master, so it comes back as an update to
    // that offer. The update has the same link, the chosen variant's size and rate, and the length
    // 4 + 4 = 8.
    EXPECT_TRUE(chosen->update);
    EXPECT_EQ(chosen->link, master->link);
    EXPECT_EQ(chosen->variant, "640x360, 800 kbit/s");
    EXPECT_EQ(chosen->variantLink, "https://media.example.test/live/low/index.m3u8");
    EXPECT_EQ(chosen->duration, 8.0);
    EXPECT_FALSE(chosen->live);
    // Reading the same media playlist again, or one of its segments, yields nothing.
    EXPECT_FALSE(tracker.read(response("/live/low/index.m3u8", "application/vnd.apple.mpegurl", kMedia), true));
    EXPECT_FALSE(tracker.read(response("/live/low/s0.ts", "video/mp2t", transportStream()), true));
    // The same master again: still one.
    EXPECT_FALSE(tracker.read(response("/live/master.m3u8", "application/vnd.apple.mpegurl", kMaster), true));
}

TEST(StreamTracker, ALoneMediaPlaylistIsOfferedWithItsDuration)
{
    media::StreamTracker tracker;
    // A text/plain reply is still read as a playlist because of its content.
    const auto lone = tracker.read(response("/vod/index", "text/plain", kMedia), false);
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->link, "http://media.example.test/vod/index");
    EXPECT_EQ(lone->duration, 8.0);
    EXPECT_FALSE(lone->live);
    EXPECT_FALSE(tracker.read(response("/vod/s1.ts", "video/mp2t", transportStream()), false));
    // Without its end the playlist is still being made: live, no length.
    const auto live = tracker.read(response("/live/index", "text/plain", "#EXTM3U\n#EXTINF:4,\nl0.ts\n"), false);
    ASSERT_TRUE(live);
    EXPECT_TRUE(live->live);
    EXPECT_FALSE(live->duration);
}

// The variant shown is the one a save takes (the best), with the size its
// AdaptationSet gives all its representations; in whatever order they come.
TEST(StreamTracker, ADashOfferShowsTheVariantTheSaveTakes)
{
    struct Case {
        const char *what;
        const char *adaptation;
        const char *representations;
        const char *variant;
    } cases[] = {
        {"best last", R"(mimeType="video/mp4")",
         R"(<Representation id="lo" width="640" height="360" bandwidth="800000"/>
<Representation id="hi" width="1920" height="1080" bandwidth="5000000"/>)",
         "1920x1080, 5000 kbit/s"},
        {"size on the AdaptationSet", R"(mimeType="video/mp4" width="1280" height="720")",
         R"(<Representation id="a" bandwidth="1000000"/><Representation id="b" bandwidth="3000000"/>)",
         "1280x720, 3000 kbit/s"},
        {"audio beside it is no variant", R"(contentType="video" width="854" height="480")",
         R"(<Representation id="v" bandwidth="1200000"/></AdaptationSet>
<AdaptationSet mimeType="audio/mp4"><Representation id="a" bandwidth="9000000"/>)",
         "854x480, 1200 kbit/s"},
    };
    // Each case uses a fresh tracker, so no earlier manifest is known. The best variant is the
    // highest bandwidth in the video set, wherever it stands. Width and height on the
    // AdaptationSet apply to representations without their own. An audio set with a higher
    // bandwidth is not considered.
    for (const Case &c : cases) {
        media::StreamTracker tracker;
        const std::string mpd = std::string(R"(<MPD mediaPresentationDuration="PT30S"><Period><AdaptationSet )")
                                + c.adaptation + R"(><SegmentTemplate media="$RepresentationID$/$Number$.m4s"
 initialization="$RepresentationID$/init.mp4" duration="10"/>)"
                                + c.representations + "</AdaptationSet></Period></MPD>";
        const auto dash = tracker.read(response("/d/manifest.mpd", "application/dash+xml", mpd), true);
        ASSERT_TRUE(dash) << c.what;
        EXPECT_EQ(dash->variant, c.variant) << c.what;
    }
}

// A length in part made of the target duration is said to be an estimate.
TEST(StreamTracker, ALengthWithoutEveryExtinfIsAnEstimate)
{
    struct Case {
        const char *path, *playlist;
        bool estimated;
    } cases[] = {
        {"/a/index.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n#EXTINF:3,\nb.ts\n#EXT-X-ENDLIST\n",
         false},
        {"/b/index.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:3,\na.ts\nb.ts\n#EXT-X-ENDLIST\n", true},
    };
    // Both cases share one tracker, but their paths differ, so each is a new offer. Both last 7:
    // the first is 4 + 3 from its EXTINF lines. The second is 3 plus the target 4 for b.ts, which
    // is what makes it an estimate.
    media::StreamTracker tracker;
    for (const Case &c : cases) {
        const auto offer = tracker.read(response(c.path, "application/vnd.apple.mpegurl", c.playlist), false);
        ASSERT_TRUE(offer) << c.path;
        EXPECT_EQ(offer->duration, 7.0) << c.path;
        EXPECT_EQ(offer->durationEstimated, c.estimated) << c.path;
    }
}

TEST(StreamTracker, DashManifestAndFilesInRangesAndProtection)
{
    media::StreamTracker tracker;
    const std::string mpd = R"(<MPD mediaPresentationDuration="PT30S"><Period><AdaptationSet mimeType="video/mp4">
<SegmentTemplate media="v$Number$.m4s" initialization="init.mp4" duration="10"/>
<Representation id="v" width="1920" height="1080" bandwidth="5000000"/></AdaptationSet></Period></MPD>)";
    const auto dash = tracker.read(response("/d/manifest.mpd", "application/dash+xml", mpd), true);
    ASSERT_TRUE(dash);
    EXPECT_EQ(dash->label, "DASH Stream");
    // The length comes from mediaPresentationDuration, PT30S.
    EXPECT_EQ(dash->duration, 30.0);
    EXPECT_EQ(dash->variant, "1920x1080, 5000 kbit/s");
    // A 24-byte body whose first box type is ftyp.
    std::string init(24, '\0');
    init.replace(4, 4, "ftyp");
    // /d/init.mp4 resolves to the manifest's initialization address, so it yields nothing even
    // with a media fetch header.
    EXPECT_FALSE(tracker.read(response("/d/init.mp4", "video/mp4", init, "Sec-Fetch-Dest: video\r\n"), true))
        << "a segment of the manifest, even fetched like a file";

    // A ranged reply takes the whole size from the total after the slash in Content-Range,
    // 90000000, not from the 1024 bytes received. A later range of the same address yields
    // nothing.
    const auto first = tracker.read(response("/clip.mp4", "video/mp4", init, "", "bytes 0-1023/90000000"), true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->label, "MP4 Video");
    EXPECT_EQ(first->size, 90000000u);
    EXPECT_FALSE(tracker.read(response("/clip.mp4", "video/mp4", init, "", "bytes 1024-2047/90000000"), true));

    const auto drm = tracker.read(
        response("/p/master.m3u8", "application/vnd.apple.mpegurl",
                 "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
                 "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n"),
        true);
    ASSERT_TRUE(drm);
    EXPECT_TRUE(drm->drm);
    EXPECT_EQ(drm->label, "HLS Stream (protected: cannot be saved)");
}

// A segment named by a representation's template is no file of its own,
// whatever it ends in, and is known without making the segments.
TEST(StreamTracker, ATemplatesSegmentsAreKnownByTheirPattern)
{
    media::StreamTracker tracker;
    // A hundred representations share an effectively endless template whose media address has
    // padding and a query.
    std::string mpd = R"(<MPD mediaPresentationDuration="PT9999H"><Period><AdaptationSet mimeType="video/mp4">
<SegmentTemplate media="seg/$RepresentationID$-$Number%05d$.mp4?t=1" duration="1" timescale="1000"/>)";
    for (int i = 0; i < 100; ++i)
        mpd += "<Representation id=\"r" + std::to_string(i) + "\" width=\"640\" height=\"360\"/>";
    mpd += "</AdaptationSet></Period></MPD>";
    // Reading the manifest makes no segment, so the global counter does not move.
    const std::uint64_t before = media::dashSegmentsMade();
    ASSERT_TRUE(tracker.read(response("/d/bomb.mpd", "application/dash+xml", mpd), true));
    EXPECT_EQ(media::dashSegmentsMade(), before);
    std::string mp4(24, '\0');
    mp4.replace(4, 4, "ftyp");
    const std::string asMedia = "Sec-Fetch-Dest: video\r\n";
    // seg/r42-31337.mp4?t=1 fits r42's pattern (prefix .../d/seg/r42-, suffix .mp4?t=1), so it
    // counts as a segment. The same name under other/ fits no pattern and is offered as MP4
    // despite the same ending and content.
    EXPECT_FALSE(tracker.read(response("/d/seg/r42-31337.mp4?t=1", "video/mp4", mp4, asMedia), true));
    EXPECT_TRUE(tracker.read(response("/d/other/r42-31337.mp4?t=1", "video/mp4", mp4, asMedia), true));
}

TEST(StreamTracker, TheTablesAreBounded)
{
    media::StreamTracker tracker;
    std::string ts = transportStream();
    std::string mp3 = "ID3\x04 tags";
    // Ten more MP3 addresses than the tracker remembers are read; each is new, so each is offered.
    const std::size_t count = media::StreamTracker::kMostAddresses + 10;
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(tracker.read(response("/a" + std::to_string(i) + ".mp3", "audio/mpeg", mp3), false));
    // The oldest went: offered again, the newest not.
    EXPECT_TRUE(tracker.read(response("/a0.mp3", "audio/mpeg", mp3), false));
    EXPECT_FALSE(tracker.read(response("/a" + std::to_string(count - 1) + ".mp3", "audio/mpeg", mp3), false));
}

} // namespace
