// One TLS connection read from outside, with real sessions OpenSSL makes
// on both ends: how each way of ending comes about, and that nothing but
// authenticated plaintext reaches the sink.
#include "support/tls_pair.h"
#include "tls/connection.h"
#include "tls/key_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

using testsupport::Bytes;
using testsupport::Flight;
using testsupport::TlsOptions;
using testsupport::TlsPair;
using tls::Direction;
using tls::EndReason;

// Appends each direction's plaintext to its own string, so a whole stream can be compared however
// the bytes were fed.
struct Collected : tls::ApplicationSink {
    void applicationData(Direction direction, decoding::ByteView bytes) override
    {
        (direction == Direction::ClientToServer ? client : server).append(bytes.begin(), bytes.end());
    }
    std::string client, server;
};

// getline strips each newline, so addLine gets bare lines.
void addKeyLog(tls::KeyLog &log, const std::string &text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        log.addLine(line);
}

Direction directionOf(const Flight &flight)
{
    return flight.fromClient ? Direction::ClientToServer : Direction::ServerToClient;
}

// A request and its answer over a real session.
std::unique_ptr<TlsPair> exchange(const TlsOptions &options)
{
    // The handshake is checked with EXPECT, so a failing case still runs and reports its own name.
    auto pair = std::make_unique<TlsPair>(options);
    EXPECT_TRUE(pair->handshaken());
    pair->clientSends("GET /clip.flv HTTP/1.1\r\nHost: media.example.test\r\n\r\n");
    pair->serverSends("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    return pair;
}

// The last flight's first record with this content type, as an offset
// into the flight's bytes (records of a flight lie end to end).
std::size_t recordOf(const Bytes &bytes, std::uint8_t type)
{
    // A record header is 5 bytes: type, two version bytes, then a big-endian length. The scan
    // jumps by 5 + length; for example, header 17 03 03 00 2a moves on by 47. The loop condition
    // keeps the header read within bounds, and bytes.size() is returned when no record matches.
    for (std::size_t at = 0; at + 5 <= bytes.size();) {
        if (bytes[at] == type)
            return at;
        at += 5 + (std::size_t{bytes[at + 3]} << 8 | bytes[at + 4]);
    }
    return bytes.size();
}

struct Case {
    const char *what;
    TlsOptions options;
    bool withSecrets = true;
    // Default limits, unless a case sets its own.
    tls::Connection::Limits limits{};
    // What the capture saw, changed from the session's own flights.
    std::function<void(std::vector<Flight> &)> shape;
    // Done to the connection once everything is fed.
    std::function<void(tls::Connection &)> after;
    // The end the connection must report; None means still running.
    EndReason reason;
    bool plaintext; // the request reached the sink
};

TEST(TlsConnection, EachWayOfEnding)
{
    // 0x0304 and 0x0303 are the TLS 1.3 and 1.2 wire versions. The TLS 1.2 case uses AES-GCM,
    // while the Unsupported case below uses a CBC-SHA256 suite.
    const TlsOptions tls13{.version = 0x0304};
    const TlsOptions tls12{.version = 0x0303, .cipher = "ECDHE-ECDSA-AES128-GCM-SHA256"};
    const Case cases[] = {
        {.what = "decrypting, not ended", .options = tls13, .reason = EndReason::None, .plaintext = true},
        {.what = "TLS 1.2, decrypting", .options = tls12, .reason = EndReason::None, .plaintext = true},
        {.what = "both ends close", .options = tls13, .after = {}, .reason = EndReason::Closed, .plaintext = true},
        {.what = "the transport ends",
         .options = tls13,
         .after = [](tls::Connection &c) { c.end(EndReason::Closed); },
         .reason = EndReason::Closed,
         .plaintext = true},
        {.what = "not TLS at all",
         .options = tls13,
         .shape =
             [](std::vector<Flight> &flights) {
                 const std::string get = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
                 // The capture becomes a single plaintext HTTP request from the client.
                 flights = {{.fromClient = true, .bytes = Bytes(get.begin(), get.end())}};
             },
         .reason = EndReason::NotTls,
         .plaintext = false},
        {.what = "a cipher suite the reader does not open",
         .options = {.version = 0x0303, .cipher = "ECDHE-ECDSA-AES128-SHA256"},
         .reason = EndReason::Unsupported,
         .plaintext = false},
        {.what = "a sealed record changed on the way",
         .options = tls13,
         .shape =
             [](std::vector<Flight> &flights) {
                 // The client's last flight is the request: its last byte is
                 // the tag's.
                 for (auto it = flights.rbegin(); it != flights.rend(); ++it)
                     if (it->fromClient) {
                         // Flipping one bit of the tag must fail authentication, and nothing may
                         // reach the sink.
                         it->bytes.back() ^= 0x01;
                         break;
                     }
             },
         .reason = EndReason::AuthenticationFailed,
         .plaintext = false},
        {.what = "a record header that is no record's",
         .options = tls13,
         .shape =
             [](std::vector<Flight> &flights) {
                 for (auto it = flights.rbegin(); it != flights.rend(); ++it)
                     if (it->fromClient) {
                         // Overwrites the first version byte of the client's first
                         // application-data record (type 23).
                         it->bytes[recordOf(it->bytes, 23) + 1] = 9; // version byte
                         break;
                     }
             },
         .reason = EndReason::Malformed,
         .plaintext = false},
        {.what = "a handshake message that ends the connection, with more behind it in a record that came in two",
         .options = tls13,
         .shape =
             [](std::vector<Flight> &flights) {
                 // A ClientHello too short to read, then another message:
                 // the first ends the connection while the second is read
                 // from the bytes held between the two pieces.
                 const Bytes messages = {1, 0, 0, 2, 3, 3, 1, 0, 0, 4, 'm', 'o', 'r', 'e'};
                 // Type 22 (handshake), version 3,1, length 14, which fits in the low byte. The
                 // messages are a ClientHello claiming 2 bytes {3,3}, then another of type 1 with
                 // 4 bytes "more".
                 Bytes record = {22, 3, 1, 0, static_cast<std::uint8_t>(messages.size())};
                 record.insert(record.end(), messages.begin(), messages.end());
                 // Splitting after 3 bytes cuts the record header across two feeds.
                 flights = {{.fromClient = true, .bytes = Bytes(record.begin(), record.begin() + 3)},
                            {.fromClient = true, .bytes = Bytes(record.begin() + 3, record.end())}};
             },
         .reason = EndReason::Malformed,
         .plaintext = false},
        {.what = "no secrets, and more sealed bytes than may wait",
         .options = tls13,
         .withSecrets = false,
         .limits = {.heldPerDirection = 1024},
         .shape =
             [](std::vector<Flight> &flights) {
                 // A long request: more than the bound, all waiting.
                 Flight &request = flights.back().fromClient ? flights.back() : flights[flights.size() - 2];
                 // Copying first makes the loop append the original request four times, five in
                 // all, well over the 1024-byte bound. Without secrets, none of it can be opened.
                 const Bytes copy = request.bytes;
                 for (int i = 0; i < 4; ++i)
                     request.bytes.insert(request.bytes.end(), copy.begin(), copy.end());
             },
         .reason = EndReason::HeldTooMuch,
         .plaintext = false},
        {.what = "both directions lose bytes",
         .options = tls13,
         .after =
             [](tls::Connection &c) {
                 // The request was already delivered, so plaintext stays true even though the end
                 // is a Gap.
                 c.abandon(Direction::ClientToServer);
                 c.abandon(Direction::ServerToClient);
             },
         .reason = EndReason::Gap,
         .plaintext = true},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TlsPair> pair = exchange(c.options);
        // "both ends close" sets no after, so close notifications from both ends are added to the
        // session before its flights are taken.
        if (c.reason == EndReason::Closed && !c.after) {
            pair->closes(true);
            pair->closes(false);
        }
        // A copy, so that shape edits only what this connection is fed.
        std::vector<Flight> flights = pair->flights();
        if (c.shape)
            c.shape(flights);
        tls::KeyLog keys;
        if (c.withSecrets)
            addKeyLog(keys, pair->keyLog());
        Collected sink;
        // Without secrets the KeyLog is empty and records can only wait.
        tls::Connection connection(keys, sink, c.limits);
        for (const Flight &f : flights)
            connection.feed(directionOf(f), f.bytes);
        if (c.after)
            c.after(connection);
        EXPECT_EQ(connection.endReason(), c.reason) << c.what;
        // The connection counts as Ended exactly when some reason other than None is reported.
        EXPECT_EQ(connection.state() == tls::ConnectionState::Ended, c.reason != EndReason::None) << c.what;
        EXPECT_EQ(sink.client.find("GET /clip.flv") != std::string::npos, c.plaintext) << c.what << ": " << sink.client;
        if (c.reason != EndReason::None) {
            EXPECT_EQ(connection.heldBytes(), 0u) << c.what << ": an ended connection holds nothing";
        }
    }
}

// The secrets come after the records: what waited is opened in order.
TEST(TlsConnection, RecordsWaitForLateSecrets)
{
    std::unique_ptr<TlsPair> pair = exchange({.version = 0x0304});
    tls::KeyLog keys;
    Collected sink;
    tls::Connection connection(keys, sink, {});
    for (const Flight &f : pair->flights())
        connection.feed(directionOf(f), f.bytes);
    // Without secrets the connection waits rather than ending, and nothing reaches the sink.
    EXPECT_EQ(connection.state(), tls::ConnectionState::AwaitingSecrets);
    EXPECT_TRUE(sink.client.empty());
    addKeyLog(keys, pair->keyLog());
    // Secrets go into the same KeyLog the connection was built with; after lookForSecrets, both
    // whole streams arrive in order.
    connection.lookForSecrets();
    EXPECT_EQ(connection.state(), tls::ConnectionState::Decrypting);
    EXPECT_EQ(sink.client, "GET /clip.flv HTTP/1.1\r\nHost: media.example.test\r\n\r\n");
    EXPECT_EQ(sink.server, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
}

// A record cut anywhere across segments reads the same.
TEST(TlsConnection, RecordsCutAtEveryByte)
{
    std::unique_ptr<TlsPair> pair = exchange({.version = 0x0304});
    tls::KeyLog keys;
    addKeyLog(keys, pair->keyLog());
    // Pieces of 1 and 2 split the 5-byte header, 5 lines up with it, and 7 and 100 cut across
    // records. Each size gets a fresh connection and sink but shares the keys.
    for (std::size_t piece : {1u, 2u, 5u, 7u, 100u}) {
        Collected sink;
        tls::Connection connection(keys, sink, {});
        for (const Flight &f : pair->flights())
            for (std::size_t at = 0; at < f.bytes.size(); at += piece)
                connection.feed(directionOf(f),
                                decoding::ByteView(f.bytes).subspan(at, std::min(piece, f.bytes.size() - at)));
        EXPECT_EQ(sink.server, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << piece;
    }
}

} // namespace
