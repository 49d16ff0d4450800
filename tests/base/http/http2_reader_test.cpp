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

TEST(Http2Reader, StreamsFollowedAreBounded)
{
    Encoder toServer;
    std::string client(http::Http2Reader::kPreface);
    const std::size_t count = http::Http2Reader::kStreamsFollowed + 50;
    for (std::uint32_t i = 0; i < count; ++i)
        client += frame(kHeaders, kEndHeaders, 1 + 2 * i,
                        toServer.block({{":method", "GET"}, {":authority", "a"}, {":path", "/" + std::to_string(i)}}));
    ExchangeRecorder seen;
    http::Http2Reader reader(seen);
    reader.clientBytes(bytesOf(client));
    EXPECT_EQ(seen.requests.size(), count);
    // The streams still followed are at most the bound: the oldest went.
    Encoder toClient;
    reader.serverBytes(bytesOf(frame(kHeaders, kEndHeaders | kEndStream, 1, toClient.block({{":status", "200"}}))));
    ASSERT_EQ(seen.responses.size(), 1u);
    EXPECT_EQ(seen.responses[0].request, ""); // stream 1 was forgotten
}

} // namespace
