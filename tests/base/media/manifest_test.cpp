#include "media/dash_manifest.h"
#include "media/hls_playlist.h"

#include <gtest/gtest.h>

namespace {

TEST(HlsPlaylist, MasterWithVariantsRenditionsAndRelativeAddresses)
{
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
    EXPECT_EQ(p->variants[1].uri, "https://cdn.example.test/sd.m3u8");
    ASSERT_EQ(p->renditions.size(), 1u);
    EXPECT_EQ(p->renditions[0].uri, "https://media.example.test/live/audio/en.m3u8");
    EXPECT_TRUE(p->renditions[0].isDefault);
    EXPECT_FALSE(p->drm);
}

TEST(HlsPlaylist, MediaPlaylistSegmentsMapKeysAndDuration)
{
    const auto p = media::parseHls("\xEF\xBB\xBF#EXTM3U\n#EXT-X-TARGETDURATION:4\n"
                                   "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k1\",IV=0x1\n"
                                   "#EXT-X-MAP:URI=\"init.mp4\"\n"
                                   "#EXTINF:4.0,\nseg0.m4s\n#EXTINF:3.5,title\nseg1.m4s\n#EXT-X-ENDLIST\n",
                                   "https://h.test/v/index.m3u8");
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->master);
    EXPECT_EQ(p->segments, (std::vector<std::string>{"https://h.test/v/seg0.m4s", "https://h.test/v/seg1.m4s"}));
    EXPECT_EQ(p->map, "https://h.test/v/init.mp4");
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
    const std::string text =
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXTINF:2,\ns0.ts\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x000102030405060708090a0b0c0d0e0f\n"
        "#EXTINF:2,\n#EXT-X-BYTERANGE:1000@720\nall.mp4\n#EXTINF:2,\n#EXT-X-BYTERANGE:500\nall.mp4\n"
        "#EXT-X-KEY:METHOD=NONE\n#EXTINF:2,\ns3.ts\n#EXT-X-BYTERANGE:x@1\n#EXTINF:2,\ns4.ts\n";
    const auto p = media::parseHls(text, "https://h.test/v/index.m3u8");
    ASSERT_TRUE(p);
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
    EXPECT_EQ(p->keys.at(0).iv, "0x000102030405060708090a0b0c0d0e0f");
}

TEST(HlsPlaylist, DrmKeysAndWhatIsNoPlaylist)
{
    for (const char *key :
         {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"",
          "#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,KEYFORMAT=\"urn:uuid:edef8ba9-79d6-4ace-a3c8-27dcd51d21ed\"",
          "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,KEYFORMAT=\"com.microsoft.playready\""}) {
        const auto p = media::parseHls(std::string("#EXTM3U\n") + key + "\n#EXTINF:4,\na.ts\n", "https://h/x.m3u8");
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->drm) << key;
    }
    EXPECT_FALSE(media::parseHls("<html>", "https://h/"));
    EXPECT_FALSE(media::parseHls("", "https://h/"));
}

TEST(DashManifest, TemplateWithNumberTimelineAndBaseUrls)
{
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
    EXPECT_EQ(video.segments, (std::vector<std::string>{"https://h.test/show/media/v-720-001.m4s",
                                                        "https://h.test/show/media/v-720-002.m4s",
                                                        "https://h.test/show/media/v-720-003.m4s"}));
    EXPECT_EQ(video.width, 1280);
    const media::DashRepresentation &audio = m->adaptations[1].representations.at(0);
    EXPECT_EQ(audio.initialization, "https://audio.example.test/init.m4a");
    EXPECT_EQ(audio.segments, (std::vector<std::string>{
                                  "https://audio.example.test/0.m4a", "https://audio.example.test/96000.m4a",
                                  "https://audio.example.test/192000.m4a", "https://audio.example.test/288000.m4a"}));
    EXPECT_FALSE(m->drm);
}

TEST(DashManifest, SegmentListWithMediaRangesAndProtection)
{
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
    EXPECT_EQ(r.segments, (std::vector<std::string>{"https://h.test/a/file.mp4", "https://h.test/a/file.mp4"}));
    EXPECT_EQ(r.mediaRanges, (std::vector<std::string>{"1000-4999", "5000-8999"}));
}

// A live manifest lists the segments of its timeline so far, and says how
// soon it is to be asked again.
TEST(DashManifest, LiveManifestListsItsTimelineAndItsUpdatePeriod)
{
    const std::string mpd =
        R"(<MPD type="dynamic" minimumUpdatePeriod="PT2.5S" availabilityStartTime="2026-01-01T00:00:00Z">
<Period start="PT0S"><AdaptationSet contentType="video"><Representation id="v" bandwidth="1">
<SegmentTemplate timescale="10" media="$RepresentationID$-$Time$.m4s"><SegmentTimeline><S t="100" d="20" r="1"/></SegmentTimeline>
</SegmentTemplate></Representation></AdaptationSet></Period></MPD>)";
    const auto m = media::parseDash(mpd, "https://h.test/live.mpd");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->dynamic);
    EXPECT_DOUBLE_EQ(m->updatePeriod, 2.5);
    EXPECT_DOUBLE_EQ(m->duration, 0);
    EXPECT_EQ(m->adaptations.at(0).representations.at(0).segments,
              (std::vector<std::string>{"https://h.test/v-100.m4s", "https://h.test/v-120.m4s"}));
}

TEST(DashManifest, ExpansionIsBoundedAndOtherXmlIsNoManifest)
{
    const std::string huge = R"(<MPD mediaPresentationDuration="PT9999H"><Period><AdaptationSet>
<SegmentTemplate media="$Number$.m4s" duration="1" timescale="1000"/><Representation id="x"/></AdaptationSet></Period></MPD>)";
    const auto m = media::parseDash(huge, "https://h/m.mpd");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->adaptations.at(0).representations.at(0).segments.size(), media::DashManifest::kMostSegments);
    EXPECT_FALSE(media::parseDash("<html><body/></html>", "https://h/"));
    EXPECT_FALSE(media::parseDash("not xml", "https://h/"));
}

TEST(DashManifest, IsoDurations)
{
    EXPECT_DOUBLE_EQ(media::isoDuration("PT1H2M3.5S"), 3723.5);
    EXPECT_DOUBLE_EQ(media::isoDuration("PT0.25S"), 0.25);
    EXPECT_DOUBLE_EQ(media::isoDuration("P1DT1S"), 86401);
    EXPECT_DOUBLE_EQ(media::isoDuration("10"), 0);
}

} // namespace
