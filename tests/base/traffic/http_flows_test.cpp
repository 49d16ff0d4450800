// Real TLS made by OpenSSL in memory, cut into TCP frames, read back by the
// flow table with the client's key log.
#include "support/tls_pair.h"
#include "traffic/http_flows.h"
#include "traffic/tcp_reassembler.h"

#include <gtest/gtest.h>

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace {

using testsupport::Bytes;
using testsupport::TlsOptions;
using testsupport::TlsPair;

// Addresses and ports for the two ends given to tcpFramesOf; several tests compare a frame's
// source port with these ports to tell which way the frame travels.
const testsupport::Endpoint kClient{"192.0.2.10", 40000};
const testsupport::Endpoint kServer{"198.51.100.7", 8443};
// The whole HTTP/1.1 request that the decrypted client stream must yield byte for byte.
const std::string kRequest = "GET /clip.flv HTTP/1.1\r\nHost: media.example.test:8443\r\nCookie: a=1\r\n\r\n";
// Content-Length of 3 matches the three-byte body "FLV", so the response is complete without the
// connection having to close.
const std::string kResponse = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 3\r\n\r\nFLV";

// Sink that records every callback in arrival order; encrypteds runs parallel to responses, with
// one flag for each response.
struct Seen : traffic::HttpFlows::Sink {
    void request(std::string_view text) override { requests.emplace_back(text); }
    void response(const http::Response &r, bool encrypted) override
    {
        responses.push_back(r);
        encrypteds.push_back(encrypted);
    }
    void undecrypted(const std::string &attached) override { notices.push_back(attached); }
    std::vector<std::string> requests;
    std::vector<http::Response> responses;
    std::vector<bool> encrypteds;
    std::vector<std::string> notices;
};

// Feeds the key log one line at a time; getline strips each newline, and a trailing newline adds
// no empty line.
void addKeyLog(tls::KeyLog &log, const std::string &text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        log.addLine(line);
}

// Each frame is parsed as an Ethernet frame before the table reads it; a failed ASSERT returns
// only from this helper, so the remaining frames are skipped while the calling test goes on.
void feed(traffic::HttpFlows &flows, const std::vector<Bytes> &frames)
{
    for (const Bytes &frame : frames) {
        const auto view = decoding::transportFrameOf(frame, decoding::linktype::Ethernet);
        ASSERT_TRUE(view);
        flows.read(*view);
    }
}

// Builds a pair, checks its handshake and queues one request and then one response, so the
// client's data comes before the server's.
std::unique_ptr<TlsPair> exchange(const TlsOptions &options, const std::string &request = kRequest)
{
    auto pair = std::make_unique<TlsPair>(options);
    EXPECT_TRUE(pair->handshaken());
    pair->clientSends(request);
    pair->serverSends(kResponse);
    return pair;
}

struct SuiteCase {
    const char *name;
    TlsOptions options;
};

class EverySuite : public testing::TestWithParam<SuiteCase> {};

TEST_P(EverySuite, RequestAndResponseComeOutOfTheRecords)
{
    const auto owner = exchange(GetParam().options);
    TlsPair &pair = *owner;
    tls::KeyLog keys;
    addKeyLog(keys, pair.keyLog());
    Seen seen;
    // Empty braces give the default limits.
    traffic::HttpFlows flows(keys, seen, {});
    feed(flows, testsupport::tcpFramesOf(pair.flights(), kClient, kServer));
    flows.finish();
    // Printing the negotiated cipher on failure shows which suite the parameter actually settled
    // on.
    ASSERT_EQ(seen.requests.size(), 1u) << pair.negotiatedCipher();
    EXPECT_EQ(seen.requests[0], kRequest);
    ASSERT_EQ(seen.responses.size(), 1u);
    EXPECT_EQ(seen.responses[0].body, "FLV");
    // Exactly one decrypted connection and no failed records; connections() of zero shows that
    // finish() leaves nothing in the table.
    EXPECT_EQ(flows.counts().decrypted, 1u);
    EXPECT_EQ(flows.counts().failedRecords, 0u);
    EXPECT_EQ(flows.connections(), 0u);
}

// 0x0304 asks for TLS 1.3 and 0x0303 for TLS 1.2; the six cases pair AES-128-GCM, AES-256-GCM and
// ChaCha20-Poly1305 with both versions, and each case's name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(Tls, EverySuite,
                         testing::Values(SuiteCase{"Tls13Aes128", {0x0304, "TLS_AES_128_GCM_SHA256", "http/1.1"}},
                                         SuiteCase{"Tls13Aes256", {0x0304, "TLS_AES_256_GCM_SHA384", ""}},
                                         SuiteCase{"Tls13ChaCha", {0x0304, "TLS_CHACHA20_POLY1305_SHA256", ""}},
                                         SuiteCase{"Tls12Aes128",
                                                   {0x0303, "ECDHE-ECDSA-AES128-GCM-SHA256", "http/1.1"}},
                                         SuiteCase{"Tls12Aes256", {0x0303, "ECDHE-ECDSA-AES256-GCM-SHA384", ""}},
                                         SuiteCase{"Tls12ChaCha", {0x0303, "ECDHE-ECDSA-CHACHA20-POLY1305", ""}}),
                         [](const testing::TestParamInfo<SuiteCase> &info) { return info.param.name; });

TEST(HttpFlows, SegmentsOutOfOrderRepeatedAndARequestOverManyRecords)
{
    // A request longer than one record (16 KiB) and one segment.
    const std::string large =
        "GET /clip.flv HTTP/1.1\r\nHost: media.example.test:8443\r\nCookie: " + std::string(40000, 'c') + "\r\n\r\n";
    // The 40000 cookie bytes exceed the 16 KiB record limit, so the request spans at least three
    // records.
    const auto owner = exchange({0x0304, "TLS_AES_128_GCM_SHA256", "http/1.1"}, large);
    TlsPair &pair = *owner;
    tls::KeyLog keys;
    addKeyLog(keys, pair.keyLog());
    // The last argument cuts segments at 1000 bytes, so single records are also split across
    // frames.
    std::vector<Bytes> frames = testsupport::tcpFramesOf(pair.flights(), kClient, kServer, 1000);
    // Neighbours of one direction swapped (TCP reorders within a direction;
    // a client cannot answer a server hello it has not had), and every fifth
    // frame sent twice.
    const auto fromClient = [](const Bytes &frame) {
        return decoding::transportFrameOf(frame, decoding::linktype::Ethernet)->sourcePort == kClient.port;
    };
    // The index runs 1, 4, 7, … and swaps frames i and i+1 only when both travel the same way, so
    // a client frame followed by a server frame keeps its order.
    for (std::size_t i = 1; i + 1 < frames.size(); i += 3)
        if (fromClient(frames[i]) == fromClient(frames[i + 1]))
            std::swap(frames[i], frames[i + 1]);
    // Each copy goes in before its original at i and shifts the rest one place; the next index is
    // counted in the grown vector, so copies sit at positions 0, 5, 10 and so on.
    for (std::size_t i = 0; i < frames.size(); i += 5)
        frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(i), Bytes(frames[i]));
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {});
    feed(flows, frames);
    flows.finish();
    ASSERT_EQ(seen.requests.size(), 1u);
    // Comparing the whole text shows that duplicates were dropped and swapped segments were put
    // back in order.
    EXPECT_EQ(seen.requests[0], large);
    EXPECT_EQ(flows.counts().decrypted, 1u);
}

TEST(HttpFlows, Http2TwoRequestsOnOneConnection)
{
    // One HPACK encoder, with a 4096-byte table limit, serves both header blocks, so the second
    // block may refer to entries the first one indexed; it is freed only after both are built.
    nghttp2_hd_deflater *deflater = nullptr;
    nghttp2_hd_deflate_new(&deflater, 4096);
    auto headers = [&](std::uint32_t stream, const std::string &path) {
        const std::vector<std::pair<std::string, std::string>> fields = {
            {":method", "GET"},
            {":scheme", "https"},
            {":authority", "media.example.test"},
            {":path", path},
            {"referer", "https://media.example.test/watch"}};
        // Each nghttp2_nv entry points into the strings of fields, so fields must still exist when
        // the block is deflated; flag 0 lets the encoder index the field.
        std::vector<nghttp2_nv> nva;
        for (const auto &[n, v] : fields)
            nva.push_back({reinterpret_cast<uint8_t *>(const_cast<char *>(n.data())),
                           reinterpret_cast<uint8_t *>(const_cast<char *>(v.data())), n.size(), v.size(), 0});
        // The buffer starts at the encoder's upper bound and is shrunk to the byte count that
        // nghttp2_hd_deflate_hd returns.
        std::string block(nghttp2_hd_deflate_bound(deflater, nva.data(), nva.size()), '\0');
        block.resize(static_cast<std::size_t>(nghttp2_hd_deflate_hd(deflater, reinterpret_cast<uint8_t *>(block.data()),
                                                                    block.size(), nva.data(), nva.size())));
        // Nine-byte HTTP/2 frame header: a 24-bit length with its top byte zero, type 1 (HEADERS),
        // flags 5 (END_STREAM and END_HEADERS), and a stream id carried only in its lowest byte,
        // so the block must stay under 64 KiB and the stream id under 256.
        std::string frame = {0,
                             static_cast<char>(block.size() >> 8),
                             static_cast<char>(block.size()),
                             1,
                             5,
                             0,
                             0,
                             0,
                             static_cast<char>(stream)};
        return frame + block;
    };
    TlsPair pair({0x0304, "", "h2"});
    // The connection preface and an empty SETTINGS frame (length 0, type 4, stream 0) have to come
    // before the first HEADERS frame.
    pair.clientSends(std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + std::string("\0\0\0\4\0\0\0\0\0", 9)
                     + headers(1, "/a.flv"));
    // Stream 3 follows stream 1 because streams opened by the client take odd ids in increasing
    // order.
    pair.clientSends(headers(3, "/b.flv"));
    nghttp2_hd_deflate_del(deflater);

    tls::KeyLog keys;
    addKeyLog(keys, pair.keyLog());
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {});
    feed(flows, testsupport::tcpFramesOf(pair.flights(), kClient, kServer));
    flows.finish();
    // Each HEADERS frame becomes one HTTP/1.1-style request: the pseudo-headers become the request
    // line and Host, and referer becomes a Referer line; checking the second request also shows
    // that the decoder's table state carried over from the first.
    ASSERT_EQ(seen.requests.size(), 2u);
    EXPECT_EQ(seen.requests[1],
              "GET /b.flv HTTP/1.1\r\nHost: media.example.test\r\nReferer: https://media.example.test/watch\r\n\r\n");
}

TEST(HttpFlows, KeyUpdateIsFollowed)
{
    TlsPair pair({0x0304, "", "http/1.1"});
    pair.clientSends(kRequest);
    // The request after the update is sealed with new keys, so reading it shows the table moved to
    // them; no finish() is called, so both requests must come out while the frames are fed.
    pair.clientUpdatesKeys();
    pair.clientSends("GET /after.flv HTTP/1.1\r\nHost: h\r\n\r\n");
    tls::KeyLog keys;
    addKeyLog(keys, pair.keyLog());
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {});
    feed(flows, testsupport::tcpFramesOf(pair.flights(), kClient, kServer));
    ASSERT_EQ(seen.requests.size(), 2u);
    EXPECT_TRUE(seen.requests[1].starts_with("GET /after.flv"));
}

TEST(HttpFlows, SecretsThatComeLateOpenTheHeldRecords)
{
    const auto owner = exchange({0x0304, "", ""});
    TlsPair &pair = *owner;
    tls::KeyLog keys;
    Seen seen;
    // now stays 0, so no wait can run out while the keys are missing.
    std::int64_t now = 0;
    traffic::HttpFlows flows(keys, seen, {}, [&] { return now; });
    feed(flows, testsupport::tcpFramesOf(pair.flights(), kClient, kServer));
    // Without keys the records are held, not dropped: nothing is read, yet the connection stays in
    // the table.
    EXPECT_TRUE(seen.requests.empty());
    EXPECT_EQ(flows.connections(), 1u);
    addKeyLog(keys, pair.keyLog());
    // keysChanged has the table try its held records again against the key log, which is now
    // filled.
    flows.keysChanged();
    ASSERT_EQ(seen.requests.size(), 1u);
    EXPECT_EQ(seen.requests[0], kRequest);
}

// A fast server sends more than may wait for secrets before a timer would
// look at the key log again: the table asks for a look whenever records
// wait, and the answer opens them before the bound gives the connection up.
TEST(HttpFlows, SecretsAreAskedForWhileRecordsWait)
{
    auto pair = std::make_unique<TlsPair>(TlsOptions{0x0304, "", ""});
    ASSERT_TRUE(pair->handshaken());
    pair->clientSends(kRequest);
    // A body of 200000 bytes, far more than the 32 KiB that may wait in each direction.
    const std::string body(200000, 'v');
    // "FLV" plus body.substr(3) keeps the body at exactly body.size() bytes, matching the declared
    // Content-Length.
    pair->serverSends("HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: " + std::to_string(body.size())
                      + "\r\n\r\nFLV" + body.substr(3));
    tls::KeyLog keys;
    Seen seen;
    traffic::HttpFlows::Limits limits;
    limits.heldPerDirection = 32 * 1024;
    traffic::HttpFlows flows(keys, seen, limits);
    int asked = 0;
    // Only the third call fills the key log; asked reaching 3 and givenUp of zero show that the
    // table kept asking and opened the records before the bound gave the connection up.
    flows.setSecretsWanted([&] {
        // The browser writes its secrets a moment after the handshake.
        if (++asked == 3)
            addKeyLog(keys, pair->keyLog());
    });
    feed(flows, testsupport::tcpFramesOf(pair->flights(), kClient, kServer));
    flows.finish();
    EXPECT_GE(asked, 3);
    ASSERT_EQ(seen.requests.size(), 1u);
    ASSERT_EQ(seen.responses.size(), 1u);
    EXPECT_EQ(seen.responses[0].body.substr(0, 3), "FLV");
    EXPECT_EQ(flows.counts().givenUp, 0u);
}

TEST(HttpFlows, SecretsThatNeverComeEndTheConnectionAfterTheWait)
{
    // 0x0303 runs this case over TLS 1.2.
    const auto owner = exchange({0x0303, "", ""});
    TlsPair &pair = *owner;
    tls::KeyLog keys;
    Seen seen;
    std::int64_t now = 0;
    traffic::HttpFlows::Limits limits;
    limits.secretsWaitMs = 1000;
    traffic::HttpFlows flows(keys, seen, limits, [&] { return now; });
    const std::vector<Bytes> frames = testsupport::tcpFramesOf(pair.flights(), kClient, kServer);
    // The first frame alone creates the connection, so that attach finds an entry for its flow.
    feed(flows, {frames[0]});
    const auto view = decoding::transportFrameOf(frames[0], decoding::linktype::Ethernet);
    // The attached text is what undecrypted later reports when the connection ends without
    // secrets.
    EXPECT_TRUE(flows.attach(view->flow(), "media.example.test"));
    feed(flows, std::vector<Bytes>(frames.begin() + 1, frames.end()));
    // At 500 ms the wait, which started at time 0 while the frames arrived, is still inside
    // secretsWaitMs of 1000; at 2000 it has passed.
    now = 500;
    flows.expire();
    EXPECT_EQ(flows.connections(), 1u);
    now = 2000;
    flows.expire();
    EXPECT_EQ(flows.connections(), 0u);
    EXPECT_EQ(flows.counts().withoutSecrets, 1u);
    EXPECT_TRUE(seen.requests.empty());
    EXPECT_EQ(seen.notices, std::vector<std::string>{"media.example.test"});
}

TEST(HttpFlows, ATamperedRecordEndsDecryptionAndNothingOfItIsRead)
{
    TlsPair pair({0x0304, "", "http/1.1"});
    pair.clientSends(kRequest);
    tls::KeyLog keys;
    addKeyLog(keys, pair.keyLog());
    std::vector<Bytes> frames = testsupport::tcpFramesOf(pair.flights(), kClient, kServer, 100000);
    // The last client frame holds the request: one bit of it flipped.
    Bytes &last = frames.back();
    // Byte 20 from the end lies in the sealed record, so flipping it makes the record fail
    // authentication and be refused whole.
    last[last.size() - 20] ^= 0x01;
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {});
    feed(flows, frames);
    flows.finish();
    EXPECT_TRUE(seen.requests.empty());
    // One failed record and no partial request text, since nothing of a failing record is read.
    EXPECT_EQ(flows.counts().failedRecords, 1u);
}

TEST(HttpFlows, AHiddenHelloFindsItsSecretsAmongTheUnclaimed)
{
    // As with an encrypted client hello: the key log names a random the
    // capture never shows. Here the lines are moved to another random.
    const auto owner = exchange({0x0304, "TLS_AES_128_GCM_SHA256", ""});
    TlsPair &pair = *owner;
    std::string moved;
    std::istringstream lines(pair.keyLog());
    for (std::string line; std::getline(lines, line);) {
        // Key log lines read "label random secret"; at is where the 64-hex-digit client random
        // starts.
        const std::size_t at = line.find(' ') + 1;
        // Keeps the label and the secret but replaces the random, so no line matches the random
        // that the capture shows.
        moved += line.substr(0, at) + std::string(64, 'e') + line.substr(at + 64) + "\n";
    }
    tls::KeyLog keys;
    // An unrelated line comes first, so the table has more than one unclaimed entry to pick from;
    // failedRecords is still expected to be zero.
    addKeyLog(keys, "CLIENT_RANDOM " + std::string(64, '1') + " " + std::string(96, '2') + "\n" + moved);
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {});
    feed(flows, testsupport::tcpFramesOf(pair.flights(), kClient, kServer));
    ASSERT_EQ(seen.requests.size(), 1u);
    EXPECT_EQ(flows.counts().failedRecords, 0u);
}

TEST(HttpFlows, ConnectionsAndHeldBytesAreBounded)
{
    tls::KeyLog keys; // nothing: every connection waits
    Seen seen;
    traffic::HttpFlows::Limits limits;
    limits.connections = 8;
    limits.heldPerDirection = 4096;
    traffic::HttpFlows flows(keys, seen, limits);
    // Each pass builds a fresh pair on its own client port, so there are twenty distinct
    // connections.
    for (std::uint16_t port = 1; port <= 20; ++port) {
        TlsPair pair({0x0304, "", ""});
        pair.clientSends(std::string(10000, 'x')); // more than may wait for secrets
        feed(flows, testsupport::tcpFramesOf(pair.flights(), {"192.0.2.10", port}, kServer));
        EXPECT_LE(flows.connections(), 8u);
        // At most 8 connections, with each of their two directions holding up to heldPerDirection
        // plus one largest record.
        EXPECT_LE(flows.heldBytes(), 8u * 2 * 4096 + 8 * 2 * tls::Connection::kLargestRecord);
    }
    EXPECT_EQ(flows.counts().connections, 20u);
    // Every connection goes past 4096 held bytes, so all twenty are given up.
    EXPECT_EQ(flows.counts().givenUp, 20u);
}

TEST(HttpFlows, AServerThatIsNoTlsIsDropped)
{
    tls::KeyLog keys;
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {});
    TlsPair pair({0x0304, "", ""});
    // The client's first flight is real, but the server answers with 100 bytes of 'H', which are
    // not TLS, so the connection is dropped rather than left waiting for secrets.
    std::vector<testsupport::Flight> flights = {pair.flights()[0], {false, Bytes(100, 'H')}};
    feed(flows, testsupport::tcpFramesOf(flights, kClient, kServer));
    EXPECT_EQ(flows.connections(), 0u);
}

} // namespace

namespace {

// A segment of the server's answer never captured (or cut short by the
// snap length): the answers after it cannot be framed, the requests still
// can.
TEST(HttpFlows, ALostServerSegmentStillLeavesTheRequests)
{
    TlsPair pair({0x0304, "", "http/1.1"});
    pair.clientSends(kRequest);
    // With 1400-byte segments this 200000-byte answer spans far more than 40 server frames.
    pair.serverSends("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + std::string(200000, 'v'));
    pair.clientSends("GET /next.flv HTTP/1.1\r\nHost: media.example.test:8443\r\n\r\n");
    pair.serverSends(kResponse);
    tls::KeyLog keys;
    addKeyLog(keys, pair.keyLog());
    std::vector<Bytes> frames = testsupport::tcpFramesOf(pair.flights(), kClient, kServer, 1400);
    // One server frame in the middle of the large answer goes missing.
    std::size_t server = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto view = decoding::transportFrameOf(frames[i], decoding::linktype::Ethernet);
        // The 40th server frame falls inside the large answer's body.
        if (view->sourcePort == kServer.port && ++server == 40) {
            frames.erase(frames.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    Seen seen;
    traffic::HttpFlows::Limits limits;
    limits.heldPerDirection = 64 * 1024;
    traffic::HttpFlows flows(keys, seen, limits);
    feed(flows, frames);
    flows.finish();
    ASSERT_EQ(seen.requests.size(), 2u);
    EXPECT_TRUE(seen.requests[1].starts_with("GET /next.flv"));
    // The server's direction is counted as lost once, while the client's records still decrypt
    // with no failures.
    EXPECT_EQ(flows.counts().directionsLost, 1u);
    EXPECT_EQ(flows.counts().failedRecords, 0u);
}

} // namespace

namespace {

// Waiting connections together may hold only so much: past the total, the
// least recently seen are given up first. A silent connection goes after the
// idle time.
TEST(HttpFlows, TotalBytesAndIdleTimeAreBounded)
{
    tls::KeyLog keys; // nothing: every connection holds its records
    Seen seen;
    std::int64_t now = 0;
    traffic::HttpFlows::Limits limits;
    limits.heldPerDirection = 64 * 1024;
    // Each connection holds over 40000 bytes, so at most two fit under 100 KiB, and each new one
    // pushes out the least recently seen.
    limits.totalBytes = 100 * 1024;
    limits.idleMs = 5000;
    limits.secretsWaitMs = 60000;
    traffic::HttpFlows flows(keys, seen, limits, [&] { return now; });
    // The connections are seen 10 ms apart, at 0, 10, … 50, and now ends at 60.
    for (std::uint16_t port = 1; port <= 6; ++port) {
        TlsPair pair({0x0304, "", ""});
        pair.clientSends(std::string(40000, 'x'));
        feed(flows, testsupport::tcpFramesOf(pair.flights(), {"192.0.2.10", port}, kServer));
        EXPECT_LE(flows.heldBytes(), limits.totalBytes);
        now += 10;
    }
    // Four of the six are given up and the two seen last remain.
    EXPECT_EQ(flows.counts().givenUp, 4u);
    EXPECT_EQ(flows.connections(), 2u);

    // now is 4060: the survivors have been idle about 4010 and 4020 ms, still under idleMs of
    // 5000.
    now += 4000;
    flows.expire();
    EXPECT_EQ(flows.connections(), 2u);
    // now is 6060: both have been idle past 5000 ms, while secretsWaitMs of 60000 has not yet run
    // out, so idleness is what ends them.
    now += 2000;
    flows.expire();
    EXPECT_EQ(flows.connections(), 0u);
    EXPECT_EQ(flows.counts().givenUp, 6u);
    EXPECT_EQ(flows.heldBytes(), 0u);
}

} // namespace

namespace {

const std::string kPlainManifestRequest = "GET /live/master.m3u8 HTTP/1.1\r\nHost: media.example.test\r\n\r\n";

// A declared length of zero means the body's own length; a larger value gives a response whose
// body never ends.
std::string plainResponse(const std::string &body, std::size_t declared = 0)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: "
           + std::to_string(declared ? declared : body.size()) + "\r\n\r\n" + body;
}

// Client request and server response flights alternate, in the order of the pairs given.
std::vector<testsupport::Flight> plainFlights(const std::vector<std::pair<std::string, std::string>> &exchanges)
{
    std::vector<testsupport::Flight> flights;
    for (const auto &[request, response] : exchanges) {
        flights.push_back({true, Bytes(request.begin(), request.end())});
        flights.push_back({false, Bytes(response.begin(), response.end())});
    }
    return flights;
}

// Plain connections are followed only when asked, for their responses: their
// requests are read from the frames by the request search.
TEST(HttpFlows, PlainConnectionsGiveTheirResponsesWhenAsked)
{
    const std::string playlist = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n";
    const auto flights = plainFlights({{kPlainManifestRequest, plainResponse(playlist)},
                                       {"GET /clip.mp4 HTTP/1.1\r\nHost: media.example.test\r\n\r\n",
                                        "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n\0\0\0\x18"
                                        "ftyp"}});
    const testsupport::Endpoint server{"198.51.100.7", 80};
    // follow picks which kinds of connection the table takes up; responses is how many responses
    // Seen should then record.
    struct Case {
        traffic::HttpFlows::Follow follow;
        std::size_t responses;
    };
    // Following only TLS yields nothing from this plain port-80 traffic, while following plain
    // yields both responses.
    for (const Case &c : {Case{{.tls = true, .plain = false}, 0}, Case{{.tls = false, .plain = true}, 2}}) {
        tls::KeyLog keys;
        Seen seen;
        traffic::HttpFlows flows(keys, seen, {}, {}, c.follow);
        feed(flows, testsupport::tcpFramesOf(flights, kClient, server));
        flows.finish();
        // Plain requests never reach request(); each one appears only in the request field of its
        // response.
        EXPECT_TRUE(seen.requests.empty());
        ASSERT_EQ(seen.responses.size(), c.responses) << c.follow.plain;
        // counts().plain counts connections, so this single connection gives 1.
        EXPECT_EQ(flows.counts().plain, c.follow.plain ? 1u : 0u);
        if (c.responses == 0)
            continue;
        EXPECT_EQ(seen.responses[0].body, playlist);
        EXPECT_TRUE(seen.responses[0].wholeBody);
        EXPECT_EQ(seen.responses[0].request, kPlainManifestRequest);
        EXPECT_EQ(seen.responses[1].request.substr(0, 18), "GET /clip.mp4 HTTP");
        EXPECT_EQ(seen.encrypteds, (std::vector<bool>{false, false}));
        EXPECT_EQ(flows.heldBytes(), 0u);
    }
}

// A segment sent again with other bytes while the first copy waits past a
// gap: the first bytes are read, and the difference is counted.
TEST(HttpFlows, SegmentsSentAgainOtherwiseAreCountedAndTheFirstWin)
{
    const std::string playlist = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow/index.m3u8\n";
    const testsupport::Endpoint server{"198.51.100.7", 80};
    // 40-byte segments split the response over several data frames.
    std::vector<Bytes> frames =
        testsupport::tcpFramesOf(plainFlights({{kPlainManifestRequest, plainResponse(playlist)}}), kClient, server, 40);
    std::vector<std::size_t> data; // the server's frames with payload
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto view = decoding::transportFrameOf(frames[i], decoding::linktype::Ethernet);
        if (view->sourcePort == server.port && !view->payload.empty())
            data.push_back(i);
    }
    ASSERT_GE(data.size(), 3u);
    Bytes second = frames[data[1]], third = frames[data[2]], changed = third;
    // Flips one bit in the last payload byte of the copy.
    changed.back() ^= 0x20;
    // The second segment comes late; the third waits, and comes again changed.
    frames[data[1]] = third;
    frames[data[2]] = second;
    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(data[2]), changed);
    tls::KeyLog keys;
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {}, {}, {.tls = false, .plain = true});
    feed(flows, frames);
    flows.finish();
    ASSERT_EQ(seen.responses.size(), 1u);
    // The body matches the playlist, so the bytes of the first copy were kept.
    EXPECT_EQ(seen.responses[0].body, playlist);
    EXPECT_EQ(flows.counts().differingOverlaps, 1u);
}

// The program's own connections (a local port it holds) are never taken up.
TEST(HttpFlows, TheProgramsOwnPortsAreLeftAlone)
{
    tls::KeyLog keys;
    Seen seen;
    traffic::HttpFlows flows(keys, seen, {}, {}, {.tls = false, .plain = true});
    config::OwnConnections own;
    // kClient's port is registered as the program's own, so the connection from it is never taken
    // up.
    own.addPort(kClient.port);
    flows.setOwnConnections(&own);
    feed(flows, testsupport::tcpFramesOf(plainFlights({{kPlainManifestRequest, plainResponse("#EXTM3U\n")}}), kClient,
                                         {"198.51.100.7", 80}));
    flows.finish();
    EXPECT_EQ(flows.counts().plain, 0u);
    EXPECT_TRUE(seen.responses.empty());
}

// A manifest-sized body is kept whole until it ends: what the readers keep
// counts toward the table's total like the reassemblers' bytes.
TEST(HttpFlows, BodiesKeptByTheReadersCountTowardTheTotal)
{
    tls::KeyLog keys;
    Seen seen;
    traffic::HttpFlows::Limits limits;
    limits.totalBytes = 100 * 1024;
    traffic::HttpFlows flows(keys, seen, limits, {}, {.tls = false, .plain = true});
    // The response declares 1 MiB but sends just over 60 KiB, so each body stays unfinished and
    // held by its reader.
    const std::string unfinished = plainResponse("#EXTM3U\n" + std::string(60 * 1024, '#'), 1u << 20);
    for (std::uint16_t port = 1; port <= 4; ++port) {
        feed(flows, testsupport::tcpFramesOf(plainFlights({{kPlainManifestRequest, unfinished}}), {"192.0.2.10", port},
                                             {"198.51.100.7", 80}));
        // Only one 60 KiB body fits under 100 KiB, so each new connection pushes an older one out.
        EXPECT_LE(flows.heldBytes(), limits.totalBytes);
    }
    EXPECT_EQ(flows.counts().plainGivenUp, 3u) << "plain connections given up count as plain";
    EXPECT_EQ(flows.counts().givenUp, 0u);
    EXPECT_EQ(flows.connections(), 1u);
    // finish() releases everything still kept.
    flows.finish();
    EXPECT_EQ(flows.heldBytes(), 0u);
}

} // namespace
