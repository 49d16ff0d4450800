// Bodies as their Content-Encoding sent them, undone by the reader: each
// coding and a list of them, within the bound on what comes out, and a
// prefix as far as its bytes go.
#include "http/content_coding.h"

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// zlib's formats: 15 + 16 is gzip's wrapper, 15 zlib's, -15 none (raw).
std::string deflated(const std::string &text, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string gzipped(const std::string &text)
{
    return deflated(text, 15 + 16);
}

std::string zlibbed(const std::string &text)
{
    return deflated(text, 15);
}

std::string brotlied(const std::string &text)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
    std::string out(size, '\0');
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t *>(text.data()), &size,
                          reinterpret_cast<std::uint8_t *>(out.data()));
    out.resize(size);
    return out;
}

std::string zstded(const std::string &text)
{
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

const std::string kPlaylist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\nsegment0.ts\n#EXT-X-ENDLIST\n";

TEST(ContentCoding, EachCodingAndAListOfThem)
{
    struct Case {
        const char *coding;
        std::string body;
    };
    const Case cases[] = {
        {"gzip", gzipped(kPlaylist)},
        {"x-gzip", gzipped(kPlaylist)},
        {"deflate", zlibbed(kPlaylist)},
        {"br", brotlied(kPlaylist)},
        {"zstd", zstded(kPlaylist)},
        {"GZIP", gzipped(kPlaylist)},
        // Listed in the order they were applied: undone from the last.
        {"gzip, br", brotlied(gzipped(kPlaylist))},
        {"br,zstd", zstded(brotlied(kPlaylist))},
        {"identity", kPlaylist},
        {"", kPlaylist},
    };
    for (const Case &c : cases) {
        const std::optional<std::string> decoded = http::decodeContent(c.coding, c.body, 1 << 20);
        ASSERT_TRUE(decoded) << c.coding;
        EXPECT_EQ(*decoded, kPlaylist) << c.coding;
    }
}

TEST(ContentCoding, WhatCannotBeUndoneGivesNothing)
{
    struct Case {
        const char *what;
        const char *coding;
        std::string body;
    };
    const Case cases[] = {
        {"an unknown coding", "compress", kPlaylist},
        {"not gzip at all", "gzip", kPlaylist},
        {"not br at all", "br", std::string(40, '\xff')},
        {"not zstd at all", "zstd", kPlaylist},
        {"the list in the wrong order", "br, gzip", brotlied(gzipped(kPlaylist))},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(http::decodeContent(c.coding, c.body, 1 << 20)) << c.what;
}

// A small body that would unpack to a megabyte gives no more than asked.
TEST(ContentCoding, TheOutputStaysWithinItsBound)
{
    const std::string zeros(1 << 20, '\0');
    for (const auto &[coding, encode] :
         std::vector<std::pair<const char *, std::function<std::string(const std::string &)>>>{
             {"gzip", gzipped}, {"deflate", zlibbed}, {"br", brotlied}, {"zstd", zstded}}) {
        const std::string body = encode(zeros);
        ASSERT_LT(body.size(), 4096u) << coding;
        const std::optional<std::string> decoded = http::decodeContent(coding, body, 1000);
        ASSERT_TRUE(decoded) << coding;
        EXPECT_EQ(decoded->size(), 1000u) << coding;
    }
}

// The reader sees a body's first bytes only: they decode as far as they go
// (a zstd block of up to 128 KiB comes out only whole: the text spans a few).
TEST(ContentCoding, APrefixDecodesAsFarAsItGoes)
{
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += "segment" + std::to_string(i) + ".ts\n";
    for (const auto &[coding, encode] :
         std::vector<std::pair<const char *, std::function<std::string(const std::string &)>>>{
             {"gzip", gzipped}, {"deflate", zlibbed}, {"br", brotlied}, {"zstd", zstded}}) {
        const std::string body = encode(text);
        const std::optional<std::string> decoded =
            http::decodeContent(coding, body.substr(0, body.size() / 2), 1 << 20);
        ASSERT_TRUE(decoded) << coding;
        EXPECT_FALSE(decoded->empty()) << coding;
        EXPECT_EQ(text.compare(0, decoded->size(), *decoded), 0) << coding << ": a prefix of the text";
    }
}

} // namespace
