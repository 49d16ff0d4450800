/*
 * These tests check media::classify on hand-built Responses, and http::decodeContent on bodies
 * compressed here with zlib, brotli and zstd. The Classification cases set the request head, the
 * content fields, the body and the status, and compare the resulting class and sometimes its size.
 * The small builders make just enough container bytes for a body to look like a given format.
 */
#include "http/content_coding.h"
#include "media/classification.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

namespace {

using namespace std::string_literals;

// With wrapGzip the stream gets the gzip wrapper (16 + MAX_WBITS). Without it the stream gets the
// zlib wrapper, which the "deflate" coding cases use.
std::string gzip(const std::string &data, bool wrapGzip = true)
{
    // Zero-initialising leaves zalloc and zfree null, so zlib uses its default allocator.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, wrapGzip ? 16 + MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // One Z_FINISH call must fit the whole output, so the buffer is the bound plus a margin, later
    // trimmed to total_out.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string brotli(const std::string &data)
{
    std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
    // Brotli reads this as the buffer's capacity and overwrites it with the bytes written, which
    // then size the result.
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                          reinterpret_cast<const std::uint8_t *>(data.data()), &size,
                          reinterpret_cast<std::uint8_t *>(out.data()));
    out.resize(size);
    return out;
}

std::string zstd(const std::string &data)
{
    std::string out(ZSTD_compressBound(data.size()), '\0');
    // ZSTD_compress returns the compressed size, which trims the bound-sized buffer.
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
    return out;
}

const std::string kPlaylist = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n";
// An XML declaration and a comment come before the MPD root, so recognising the manifest means
// looking past them.
const std::string kMpd =
    "<?xml version=\"1.0\"?>\n<!-- made by a test -->\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
    "type=\"static\"><Period/></MPD>";

// With the default size of 24, the result is 00 00 00 18, the four type letters, and 16 zero
// bytes. The size lives only in the fourth length byte, so values above 255 cannot be expressed.
std::string box(const char *type, std::size_t size = 24)
{
    std::string b(4, '\0');
    b[3] = static_cast<char>(size);
    return b + type + std::string(size - 8, '\0');
}

std::string transportStream()
{
    // The result is four 188-byte blocks of 0xFF, each with its first byte replaced by the same
    // value.
    std::string ts(188 * 4, '\xff');
    for (int i = 0; i < 4; ++i)
        ts[188 * static_cast<std::size_t>(i)] = 0x47;
    return ts;
}

struct Case {
    const char *what;
    std::string request;
    std::string contentType, contentLength, contentRange, contentEncoding;
    std::string body;
    media::MediaClass kind;
    // The size is compared only when the case sets it.
    std::optional<std::uint64_t> size = std::nullopt;
    // The status defaults to 200, so only the not-found case sets it.
    int status = 200;
};

// Each extra field must end in CRLF, and the final CRLF closes the head. For example,
// get("/clip.mp4", kVideo) ends "Sec-Fetch-Dest: video\r\n\r\n".
std::string get(const std::string &path, const std::string &fields = "")
{
    return "GET " + path + " HTTP/1.1\r\nHost: media.example.test\r\n" + fields + "\r\n";
}

class Classification : public testing::TestWithParam<Case> {};

TEST_P(Classification, FromHeadPathBodyAndPurpose)
{
    const Case &c = GetParam();
    http::Response r;
    r.status = c.status;
    r.request = c.request;
    r.contentType = c.contentType;
    r.contentLength = c.contentLength;
    r.contentRange = c.contentRange;
    r.contentEncoding = c.contentEncoding;
    r.body = c.body;
    // The Response carries the request text, so classify can weigh the path and request fields
    // along with the reply's head and body.
    const media::Classified got = media::classify(r);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    if (c.size) {
        EXPECT_EQ(got.size, c.size) << c.what;
    }
}

using media::MediaClass;
// Some cases send this field and some do not. With it, ftyp+moov from /clip.mp4 is
// ProgressiveMedia, while the same boxes from /v/init.mp4 without it are a Segment.
const std::string kVideo = "Sec-Fetch-Dest: video\r\n";

// The cases show several rules. A body can outweigh the path and type in both directions: a
// playlist at /live/stream?id=7, or HTML under a playlist type. A declared non-media type stays
// Other whatever the first bytes look like. Generic or missing types are sniffed. A 404 is Other.
// An undecodable body falls back to the head. A range reports the total after the slash, 50000000,
// not its 1024 bytes. Names are built from the index, since the descriptions hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Media, Classification,
    testing::Values(
        Case{"playlist without .m3u8 in its address", get("/live/stream?id=7"), "text/plain", "", "", "", kPlaylist,
             MediaClass::HlsManifest},
        Case{"playlist sent with gzip", get("/a.m3u8"), "application/vnd.apple.mpegurl", "", "", "gzip",
             gzip(kPlaylist), MediaClass::HlsManifest},
        Case{"manifest sent with br", get("/m"), "application/octet-stream", "", "", "br", brotli(kMpd),
             MediaClass::DashManifest},
        Case{"manifest sent with zstd", get("/x.mpd"), "application/dash+xml", "", "", "zstd", zstd(kMpd),
             MediaClass::DashManifest},
        Case{"manifest sent with deflate", get("/x.mpd"), "application/dash+xml", "", "", "deflate", gzip(kMpd, false),
             MediaClass::DashManifest},
        Case{"a playlist's type on an HTML page", get("/a.m3u8"), "application/vnd.apple.mpegurl", "", "", "",
             "<!doctype html><p>login</p>", MediaClass::Other},
        Case{"transport stream Debian calls a translation file", get("/seg-1.ts"), "text/vnd.trolltech.linguist", "",
             "", "", transportStream(), MediaClass::Segment},
        Case{"MP4 for a <video>", get("/clip.mp4", kVideo), "video/mp4", "5000", "", "", box("ftyp") + box("moov"),
             MediaClass::ProgressiveMedia, 5000},
        Case{"a range of a large MP4", get("/clip.mp4"), "video/mp4", "1024", "bytes 0-1023/50000000", "",
             box("ftyp") + box("moov"), MediaClass::ProgressiveMedia, 50000000},
        Case{"an init segment a script fetched", get("/v/init.mp4"), "video/mp4", "700", "", "",
             box("ftyp") + box("moov"), MediaClass::Segment},
        Case{"a fragment", get("/v/seg-3.m4s"), "video/iso.segment", "", "", "", box("moof") + box("mdat"),
             MediaClass::Segment},
        Case{"a styp segment even for a media element", get("/v/3.mp4", kVideo), "video/mp4", "", "", "",
             box("styp") + box("moof"), MediaClass::Segment},
        Case{"WebM for a <video>", get("/v.webm", kVideo), "video/webm", "", "", "", "\x1A\x45\xDF\xA3 rest",
             MediaClass::ProgressiveMedia},
        Case{"a WebM cluster", get("/v/c2"), "video/webm", "", "", "", "\x1F\x43\xB6\x75 rest", MediaClass::Segment},
        Case{"MP3 with ID3", get("/song.mp3"), "audio/mpeg", "", "", "", "ID3\x04\x00 tags"s,
             MediaClass::ProgressiveMedia},
        Case{"ADTS audio of a playlist", get("/a/seg1.aac"), "audio/aac", "", "", "", "\xFF\xF1\x50\x80",
             MediaClass::Segment},
        Case{"no body: type and extension", get("/clip.mp4", kVideo), "video/mp4", "", "", "", "",
             MediaClass::ProgressiveMedia},
        Case{"a body that fails to decode: the head alone", get("/a.m3u8"), "application/vnd.apple.mpegurl", "", "",
             "gzip", "not gzip at all", MediaClass::HlsManifest},
        Case{"not found", get("/a.m3u8"), "text/html", "", "", "", kPlaylist, MediaClass::Other, std::nullopt, 404},
        Case{"a page", get("/watch"), "text/html", "", "", "", "<html>", MediaClass::Other},
        // Declared as what they are, whatever their first bytes look like.
        Case{"a page that starts like an MP3 frame", get("/index.html"), "text/html", "", "", "",
             "\xFF\xFB\x90\x00<html>"s, MediaClass::Other},
        Case{"a script that starts like ADTS", get("/swfobject.js"), "application/javascript", "", "", "",
             "\xFF\xF1\x50\x80var swfobject", MediaClass::Other},
        Case{"a style sheet that starts like MPEG audio", get("/s.css"), "text/css", "", "", "",
             "\xFF\xE3\x18\xC4 body{}", MediaClass::Other},
        Case{"text that starts like ID3", get("/readme"), "text/plain", "", "", "", "ID3 tags explained",
             MediaClass::Other},
        Case{"JSON", get("/api/clip.mp3"), "application/json", "", "", "", "\xFF\xFB{}", MediaClass::Other},
        Case{"a font", get("/f.woff2"), "font/woff2", "", "", "", "\xFF\xF1\x50\x80", MediaClass::Other},
        Case{"an image", get("/i.mp4"), "image/webp", "", "", "", box("ftyp") + box("moov"), MediaClass::Other},
        // A missing or generic type is sniffed, as browsers do.
        Case{"MP3 sent as bytes", get("/song"), "application/octet-stream", "", "", "", "\xFF\xFB\x90\x00"s,
             MediaClass::ProgressiveMedia},
        Case{"MP3 sent without a type", get("/song"), "", "", "", "", "\xFF\xFB\x90\x00"s,
             MediaClass::ProgressiveMedia},
        Case{"a playlist sent as text", get("/live/x.m3u8"), "text/plain", "", "", "", kPlaylist,
             MediaClass::HlsManifest}),
    [](const testing::TestParamInfo<Case> &info) { return "Case" + std::to_string(info.index); });

TEST(ContentCoding, EachCodingAListAndTheBound)
{
    // The bound of 1 << 20 (1,048,576) is well above the 100,000 bytes, so these decodings are not
    // cut.
    const std::string text(100000, 'a');
    EXPECT_EQ(http::decodeContent("gzip", gzip(text), 1 << 20), text);
    // The upper-case "BR" decodes too, so coding names are matched without regard to case.
    EXPECT_EQ(http::decodeContent("BR", brotli(text), 1 << 20), text);
    EXPECT_EQ(http::decodeContent("zstd", zstd(text), 1 << 20), text);
    EXPECT_EQ(http::decodeContent("deflate", gzip(text, false), 1 << 20), text);
    EXPECT_EQ(http::decodeContent("identity", text, 1 << 20), text);
    // Applied gzip first, then br: undone from the last.
    EXPECT_EQ(http::decodeContent("gzip, br", brotli(gzip(text)), 1 << 20), text);
    // An unknown coding and bytes that are not gzip both give no value, rather than the input
    // passed through.
    EXPECT_FALSE(http::decodeContent("compress", text, 1 << 20));
    EXPECT_FALSE(http::decodeContent("gzip", "plain text", 1 << 20));

    // A small body that would grow huge stops at the bound.
    const std::string bomb(50 << 20, '\0');
    // These are 50 << 20 zero bytes, so each compressed form is small next to its 52,428,800
    // decoded bytes.
    for (const auto &[coding, packed] :
         {std::pair{"gzip", gzip(bomb)}, std::pair{"br", brotli(bomb)}, std::pair{"zstd", zstd(bomb)}}) {
        const auto out = http::decodeContent(coding, packed, 4096);
        ASSERT_TRUE(out) << coding;
        // Hitting the bound is not a failure: the result is present and holds exactly the first
        // 4096 bytes.
        EXPECT_EQ(out->size(), 4096u) << coding;
    }

    // A prefix decodes as far as its bytes go.
    const std::string packed = gzip(kPlaylist + std::string(50000, '#'));
    // Half of a gzip stream still yields a value holding what decoded so far, unlike "plain text",
    // which fails outright.
    const auto prefix = http::decodeContent("gzip", packed.substr(0, packed.size() / 2), 1 << 20);
    ASSERT_TRUE(prefix);
    EXPECT_TRUE(prefix->starts_with("#EXTM3U"));
}

} // namespace
