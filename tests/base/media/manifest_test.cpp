/*
 * Tests that check how media::parseHls reads HLS playlist text and how media::parseDash reads DASH
 * MPD text, with every relative address resolved against the address the text came from. Each test
 * passes literal text and that base address, then checks the parsed fields. The DASH tests expand
 * a representation into segments with media::dashSegments. Its optional count limit and the global
 * media::dashSegmentsMade counter show when segments are actually produced. Other tests pin the
 * caps DashManifest puts on representations, segments and timeline entries, the address pattern
 * dashSegmentPattern derives from a template, and the ISO 8601 durations isoDuration reads.
 */
#include "media/dash_manifest.h"
#include "media/hls_playlist.h"

#include <gtest/gtest.h>

namespace {

// Collects the address of each segment dashSegments yields for r, in order, and drops the byte
// ranges, so tests can compare against a plain list of strings.
std::vector<std::string> addresses(const media::DashRepresentation &r)
{
    std::vector<std::string> out;
    for (const media::DashSegment &s : media::dashSegments(r))
        out.push_back(s.address);
    return out;
}

TEST(HlsPlaylist, MasterWithVariantsRenditionsAndRelativeAddresses)
{
    // The master names a relative variant with a query, an absolute variant on another host and an
    // audio rendition. The last two lines end in CRLF, so both kinds of line end must be accepted.
    const auto p = media::parseHls("#EXTM3U\n"
                                   "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\","
                                   "DEFAULT=YES,URI=\"audio/en.m3u8\"\n"
                                   "#EXT-X-STREAM-INF:BANDWIDTH=1280000,RESOLUTION=1280x720,"
                                   "CODECS=\"avc1.64001f,mp4a.40.2\",AUDIO=\"aud\"\n"
                                   "hd/index.m3u8?token=1\n"
                                   "#EXT-X-STREAM-INF:BANDWIDTH=400000\r\n"
                                   "https://cdn.example.test/sd.m3u8\r\n",
                                   "https://media.example.test/live/master.m3u8");
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->master);
    ASSERT_EQ(p->variants.size(), 2u);
    EXPECT_EQ(p->variants[0].uri, "https://media.example.test/live/hd/index.m3u8?token=1");
    EXPECT_EQ(p->variants[0].bandwidth, 1280000u);
    EXPECT_EQ(p->variants[0].codecs, "avc1.64001f,mp4a.40.2");
    EXPECT_EQ(p->variants[0].audioGroup, "aud");
    // An absolute address is kept as given and is not moved under the base host.
    EXPECT_EQ(p->variants[1].uri, "https://cdn.example.test/sd.m3u8");
    ASSERT_EQ(p->renditions.size(), 1u);
    EXPECT_EQ(p->renditions[0].uri, "https://media.example.test/live/audio/en.m3u8");
    EXPECT_TRUE(p->renditions[0].isDefault);
    EXPECT_FALSE(p->drm);
}

TEST(HlsPlaylist, MediaPlaylistSegmentsMapKeysAndDuration)
{
    // A UTF-8 byte-order mark before #EXTM3U must not stop the text being recognised as a
    // playlist.
    const auto p = media::parseHls("\xEF\xBB\xBF#EXTM3U\n#EXT-X-TARGETDURATION:4\n"
                                   "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k1\",IV=0x1\n"
                                   "#EXT-X-MAP:URI=\"init.mp4\"\n"
                                   "#EXTINF:4.0,\nseg0.m4s\n#EXTINF:3.5,title\nseg1.m4s\n#EXT-X-ENDLIST\n",
                                   "https://h.test/v/index.m3u8");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->master);
    EXPECT_EQ(p->segments, (std::vector<std::string>{"https://h.test/v/seg0.m4s", "https://h.test/v/seg1.m4s"}));
    EXPECT_EQ(p->map, "https://h.test/v/init.mp4");
    // The duration is the sum of the EXTINF lengths, 4.0 + 3.5 = 7.5, and the title after the
    // comma plays no part.
    EXPECT_DOUBLE_EQ(p->duration, 7.5);
    EXPECT_DOUBLE_EQ(p->targetDuration, 4.0);
    EXPECT_TRUE(p->ended);
    ASSERT_EQ(p->keys.size(), 1u);
    EXPECT_EQ(p->keys[0].uri, "https://h.test/keys/k1");
    EXPECT_FALSE(p->drm) << "AES-128 with its key at hand is no DRM";
}

// What saving needs of each segment: its sequence number (the IV of an
// AES-128 key without its own), the key in force, and its byte range.
TEST(HlsPlaylist, SegmentsKnowTheirSequenceKeyAndRange)
{
    // The playlist has five segments: s0 before any key, two byte ranges of all.mp4 under the
    // AES-128 key, then s3 and s4 after METHOD=NONE. A byte range that is no number stands before
    // s4.
    const std::string text =
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXTINF:2,\ns0.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x000102030405060708090a0b0c0d0e0f\n"
        "#EXTINF:2,\n#EXT-X-BYTERANGE:1000@720\nall.mp4\n#EXTINF:2,\n#EXT-X-BYTERANGE:500\nall.mp4\n"
        "#EXT-X-KEY:METHOD=NONE\n#EXTINF:2,\ns3.ts\n#EXT-X-BYTERANGE:x@1\n#EXTINF:2,\ns4.ts\n";
    const auto p = media::parseHls(text, "https://h.test/v/index.m3u8");
    ASSERT_TRUE(p);
    // A BYTERANGE of length@offset becomes an inclusive first-last range, so 720@0 gives 0-719.
    EXPECT_EQ(p->mapByteRange, "0-719");
    ASSERT_EQ(p->segmentInfo.size(), 5u);
    struct Expected {
        std::uint64_t sequence;
        int key;
        const char *range;
    } expected[] = {{7, -1, ""}, {8, 0, "720-1719"}, {9, 0, "1720-2219"}, {10, -1, ""}, {11, -1, ""}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p->segmentInfo[i].sequence, expected[i].sequence) << i;
        EXPECT_EQ(p->segmentInfo[i].key, expected[i].key) << i;
        EXPECT_EQ(p->segmentInfo[i].byteRange, expected[i].range) << i;
    }
    EXPECT_EQ(p->keys.at(0).uri, "https://h.test/v/k.bin");
    // The IV is kept as the text written in the playlist, with its 0x prefix.
    EXPECT_EQ(p->keys.at(0).iv, "0x000102030405060708090a0b0c0d0e0f");
}

// A segment's length is the last EXTINF before its address; one without
// counts the target duration, and the length says it is estimated.
TEST(HlsPlaylist, SegmentLengthsAsTheRfcSays)
{
    // Each case is a body placed between #EXTM3U and #EXT-X-ENDLIST. In the third case a.ts and
    // c.ts have no EXTINF and take the target 6, so 6 + 4 + 6 = 16. In the fourth case the target
    // comes after both segments but still fills b.ts's length, 4 + 5 = 9, so the target is applied
    // once the whole text is read. An unreadable EXTINF such as abc counts as missing.
    struct Case {
        const char *what;
        const char *playlist;
        double duration;
        bool estimated;
    } cases[] = {
        {"one each", "#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n#EXTINF:3.5,\nb.ts\n", 7.5, false},
        {"two before one address: the last", "#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n#EXTINF:2,\na.ts\n", 2, false},
        {"none: the target duration", "#EXT-X-TARGETDURATION:6\na.ts\n#EXTINF:4,\nb.ts\nc.ts\n", 16, true},
        {"the target after the segments", "#EXTINF:4,\na.ts\nb.ts\n#EXT-X-TARGETDURATION:5\n", 9, true},
        {"a length that is no number", "#EXT-X-TARGETDURATION:4\n#EXTINF:abc,\na.ts\n", 4, true},
    };
    for (const Case &c : cases) {
        const auto p = media::parseHls(std::string("#EXTM3U\n") + c.playlist + "#EXT-X-ENDLIST\n", "https://h/x.m3u8");
        ASSERT_TRUE(p) << c.what;
        EXPECT_DOUBLE_EQ(p->duration, c.duration) << c.what;
        EXPECT_EQ(p->durationEstimated, c.estimated) << c.what;
    }
}

TEST(HlsPlaylist, DrmKeysAndWhatIsNoPlaylist)
{
    // Each of these protected key forms sets drm, both as an EXT-X-KEY and as a session key stated
    // for the whole playlist.
    for (const char *key :
         {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"",
          "#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"",
          "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.microsoft.playready\""}) {
        const auto p = media::parseHls(std::string("#EXTM3U\n") + key + "\n#EXTINF:4,\na.ts\n", "https://h/x.m3u8");
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->drm) << key;
    }
    // Text that does not start as a playlist, and empty text, give no result at all rather than an
    // empty playlist.
    EXPECT_FALSE(media::parseHls("<html>", "https://h/"));
    EXPECT_FALSE(media::parseHls("", "https://h/"));
}

TEST(DashManifest, TemplateWithNumberTimelineAndBaseUrls)
{
    // The video set's template is inherited by its representation, which uses numbered segments.
    // The audio representation has its own absolute BaseURL and a timeline. The MPD-level BaseURL
    // media/ applies only where no nearer base overrides it.
    const std::string mpd = R"(<?xml version="1.0"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" type="static" mediaPresentationDuration="PT10S">
  <BaseURL>media/</BaseURL>
  <Period>
    <AdaptationSet contentType="video" mimeType="video/mp4">
      <SegmentTemplate media="v-$RepresentationID$-$Number%03d$.m4s" initialization="v-$RepresentationID$-init.mp4"
                       startNumber="1" timescale="1000" duration="4000"/>
      <Representation id="720" bandwidth="2000000" width="1280" height="720" codecs="avc1.64001f"/>
    </AdaptationSet>
    <AdaptationSet contentType="audio" lang="en">
      <Representation id="a" bandwidth="128000" mimeType="audio/mp4">
        <BaseURL>https://audio.example.test/</BaseURL>
        <SegmentTemplate media="$Time$.m4a" initialization="init.m4a" timescale="48000">
          <SegmentTimeline><S t="0" d="96000" r="2"/><S d="48000"/></SegmentTimeline>
        </SegmentTemplate>
      </Representation>
    </AdaptationSet>
  </Period>
</MPD>)";
    const auto m = media::parseDash(mpd, "https://h.test/show/manifest.mpd");
    ASSERT_TRUE(m);
    EXPECT_DOUBLE_EQ(m->duration, 10);
    EXPECT_FALSE(m->dynamic);
    ASSERT_EQ(m->adaptations.size(), 2u);
    const media::DashRepresentation &video = m->adaptations[0].representations.at(0);
    EXPECT_EQ(video.initialization, "https://h.test/show/media/v-720-init.mp4");
    EXPECT_EQ(addresses(video), (std::vector<std::string>{"https://h.test/show/media/v-720-001.m4s",
                                                          "https://h.test/show/media/v-720-002.m4s",
                                                          "https://h.test/show/media/v-720-003.m4s"}));
    EXPECT_EQ(video.width, 1280);
    const media::DashRepresentation &audio = m->adaptations[1].representations.at(0);
    EXPECT_EQ(audio.initialization, "https://audio.example.test/init.m4a");
    // The first S starts at 0 and repeats r=2 more times, giving 0, 96000 and 192000. The next S
    // has no t, so it starts where the last one ended: 192000 + 96000 = 288000. $Time$ takes raw
    // values in the 48000 timescale, not seconds.
    EXPECT_EQ(addresses(audio), (std::vector<std::string>{
                                    "https://audio.example.test/0.m4a", "https://audio.example.test/96000.m4a",
                                    "https://audio.example.test/192000.m4a", "https://audio.example.test/288000.m4a"}));
    EXPECT_FALSE(m->drm);
}

TEST(DashManifest, SegmentListWithMediaRangesAndProtection)
{
    // The ContentProtection scheme is written in upper case and sits on the AdaptationSet rather
    // than the representation, yet it still sets drm.
    const std::string mpd = R"(<MPD type="static" mediaPresentationDuration="PT1M">
<Period><AdaptationSet mimeType="video/mp4">
<ContentProtection schemeIdUri="urn:uuid:EDEF8BA9-79D6-4ACE-A3C8-27DCD51D21ED"/>
<Representation id="1" bandwidth="1"><BaseURL>file.mp4</BaseURL>
<SegmentList><Initialization range="0-999"/><SegmentURL mediaRange="1000-4999"/><SegmentURL mediaRange="5000-8999"/></SegmentList>
</Representation></AdaptationSet></Period></MPD>)";
    const auto m = media::parseDash(mpd, "https://h.test/a/b.mpd");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->drm);
    const media::DashRepresentation &r = m->adaptations.at(0).representations.at(0);
    EXPECT_EQ(r.initialization, "https://h.test/a/file.mp4");
    EXPECT_EQ(r.initializationRange, "0-999");
    EXPECT_EQ(media::dashSegments(r), (std::vector<media::DashSegment>{{"https://h.test/a/file.mp4", "1000-4999"},
                                                                       {"https://h.test/a/file.mp4", "5000-8999"}}));
}

// A live manifest lists the segments of its timeline so far, and says how
// soon it is to be asked again.
TEST(DashManifest, LiveManifestListsItsTimelineAndItsUpdatePeriod)
{
    // With timescale 10, the entry t=100, d=20, r=1 gives two segments at 100 and 120, and $Time$
    // takes those raw values.
    const std::string mpd =
        R"(<MPD type="dynamic" minimumUpdatePeriod="PT2.5S" availabilityStartTime="2026-01-01T00:00:00Z">
<Period start="PT0S"><AdaptationSet contentType="video"><Representation id="v" bandwidth="1">
<SegmentTemplate timescale="10" media="$RepresentationID$-$Time$.m4s"><SegmentTimeline><S t="100" d="20" r="1"/></SegmentTimeline>
</SegmentTemplate></Representation></AdaptationSet></Period></MPD>)";
    const auto m = media::parseDash(mpd, "https://h.test/live.mpd");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->dynamic);
    EXPECT_DOUBLE_EQ(m->updatePeriod, 2.5);
    // A dynamic MPD without mediaPresentationDuration reports a duration of 0, not the length of
    // its timeline.
    EXPECT_DOUBLE_EQ(m->duration, 0);
    EXPECT_EQ(addresses(m->adaptations.at(0).representations.at(0)),
              (std::vector<std::string>{"https://h.test/v-100.m4s", "https://h.test/v-120.m4s"}));
}

TEST(DashManifest, ExpansionIsBoundedAndOtherXmlIsNoManifest)
{
    // PT9999H of 1 ms segments would be 9999 × 3600 / 0.001 = 35,996,400,000 segments, so
    // expansion must stop at kMostSegments. The representation has no bandwidth and no BaseURL and
    // is still kept.
    const std::string huge = R"(<MPD mediaPresentationDuration="PT9999H"><Period><AdaptationSet>
<SegmentTemplate media="$Number$.m4s" duration="1" timescale="1000"/><Representation id="x"/></AdaptationSet></Period></MPD>)";
    const auto m = media::parseDash(huge, "https://h/m.mpd");
    ASSERT_TRUE(m);
    EXPECT_EQ(media::dashSegments(m->adaptations.at(0).representations.at(0)).size(),
              media::DashManifest::kMostSegments);
    // XML whose root is not MPD, and text that is not XML, give no manifest.
    EXPECT_FALSE(media::parseDash("<html><body/></html>", "https://h/"));
    EXPECT_FALSE(media::parseDash("not xml", "https://h/"));
}

// A page's manifest of many bare representations, each of 100,000 segments:
// reading it makes no segment, and what it may hold is bounded.
TEST(DashManifest, ReadingAManifestBombMakesNoSegment)
{
    // Every representation inherits the set's template of 1 ms segments over 9999 hours, and there
    // are 40 more representations than a set may keep.
    std::string mpd = R"(<MPD mediaPresentationDuration="PT9999H"><Period><AdaptationSet mimeType="video/mp4">
<SegmentTemplate media="$RepresentationID$/$Number$.m4s" duration="1" timescale="1000"/>)";
    for (std::size_t i = 0; i < media::DashManifest::kMostRepresentations + 40; ++i)
        mpd += "<Representation id=\"r" + std::to_string(i) + "\" bandwidth=\"" + std::to_string(i) + "\"/>";
    mpd += "</AdaptationSet></Period></MPD>";
    // dashSegmentsMade is a global count, so the test compares it before and after rather than
    // expecting a fixed value. Parsing alone must leave it unchanged.
    const std::uint64_t before = media::dashSegmentsMade();
    const auto m = media::parseDash(mpd, "https://h.test/m.mpd");
    ASSERT_TRUE(m);
    EXPECT_EQ(media::dashSegmentsMade(), before);
    EXPECT_EQ(m->adaptations.at(0).representations.size(), media::DashManifest::kMostRepresentations);
    // The last one kept is r511, so the first kMostRepresentations in document order are kept and
    // the rest are dropped.
    const media::DashRepresentation &last = m->adaptations.at(0).representations.back();
    // The second argument caps how many segments are made; here it is 2, and the count rises by
    // exactly those 2.
    EXPECT_EQ(media::dashSegments(last, 2),
              (std::vector<media::DashSegment>{{"https://h.test/r511/1.m4s", ""}, {"https://h.test/r511/2.m4s", ""}}));
    EXPECT_EQ(media::dashSegmentsMade(), before + 2);
    // The pattern splits the resolved template around $Number$. The prefix keeps the
    // representation id, so a segment of r510 does not match r511's pattern.
    const media::DashSegmentPattern pattern = media::dashSegmentPattern(last);
    EXPECT_EQ(pattern.prefix, "https://h.test/r511/");
    EXPECT_EQ(pattern.suffix, ".m4s");
    EXPECT_TRUE(pattern.matches("https://h.test/r511/77.m4s"));
    EXPECT_FALSE(pattern.matches("https://h.test/r510/77.m4s"));
}

// Timeline entries count against the whole manifest, not each
// representation: two sets of 60,000 keep 100,000 between them.
TEST(DashManifest, TimelineEntriesAreBoundedPerManifest)
{
    // Two adaptation sets each hold the same timeline of 60,000 one-unit entries. The first set
    // read keeps all 60,000, and the second gets only what is left of the shared
    // kMostTimelineEntries budget.
    std::string timeline = "<SegmentTimeline>";
    for (int i = 0; i < 60'000; ++i)
        timeline += "<S d=\"1\"/>";
    timeline += "</SegmentTimeline>";
    std::string mpd = "<MPD><Period>";
    for (const char *id : {"a", "b"})
        mpd += std::string("<AdaptationSet><SegmentTemplate media=\"$Time$.m4s\">") + timeline
               + "</SegmentTemplate><Representation id=\"" + id + "\"/></AdaptationSet>";
    mpd += "</Period></MPD>";
    const auto m = media::parseDash(mpd, "https://h.test/m.mpd");
    ASSERT_TRUE(m);
    EXPECT_EQ(media::dashSegments(m->adaptations.at(0).representations.at(0)).size(), 60'000u);
    EXPECT_EQ(media::dashSegments(m->adaptations.at(1).representations.at(0)).size(),
              media::DashManifest::kMostTimelineEntries - 60'000);
}

// A template under a base of another scheme has no pattern: the tracker
// knows no web address by it.
TEST(DashManifest, OnlyAWebTemplateHasAPattern)
{
    // One case gives the template a file: base, and the other gives it a media address that is
    // itself a data: address. In both the parse succeeds but the pattern's prefix is empty.
    for (const char *representation :
         {R"(<BaseURL>file:///home/u/</BaseURL><SegmentTemplate media="$Number$.ts" duration="1"/>)",
          R"(<SegmentTemplate media="data:video/mp2t,$Number$" duration="1"/>)"}) {
        const std::string mpd = std::string(R"(<MPD mediaPresentationDuration="PT2S"><Period><AdaptationSet>)")
                                + "<Representation id=\"v\">" + representation
                                + "</Representation></AdaptationSet></Period></MPD>";
        const auto m = media::parseDash(mpd, "https://h.test/m.mpd");
        ASSERT_TRUE(m) << representation;
        EXPECT_TRUE(media::dashSegmentPattern(m->adaptations.at(0).representations.at(0)).prefix.empty())
            << representation;
    }
}

TEST(DashManifest, IsoDurations)
{
    // PT1H2M3.5S is 3600 + 120 + 3.5 = 3723.5. P1DT1S counts a day as 86400 seconds, plus 1. A
    // bare number without the P designator reads as 0.
    EXPECT_DOUBLE_EQ(media::isoDuration("PT1H2M3.5S"), 3723.5);
    EXPECT_DOUBLE_EQ(media::isoDuration("PT0.25S"), 0.25);
    EXPECT_DOUBLE_EQ(media::isoDuration("P1DT1S"), 86401);
    EXPECT_DOUBLE_EQ(media::isoDuration("10"), 0);
}

} // namespace
