// Frames made with nghttp2's own HPACK encoder, one per direction as a real
// peer keeps it, so the dynamic table is what a browser's would be.
#include "exchange_recorder.h"
#include "http/http2_reader.h"

#include <gtest/gtest.h>

#include <nghttp2/nghttp2.h>

namespace {

class Encoder {
public:
    Encoder() { nghttp2_hd_deflate_new(&deflater_, 4096); }
    ~Encoder() { nghttp2_hd_deflate_del(deflater_); }
    std::string block(const std::vector<std::pair<std::string, std::string>> &fields)
    {
        std::vector<nghttp2_nv> nva;
        for (const auto &[name, value] : fields)
            nva.push_back({reinterpret_cast<uint8_t *>(const_cast<char *>(name.data())),
                           reinterpret_cast<uint8_t *>(const_cast<char *>(value.data())), name.size(), value.size(),
                           NGHTTP2_NV_FLAG_NONE});
        std::string out(nghttp2_hd_deflate_bound(deflater_, nva.data(), nva.size()), '\0');
        const auto n = nghttp2_hd_deflate_hd(deflater_, reinterpret_cast<uint8_t *>(out.data()), out.size(), nva.data(),
                                             nva.size());
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

private:
    nghttp2_hd_deflater *deflater_ = nullptr;
};

std::string frame(std::uint8_t type, std::uint8_t flags, std::uint32_t stream, std::string_view payload)
{
    std::string f;
    f += static_cast<char>(payload.size() >> 16);
    f += static_cast<char>(payload.size() >> 8);
    f += static_cast<char>(payload.size());
    f += static_cast<char>(type);
    f += static_cast<char>(flags);
    for (int shift : {24, 16, 8, 0})
        f += static_cast<char>(stream >> shift);
    return f + std::string(payload);
}

constexpr std::uint8_t kData = 0, kHeaders = 1, kSettings = 4, kContinuation = 9;
constexpr std::uint8_t kEndStream = 1, kEndHeaders = 4, kPadded = 8, kPriority = 0x20;

void feed(http::Http2Reader &reader, bool client, const std::string &bytes, std::size_t piece)
{
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const auto part = bytesOf(std::string_view(bytes).substr(at, piece));
        client ? reader.clientBytes(part) : reader.serverBytes(part);
    }
}

class Pieces : public testing::TestWithParam<std::size_t> {};

TEST_P(Pieces, RequestsBecomeHttp11TextAndPairWithTheirResponses)
{
    Encoder toServer, toClient;
    const std::vector<std::pair<std::string, std::string>> first = {
        {":method", "GET"},     {":scheme", "https"},    {":authority", "media.example.test:8443"},
        {":path", "/clip.flv"}, {"cookie", "session=1"}, {"referer", "https://media.example.test/"}};
    auto second = first;
    second[3].second = "/next.flv"; // the rest comes from the dynamic table
    const std::string block1 = toServer.block(first);
    const std::string block2 = toServer.block(second);
    std::string client = std::string(http::Http2Reader::kPreface)
                         + frame(kSettings, 0, 0, std::string("\0\1\0\0\x10\0", 6))
                         + frame(kHeaders, kEndHeaders | kEndStream, 1, block1);
    // The second request: padded, with priority, split into a CONTINUATION.
    const std::string padded = std::string(1, '\3') + std::string(5, '\0') + block2.substr(0, 4) + "pad";
    client += frame(kHeaders, kPadded | kPriority | kEndStream, 3, padded)
              + frame(kContinuation, kEndHeaders, 3, block2.substr(4));

    std::string server =
        frame(kSettings, 0, 0, "")
        + frame(kHeaders, kEndHeaders, 1, toClient.block({{":status", "200"}, {"content-type", "video/x-flv"}}))
        + frame(kData, kPadded, 1, std::string(1, '\2') + "FLV" + "xx") + frame(kData, kEndStream, 1, "!")
        + frame(kHeaders, kEndHeaders | kEndStream, 3,
                toClient.block({{":status", "303"}, {"location", "https://cdn.test/x.flv"}}));

    ExchangeRecorder seen;
    http::Http2Reader reader(seen);
    feed(reader, true, client, GetParam());
    feed(reader, false, server, GetParam());
    EXPECT_FALSE(reader.stopped());
    ASSERT_EQ(seen.requests.size(), 2u);
    EXPECT_EQ(seen.requests[0], "GET /clip.flv HTTP/1.1\r\nHost: media.example.test:8443\r\nCookie: session=1\r\n"
                                "Referer: https://media.example.test/\r\n\r\n");
    EXPECT_EQ(seen.requests[1], "GET /next.flv HTTP/1.1\r\nHost: media.example.test:8443\r\nCookie: session=1\r\n"
                                "Referer: https://media.example.test/\r\n\r\n");
    ASSERT_EQ(seen.responses.size(), 2u);
    EXPECT_EQ(seen.responses[0].status, 200);
    EXPECT_EQ(seen.responses[0].body, "FLV!"); // padding left out
    EXPECT_EQ(seen.responses[0].contentType, "video/x-flv");
    EXPECT_EQ(seen.responses[0].request, seen.requests[0]);
    EXPECT_EQ(seen.responses[1].head, "HTTP/1.1 303\r\nLocation: https://cdn.test/x.flv\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Http2, Pieces, testing::Values(1, 5, 4096));

TEST(Http2Reader, LineBreaksInsideAFieldCannotForgeLines)
{
    Encoder toServer;
    const std::string client = std::string(http::Http2Reader::kPreface)
                               + frame(kHeaders, kEndHeaders | kEndStream, 1,
                                       toServer.block({{":method", "GET"},
                                                       {":authority", "a.test"},
                                                       {":path", "/x.flv\r\nHost: evil.test"},
                                                       {"x-note", "one\r\nHost: evil.test"}}));
    ExchangeRecorder seen;
    http::Http2Reader reader(seen);
    reader.clientBytes(bytesOf(client));
    ASSERT_EQ(seen.requests.size(), 1u);
    EXPECT_EQ(seen.requests[0],
              "GET /x.flv  Host: evil.test HTTP/1.1\r\nHost: a.test\r\nX-Note: one  Host: evil.test\r\n\r\n");
}

TEST(Http2Reader, NotAPrefaceOrAnOversizedHeaderBlockStops)
{
    ExchangeRecorder seen;
    http::Http2Reader notH2(seen);
    notH2.clientBytes(bytesOf("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(notH2.stopped());

    http::Http2Reader huge(seen);
    huge.clientBytes(bytesOf(std::string(http::Http2Reader::kPreface)
                             + frame(kHeaders, 0, 1, std::string(http::Http2Reader::kLargestHeaderBlock + 1, 'a'))));
    EXPECT_TRUE(huge.stopped());
    EXPECT_TRUE(seen.requests.empty());
}

// More requests than the bound, every response still arriving when the
// next request comes: what is let go is counted, no response is reported
// without its request, and each response that is followed keeps its own.
TEST(Http2Reader, StreamsFollowedAreBoundedAndNoResponseLosesItsRequest)
{
    Encoder toServer, toClient;
    ExchangeRecorder seen;
    http::Http2Reader reader(seen);
    reader.clientBytes(bytesOf(http::Http2Reader::kPreface));
    const std::uint32_t count = http::Http2Reader::kStreamsFollowed + 50;
    auto request = [&](std::uint32_t i) {
        reader.clientBytes(bytesOf(frame(
            kHeaders, kEndHeaders | kEndStream, 1 + 2 * i,
            toServer.block({{":method", "GET"}, {":authority", "a"}, {":path", "/" + std::to_string(i) + ".m3u8"}}))));
    };
    const std::string playlist = "#EXTM3U\n#EXTINF:4,\ns.ts\n";
    // The bound's worth of requests, each answered with a head and part of
    // its body.
    for (std::uint32_t i = 0; i < http::Http2Reader::kStreamsFollowed; ++i) {
        request(i);
        reader.serverBytes(bytesOf(frame(kHeaders, kEndHeaders, 1 + 2 * i,
                                         toClient.block({{":status", "200"}, {"content-type", "audio/mpegurl"}}))));
        reader.serverBytes(bytesOf(frame(kData, 0, 1 + 2 * i, playlist.substr(0, 8))));
    }
    // Fifty more: the oldest begun responses go, handed on as they are.
    for (std::uint32_t i = http::Http2Reader::kStreamsFollowed; i < count; ++i)
        request(i);
    EXPECT_EQ(reader.streamsEvicted(), 50u);
    // The rest of every body and its end, and the fifty new ones answered.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i >= http::Http2Reader::kStreamsFollowed)
            reader.serverBytes(bytesOf(frame(kHeaders, kEndHeaders, 1 + 2 * i,
                                             toClient.block({{":status", "200"}, {"content-type", "audio/mpegurl"}}))));
        reader.serverBytes(bytesOf(frame(kData, kEndStream, 1 + 2 * i,
                                         i >= http::Http2Reader::kStreamsFollowed ? playlist : playlist.substr(8))));
    }
    EXPECT_FALSE(reader.stopped());
    EXPECT_EQ(seen.requests.size(), count);
    ASSERT_EQ(seen.responses.size(), count);
    std::size_t whole = 0;
    for (const http::Response &r : seen.responses) {
        EXPECT_FALSE(r.request.empty()) << "a response reported without its request";
        whole += r.body == playlist;
    }
    EXPECT_EQ(whole, count - 50) << "all but the fifty let go arrive whole";

    // A response to a stream never asked is counted, not reported.
    reader.serverBytes(
        bytesOf(frame(kHeaders, kEndHeaders | kEndStream, 999'999, toClient.block({{":status", "200"}}))));
    EXPECT_EQ(seen.responses.size(), count);
    EXPECT_EQ(reader.responsesWithoutRequest(), 1u);
}

// Between a HEADERS frame without END_HEADERS and its CONTINUATION nothing
// may come, DATA included (RFC 9113 6.10): the direction stops, and the
// DATA frame's END_STREAM ends nothing.
TEST(Http2Reader, AFrameInsideAHeaderBlockStops)
{
    Encoder toServer;
    const std::string block =
        toServer.block({{":method", "GET"}, {":authority", "a"}, {":path", "/clip.flv"}, {"x-pad", "0123456789"}});
    for (const std::uint8_t type : {kData, kHeaders, kSettings}) {
        ExchangeRecorder seen;
        http::Http2Reader reader(seen);
        reader.clientBytes(bytesOf(std::string(http::Http2Reader::kPreface) + frame(kHeaders, 0, 1, block.substr(0, 4))
                                   + frame(type, kEndStream, type == kSettings ? 0 : 1, type == kSettings ? "" : "xy")
                                   + frame(kContinuation, kEndHeaders, 1, block.substr(4))));
        EXPECT_TRUE(reader.stopped()) << int(type);
        EXPECT_TRUE(seen.requests.empty()) << int(type);
    }
}

// Header blocks of one-byte references to a large table entry: decoding
// stops at the block's bound, before the fields are copied, and the
// direction with it.
TEST(Http2Reader, AHeaderBlockBombStopsAtItsBound)
{
    // A literal field with incremental indexing puts a 4,000-byte value in
    // the dynamic table (index 62); each 0xBE byte then names it again.
    std::string block;
    block += '\x40';
    block += '\x01';
    block += 'x';
    block += '\x7f'; // value length 4000: 127 + varint(3873)
    int rest = 4000 - 127;
    while (rest >= 128) {
        block += static_cast<char>(0x80 | (rest & 0x7f));
        rest >>= 7;
    }
    block += static_cast<char>(rest);
    block += std::string(4000, 'v');
    const std::string first = block + std::string(10, '\xbe');
    const std::string bomb = std::string(16'000, '\xbe');
    ExchangeRecorder seen;
    http::Http2Reader reader(seen);
    reader.serverBytes(bytesOf(frame(kHeaders, kEndHeaders, 1, first)));
    EXPECT_FALSE(reader.stopped()) << "eleven 4,000-byte fields are within the bound";
    reader.serverBytes(bytesOf(frame(kHeaders, kEndHeaders, 3, bomb)));
    EXPECT_TRUE(reader.stopped());
    EXPECT_LE(reader.largestBlockDecoded(), http::Http2Reader::kLargestDecodedBlock + 1);
}

} // namespace
