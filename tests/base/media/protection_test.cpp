// "Protected: cannot be saved" exactly when the saver cannot undo the
// encryption: in an HLS key line, in a DASH manifest, and in an
// initialisation section a manifest said nothing about.
#include "media/dash_manifest.h"
#include "media/hls_playlist.h"
#include "media/protection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Protection, HlsKeysTheSaverCannotUndo)
{
    // Each line is put into a media playlist with one segment and an end, so drm depends on the
    // key line alone. Only METHOD=NONE, and AES-128 with no key format or the identity format,
    // leave drm false. AES-128 under another key format, any sample method, AES-256, a session key
    // and an unknown method all set it.
    struct Case {
        const char *line;
        bool protects;
    } cases[] = {
        {"#EXT-X-KEY:METHOD=NONE", false},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"", false},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",KEYFORMAT=\"identity\"", false},
        // Sample encryption under the plain format: the key is at hand, but
        // the saver opens whole segments only.
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k.bin\"", true},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k.bin\",KEYFORMAT=\"identity\"", true},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES-CTR,URI=\"k.bin\",KEYFORMAT=\"identity\"", true},
        {"#EXT-X-KEY:METHOD=AES-256,URI=\"k.bin\"", true},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"", true},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://x\",KEYFORMAT=\"com.apple.streamingkeydelivery\"", true},
        {"#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"k.bin\"", true},
        {"#EXT-X-KEY:METHOD=SOMETHING-NEW,URI=\"k.bin\"", true},
    };
    for (const Case &c : cases) {
        const auto p = media::parseHls(std::string("#EXTM3U\n") + c.line + "\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n",
                                       "https://h/x.m3u8");
        ASSERT_TRUE(p) << c.line;
        EXPECT_EQ(p->drm, c.protects) << c.line;
    }
}

TEST(Protection, AnyProtectionADashManifestDeclares)
{
    // Builds an MPD whose single AdaptationSet takes extra attributes and inner elements. The
    // representation uses SegmentBase with an indexRange, so the parse needs no segment list.
    const auto manifest = [](const std::string &adaptation, const std::string &inside) {
        return R"(<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" xmlns:cenc="urn:mpeg:cenc:2013" type="static"
 mediaPresentationDuration="PT8S"><Period><AdaptationSet mimeType="video/mp4" )"
               + adaptation + ">" + inside + R"(<Representation id="v" bandwidth="1"><BaseURL>v.mp4</BaseURL>
<SegmentBase indexRange="0-99"/></Representation></AdaptationSet></Period></MPD>)";
    };
    struct Case {
        const char *what;
        std::string mpd;
        bool protects;
    } cases[] = {
        {"in the clear", manifest("", ""), false},
        {"the common scheme",
         manifest("", R"(<ContentProtection schemeIdUri="urn:mpeg:dash:mp4protection:2011" value="cenc"/>)"), true},
        {"ClearKey",
         manifest("", R"(<ContentProtection schemeIdUri="urn:uuid:e2719d58-a985-b3c9-781a-b030af78d30e"/>)"), true},
        {"the W3C common system",
         manifest("", R"(<ContentProtection schemeIdUri="urn:uuid:1077efec-c0b2-4d02-ace3-3c1e52e2fb4b"/>)"), true},
        {"DASH segment encryption", manifest("", R"(<ContentProtection schemeIdUri="urn:mpeg:dash:sea:2012"/>)"), true},
        {"a system nobody here knows",
         manifest("", R"(<ContentProtection schemeIdUri="urn:uuid:00000000-1111-2222-3333-444444444444"/>)"), true},
        {"a key id alone", manifest(R"(cenc:default_KID="10000000-1000-1000-1000-100000000001")", ""), true},
    };
    // Any ContentProtection element sets drm, whether its scheme is known or not. A
    // cenc:default_KID attribute alone on the AdaptationSet sets it too.
    for (const Case &c : cases) {
        const auto m = media::parseDash(c.mpd, "https://h.test/a.mpd");
        ASSERT_TRUE(m) << c.what;
        EXPECT_EQ(m->drm, c.protects) << c.what;
    }
}

// Boxes as an MP4 writer lays them out: size, type, payload.
using Bytes = std::vector<std::uint8_t>;

// Writes one MP4 box: a four-byte big-endian size that counts the eight header bytes, then the
// first four characters of type, then the payload. An empty payload gives a size of 8.
Bytes box(const char *type, const Bytes &payload)
{
    const auto size = static_cast<std::uint32_t>(payload.size() + 8);
    Bytes out;
    out.reserve(size);
    // Shifting by 24, 16, 8 and 0 puts the most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(type[i]));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Joins two byte strings, so nested boxes can be written as sums.
Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds an initialisation section of ftyp followed by moov. The moov holds mvhd, one trak whose
// sample description has a single entry of the given type, and any boxes passed to sit beside the
// trak.
Bytes initWith(const char *entry, const Bytes &besideTrak = {})
{
    // The stsd payload opens with four zero bytes of version and flags and a big-endian entry
    // count of 1. The single entry is 78 zero bytes.
    const Bytes stsd = box("stsd", Bytes{0, 0, 0, 0, 0, 0, 0, 1} + box(entry, Bytes(78, 0)));
    const Bytes trak = box("trak", box("tkhd", Bytes(84, 0)) + box("mdia", box("minf", box("stbl", stsd))));
    return box("ftyp", {'i', 's', 'o', '6', 0, 0, 0, 0}) + box("moov", box("mvhd", Bytes(100, 0)) + trak + besideTrak);
}

TEST(Protection, AnInitialisationSectionThatSaysItsSamplesAreEncrypted)
{
    struct Case {
        const char *what;
        Bytes init;
        bool protects;
    } cases[] = {
        {"H.264 in the clear", initWith("avc1"), false},
        {"AAC in the clear", initWith("mp4a"), false},
        {"encrypted video", initWith("encv"), true},
        {"encrypted audio", initWith("enca"), true},
        {"encrypted text", initWith("enct"), true},
        {"a protection system's box", initWith("avc1", box("pssh", Bytes(32, 0))), true},
        {"nothing", {}, false},
        {"a box longer than what came", Bytes{0, 0, 1, 0, 'm', 'o', 'o', 'v', 0, 0}, false},
        {"a box shorter than its header", Bytes{0, 0, 0, 4, 'm', 'o', 'o', 'v', 0, 0, 0, 0}, false},
    };
    // A box whose size runs past the data given, or is smaller than the eight-byte header, gives
    // false rather than a protected answer. Empty input also gives false.
    for (const Case &c : cases)
        EXPECT_EQ(media::initSectionProtected(c.init), c.protects) << c.what;

    // Boxes nested past any MP4's depth are not walked into.
    Bytes deep = box("pssh", {});
    // A pssh wrapped in 20 nested moov boxes is not found, so the walk stops before that depth.
    for (int i = 0; i < 20; ++i)
        deep = box("moov", deep);
    EXPECT_FALSE(media::initSectionProtected(deep));
}

} // namespace
