// What saving a stream fetches, chosen from parsed manifests, and HLS's
// AES-128 with real OpenSSL-made blocks.
#include "streams/aes128.h"
#include "streams/stream_plan.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace {

// Two audio renditions share group "a", and only "de" is marked DEFAULT. Of the three variants,
// low (800000) and high (3000000) name that group, while mid (1500000) names none. The cases below
// rely on high having the largest bandwidth and on mid having no audio.
const std::string kMaster = "#EXTM3U\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"audio/en.m3u8\"\n"
                            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"de\",DEFAULT=YES,URI=\"audio/de.m3u8\"\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"a\"\nlow.m3u8\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=3000000,AUDIO=\"a\"\nhigh.m3u8\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=1500000\nmid.m3u8\n";

TEST(StreamPlan, TheBrowsersVariantElseTheBestAndItsAudio)
{
    const auto master = media::parseHls(kMaster, "https://h.test/v/master.m3u8");
    ASSERT_TRUE(master);
    struct Case {
        // An empty preferred means no wish; an empty audio means no rendition is expected.
        std::string preferred, chosen, audio;
    } cases[] = {
        {"", "https://h.test/v/high.m3u8", "https://h.test/v/audio/de.m3u8"},
        {"https://h.test/v/low.m3u8", "https://h.test/v/low.m3u8", "https://h.test/v/audio/de.m3u8"},
        {"https://h.test/v/mid.m3u8", "https://h.test/v/mid.m3u8", ""},
        {"https://elsewhere.test/x.m3u8", "https://h.test/v/high.m3u8", "https://h.test/v/audio/de.m3u8"},
    };
    // Empty preference gives high, the largest bandwidth. Preferring low gives low with de, the
    // DEFAULT rendition, over en, which is listed first. Mid names no AUDIO group, so it gets no
    // audio. A URL on another host matches no variant and falls back to high.
    for (const Case &c : cases) {
        const media::HlsVariant *v = streams::chooseVariant(*master, c.preferred);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->uri, c.chosen) << c.preferred;
        const media::HlsRendition *audio = streams::chooseAudio(*master, *v);
        // chooseAudio may return null; mapping that to "" lets the no-audio case compare as a
        // string.
        EXPECT_EQ(audio ? audio->uri : "", c.audio) << c.preferred;
    }
}

TEST(StreamPlan, TracksKeepOrderRangesAndKeys)
{
    // MEDIA-SEQUENCE 4 numbers a.m4s as 4 and b.m4s as 5. The map adds an init piece ahead of
    // both, so there are three pieces.
    const auto p = media::parseHls("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:4\n#EXT-X-MAP:URI=\"init.mp4\"\n"
                                   "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:2,\na.m4s\n#EXTINF:2,\nb.m4s\n",
                                   "https://h.test/p/index.m3u8");
    ASSERT_TRUE(p);
    const streams::Track track = streams::hlsTrack(*p, "video");
    ASSERT_EQ(track.pieces.size(), 3u);
    EXPECT_EQ(track.pieces[0].url, "https://h.test/p/init.mp4");
    // The map line comes before the key tag, so the init piece carries key -1, while each later
    // segment carries index 0, the first key listed.
    EXPECT_EQ(track.pieces[0].key, -1) << "the map comes in clear";
    EXPECT_EQ(track.pieces[2].url, "https://h.test/p/b.m4s");
    EXPECT_EQ(track.pieces[2].key, 0);
    // 4 + 1: b.m4s is the second media segment.
    EXPECT_EQ(track.pieces[2].sequence, 5u);

    // Representation "hi" (bandwidth 900) should win over "lo" (100). The audio set is known only
    // by its mimeType. With the template's duration of 2 over PT4S, the audio track has two media
    // segments plus its init piece, giving three pieces.
    const auto m = media::parseDash(R"(<MPD type="static" mediaPresentationDuration="PT4S"><Period>
<AdaptationSet contentType="video"><Representation id="lo" bandwidth="100" mimeType="video/mp4"><BaseURL>lo.mp4</BaseURL>
<SegmentList><Initialization range="0-9"/><SegmentURL mediaRange="10-99"/></SegmentList></Representation>
<Representation id="hi" bandwidth="900" mimeType="video/mp4"><BaseURL>hi.mp4</BaseURL>
<SegmentList><Initialization range="0-19"/><SegmentURL mediaRange="20-199"/><SegmentURL mediaRange="200-299"/></SegmentList></Representation></AdaptationSet>
<AdaptationSet mimeType="audio/mp4"><Representation id="a" bandwidth="64"><SegmentTemplate initialization="a-init.mp4" media="a-$Number$.m4s" duration="2" startNumber="1"/></Representation></AdaptationSet>
</Period></MPD>)",
                                    "https://h.test/d/m.mpd");
    ASSERT_TRUE(m);
    const std::vector<streams::Track> tracks = streams::dashTracks(*m);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].role, "video");
    ASSERT_EQ(tracks[0].pieces.size(), 3u);
    // All pieces of hi point to the one file hi.mp4 and differ only by byte range: 0-19 for init,
    // then 20-199 and 200-299.
    EXPECT_EQ(tracks[0].pieces[0].url, "https://h.test/d/hi.mp4");
    EXPECT_EQ(tracks[0].pieces[0].range, "0-19");
    EXPECT_EQ(tracks[0].pieces[2].range, "200-299");
    EXPECT_EQ(tracks[1].role, "audio");
    EXPECT_EQ(tracks[1].pieces.front().url, "https://h.test/d/a-init.mp4");
    EXPECT_EQ(tracks[1].pieces.size(), 3u);
}

// AES-128-CBC with OpenSSL's default PKCS#7 padding. The buffer gets 16 spare bytes for the
// padding block and is then cut to what was written. For example, 1316 plain bytes become 1328.
std::string encrypt(const std::string &plain, const streams::Block &key, const streams::Block &iv)
{
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
    std::string out(plain.size() + 16, '\0');
    int n = 0, last = 0;
    EVP_EncryptUpdate(c, reinterpret_cast<unsigned char *>(out.data()), &n,
                      reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(c, reinterpret_cast<unsigned char *>(out.data()) + n, &last);
    EVP_CIPHER_CTX_free(c);
    out.resize(static_cast<std::size_t>(n) + static_cast<std::size_t>(last));
    return out;
}

TEST(Aes128, IvsAndSegmentsAsHlsWritesThem)
{
    // With no IV written, the IV is the sequence number in big-endian form at the end of 16 bytes:
    // 0x0102 puts 0x01 in byte 14, 0x02 in byte 15 and zero before them.
    const auto fromSequence = streams::hlsIv("", 0x0102);
    ASSERT_TRUE(fromSequence);
    EXPECT_EQ((*fromSequence)[15], 0x02);
    EXPECT_EQ((*fromSequence)[14], 0x01);
    EXPECT_EQ((*fromSequence)[0], 0x00);
    // A written IV with a 0x prefix and mixed-case hex is read as it stands: byte 10 is 0x0A.
    const auto written = streams::hlsIv("0x000102030405060708090A0b0c0d0e0f", 7);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)[10], 0x0A);
    // The rejected strings are too short, lacking the prefix with 34 digits, and containing the
    // non-hex digit g.
    for (const char *bad : {"0x00", "000102030405060708090a0b0c0d0e0f00", "0x000102030405060708090a0b0c0d0e0g"})
        EXPECT_FALSE(streams::hlsIv(bad, 0)) << bad;

    const streams::Block key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // 188 * 7 = 1316 bytes, which is not a multiple of 16, so the padding is exercised.
    const std::string segment(188 * 7, 'G');
    const std::string sealed = encrypt(segment, key, *fromSequence);
    EXPECT_EQ(streams::decryptAes128(sealed, key, *fromSequence), segment);
    streams::Block wrong = key;
    wrong[0] ^= 1;
    EXPECT_NE(streams::decryptAes128(sealed, wrong, *fromSequence), segment) << "a wrong key never passes as right";
    // 17 bytes is not a whole number of 16-byte blocks.
    EXPECT_FALSE(streams::decryptAes128(sealed.substr(0, 17), key, *fromSequence)) << "no whole blocks";
    EXPECT_FALSE(streams::decryptAes128("", key, *fromSequence));
}

} // namespace
