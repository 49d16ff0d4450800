/*
 * These tests feed an Http1Reader client bytes and server bytes through separate calls, and check
 * what it reports to an ExchangeRecorder. They cover request heads, and responses paired with the
 * request each one answers. Bodies are framed by length, by chunks or by the close, and HEAD and
 * 1xx replies are handled. A body is cut to a prefix unless it is kept whole. Framing the reader
 * cannot trust leaves it stopped.
 */
#include "exchange_recorder.h"
#include "http/http1_reader.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using namespace std::string_literals;

// Every way of cutting the bytes gives the same result.
void feedInPieces(http::Http1Reader &reader, bool client, std::string_view bytes, std::size_t piece)
{
    // The last part holds whatever is left, so 38 bytes in pieces of 7 go as five calls of 7 and
    // one of 3.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const auto part = bytesOf(bytes.substr(at, piece));
        // The flag picks the direction, so one helper drives both the request side and the
        // response side.
        client ? reader.clientBytes(part) : reader.serverBytes(part);
    }
}

class PieceSizes : public testing::TestWithParam<std::size_t> {};

// Every request is fed before any response, so the reader must queue requests and match responses
// to them in order.
TEST_P(PieceSizes, KeepAliveRequestsAndResponsesPairUp)
{
    // Five requests: the POST carries the 5-byte body "GET /", and the PUT carries a chunked body
    // whose one chunk is "GET", so neither body may be taken as a head.
    const std::string requests = "GET /a.flv HTTP/1.1\r\nHost: h.test\r\n\r\n"
                                 "POST /form HTTP/1.1\r\nHost: h.test\r\nContent-Length: 5\r\n\r\nGET /"
                                 "HEAD /c.mp3 HTTP/1.1\r\nHost: h.test\r\n\r\n"
                                 "PUT /up HTTP/1.1\r\nHost: h.test\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "3\r\nGET\r\n0\r\n\r\n"
                                 "GET /d.m3u8 HTTP/1.1\r\nHost: h.test\r\n\r\n";
    // The 100 Continue is interim and is not reported. The HEAD reply's 999-byte length names no
    // body. The 201's chunk has an extension and is followed by a trailer. The last reply has no
    // length at all.
    const std::string responses =
        "HTTP/1.1 200 OK\r\nContent-Type: Video/X-FLV; x=1\r\nContent-Length: 6\r\n\r\nFLV\x01\x05!"
        "HTTP/1.1 100 Continue\r\n\r\n"
        "HTTP/1.1 303 See Other\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Length: 999\r\n\r\n" // HEAD: no body follows
        "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n"
        "4;ext=1\r\nabcd\r\n2\r\nef\r\n0\r\nTrailer: x\r\n\r\n"
        "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n\r\n#EXTM3U\n";
    ExchangeRecorder seen;
    http::Http1Reader reader(seen);
    feedInPieces(reader, true, requests, GetParam());
    feedInPieces(reader, false, responses, GetParam());
    reader.end(); // the last body runs to the close

    // The count is exactly five, so the chunked "GET" inside the PUT body was not read as a sixth
    // request either.
    ASSERT_EQ(seen.requests.size(), 5u);
    EXPECT_EQ(seen.requests[0], "GET /a.flv HTTP/1.1\r\nHost: h.test\r\n\r\n");
    EXPECT_TRUE(seen.requests[1].starts_with("POST /form"));
    EXPECT_TRUE(seen.requests[2].starts_with("HEAD /c.mp3")); // a body's "GET /" is no request
    EXPECT_TRUE(seen.requests[4].starts_with("GET /d.m3u8"));

    ASSERT_EQ(seen.responses.size(), 5u);
    EXPECT_EQ(seen.responses[0].status, 200);
    // The type comes back lower-cased and without its parameter, from "Video/X-FLV; x=1".
    EXPECT_EQ(seen.responses[0].contentType, "video/x-flv");
    EXPECT_EQ(seen.responses[0].body, "FLV\x01\x05!");
    EXPECT_TRUE(seen.responses[0].wholeBody);
    EXPECT_TRUE(seen.responses[0].request.starts_with("GET /a.flv"));
    // Index 1 is the 303 and not the 100 Continue, and it is paired with the POST the Continue
    // answered.
    EXPECT_EQ(seen.responses[1].status, 303);
    EXPECT_TRUE(seen.responses[1].request.starts_with("POST /form"));
    // The HEAD reply gets an empty body, so the bytes after its head are read as the 201's head.
    EXPECT_EQ(seen.responses[2].body, "");
    // The chunk extension ";ext=1" and the trailer are dropped, leaving the data of the 4-byte and
    // 2-byte chunks.
    EXPECT_EQ(seen.responses[3].body, "abcdef");
    EXPECT_EQ(seen.responses[4].body, "#EXTM3U\n");
    // This body is framed by the close, so it is only complete after end().
    EXPECT_TRUE(seen.responses[4].wholeBody);
    EXPECT_FALSE(reader.stopped());
}

// A size of 1 splits every token across calls, and 100000 is larger than either stream, so each
// stream arrives in one call.
INSTANTIATE_TEST_SUITE_P(Http1, PieceSizes, testing::Values(1, 7, 64, 100000));

TEST(Http1Reader, ALargeBodyKeepsItsPrefixAndAManifestItsWhole)
{
    ExchangeRecorder seen;
    http::Http1Reader reader(seen);
    reader.clientBytes(
        bytesOf("GET /v.mp4 HTTP/1.1\r\nHost: h\r\n\r\nGET /live/index.m3u8?t=1 HTTP/1.1\r\nHost: h\r\n\r\n"));
    const std::string big(100000, 'v');
    // The manifest is 8 bytes of "#EXTM3U\n" plus 20,000, and its exact size becomes the
    // Content-Length below.
    const std::string manifest = "#EXTM3U\n" + std::string(20000, '#');
    reader.serverBytes(bytesOf("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + big));
    reader.serverBytes(
        bytesOf("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(manifest.size()) + "\r\n\r\n" + manifest));
    ASSERT_EQ(seen.responses.size(), 2u);
    // The 100,000-byte body is cut to kBodyPrefix bytes, and wholeBody records the cut.
    EXPECT_EQ(seen.responses[0].body.size(), http::kBodyPrefix);
    EXPECT_FALSE(seen.responses[0].wholeBody);
    EXPECT_EQ(seen.responses[1].body, manifest);
    EXPECT_TRUE(seen.responses[1].wholeBody);
}

// The what field labels a case and becomes its test name, and fromClient picks the direction it is
// fed to.
struct Broken {
    const char *what;
    std::string bytes;
    bool fromClient;
};

class BrokenFraming : public testing::TestWithParam<Broken> {};

// Each case arrives in a single call, and it must leave the reader stopped rather than waiting for
// more bytes.
TEST_P(BrokenFraming, StopsReadingInsteadOfGuessing)
{
    ExchangeRecorder seen;
    http::Http1Reader reader(seen);
    GetParam().fromClient ? reader.clientBytes(bytesOf(GetParam().bytes))
                          : reader.serverBytes(bytesOf(GetParam().bytes));
    EXPECT_TRUE(reader.stopped()) << GetParam().what;
}

// The endless head is 5 + kLongestHead bytes with no line end. The chunk lines "zz" and "1"
// followed by 5000 zeros are either not hex or never end. Methods are matched case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Http1, BrokenFraming,
    testing::Values(Broken{"endless head", "GET /" + std::string(http::Http1Reader::kLongestHead, 'a'), true},
                    Broken{"bad length", "GET / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", true},
                    Broken{"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false},
                    Broken{"endless chunk line",
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + std::string(5000, '0'), false},
                    Broken{"not a status line", "SSH-2.0-x\r\n\r\n", false},
                    // Known at the first bytes, not after a head's worth of them.
                    Broken{"binary from the server", "\x17\x03\x03\x00\x20"s + "rest", false},
                    Broken{"binary from the client", "\x16\x03\x01\x02\x00"s, true},
                    Broken{"lower-case method", "get / HTTP/1.1\r\n", true}),
    [](const testing::TestParamInfo<Broken> &info) {
        // Test names may hold only letters, digits and underscores, so "bad chunk size" becomes
        // "bad_chunk_size".
        std::string name = info.param.what;
        // The cast to unsigned char is needed because std::isalnum is undefined for negative char
        // values.
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
