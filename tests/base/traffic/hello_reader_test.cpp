#include "support/packet_builder.h"
#include "traffic/hello_reader.h"

#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using namespace testsupport;

const Endpoint kClient{"192.0.2.10", 50123};
const Endpoint kServer{"198.51.100.7", 443};
constexpr std::uint32_t kIsn = 0xFFFFFF00u; // the stream's sequence numbers wrap

// A reader whose clock the test moves, and what it found.
class HelloReaderTest : public testing::Test {
protected:
    traffic::HelloReader reader{traffic::HelloReader::Limits{}, [this] { return now; }};
    std::int64_t now = 0;
    std::vector<traffic::EncryptedHello> found;

    void feed(const Bytes &frame, int linkType = 1)
    {
        traffic::EncryptedHello hello;
        if (reader.read(frame, linkType, hello))
            found.push_back(hello);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const traffic::EncryptedHello &h : found)
            out.push_back(h.hello.serverName);
        return out;
    }
};

// The client's bytes after the SYN, as segments of at most `size` bytes.
std::vector<Bytes> segments(const Framing &framing, const Endpoint &client, const Bytes &stream, std::size_t size,
                            std::uint32_t isn = kIsn)
{
    std::vector<Bytes> out;
    for (std::size_t at = 0; at < stream.size(); at += size) {
        const std::size_t n = std::min(size, stream.size() - at);
        out.push_back(tcpSegment(framing, client, kServer, isn + 1 + static_cast<std::uint32_t>(at), kAck | kPush,
                                 ByteSpan(stream).subspan(at, n)));
    }
    return out;
}

Bytes syn(const Framing &framing = {}, const Endpoint &client = kClient, std::uint32_t isn = kIsn)
{
    return tcpSegment(framing, client, kServer, isn, kSyn);
}

TEST_F(HelloReaderTest, HelloInOneSegment)
{
    feed(syn());
    feed(tcpSegment({}, kServer, kClient, 77, kSyn | kAck)); // the server's answer is no client stream
    for (const Bytes &s : segments({}, kClient, tlsRecords(clientHello({"video.example.test"})), 1460))
        feed(s);
    ASSERT_EQ(names(), std::vector<std::string>{"video.example.test"});
    EXPECT_EQ(found[0].protocol, traffic::EncryptedProtocol::Tls);
    EXPECT_EQ(reader.heldBytes(), 0u);
}

// A post-quantum hello (about 1.5 KB) in three segments, in any order and
// with a segment sent twice, overlapping the next.
TEST_F(HelloReaderTest, HelloOverSegmentsInAnyOrderWithRetransmissions)
{
    const Bytes stream = tlsRecords(clientHello({"video.example.test", false, 1216}));
    const std::vector<Bytes> parts = segments({}, kClient, stream, 600);
    ASSERT_EQ(parts.size(), 3u);
    const Bytes overlapping =
        tcpSegment({}, kClient, kServer, kIsn + 1 + 300, kAck, ByteSpan(stream).subspan(300, 600));
    const std::vector<std::vector<Bytes>> orders = {
        {parts[0], parts[1], parts[2]},
        {parts[2], parts[0], parts[1]},
        {parts[1], parts[2], parts[0]},
        {parts[0], parts[0], overlapping, parts[1], parts[2], parts[2]},
    };
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const Endpoint client{kClient.address, static_cast<std::uint16_t>(40000 + i)};
        feed(syn({}, client));
        for (const Bytes &segment : orders[i]) {
            Bytes frame = segment;
            frame[34] = static_cast<std::uint8_t>(client.port >> 8); // this connection's own port
            frame[35] = static_cast<std::uint8_t>(client.port);
            feed(frame);
        }
        ASSERT_EQ(found.size(), i + 1) << "order " << i;
        EXPECT_EQ(found[i].hello.serverName, "video.example.test");
    }
}

TEST_F(HelloReaderTest, ConnectionWhoseOpeningWasNotSeen)
{
    const Bytes stream = tlsRecords(clientHello({"late.example.test", false, 1216}));
    for (const Bytes &s : segments({}, kClient, stream, 1000, 5000))
        feed(s);
    EXPECT_EQ(names(), std::vector<std::string>{"late.example.test"});
}

TEST_F(HelloReaderTest, EveryFramingAndAddressKind)
{
    const std::vector<std::pair<Framing, Endpoint>> cases = {
        {{1, {}}, {"2001:db8::10", 50000}},     {{1, {7}}, {"192.0.2.10", 50001}},
        {{1, {7, 8}}, {"2001:db8::10", 50002}}, {{113, {}}, {"192.0.2.10", 50003}},
        {{276, {}}, {"2001:db8::10", 50004}},   {{276, {9}}, {"192.0.2.10", 50005}},
    };
    for (const auto &[framing, client] : cases) {
        const Endpoint server{client.address.find(':') != std::string::npos ? "2001:db8::7" : "198.51.100.7", 443};
        const Bytes stream = tlsRecords(clientHello({"v" + std::to_string(client.port) + ".example.test"}));
        traffic::EncryptedHello hello;
        reader.read(tcpSegment(framing, client, server, 10, kSyn), framing.linkType, hello);
        for (std::size_t at = 0; at < stream.size(); at += 200)
            feed(tcpSegment(framing, client, server, 11 + static_cast<std::uint32_t>(at), kAck,
                            ByteSpan(stream).subspan(at, std::min<std::size_t>(200, stream.size() - at))),
                 framing.linkType);
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"v50000.example.test", "v50001.example.test", "v50002.example.test",
                                                 "v50003.example.test", "v50004.example.test", "v50005.example.test"}));
}

// A decoy encrypted hello leaves the real name outside; a real one shows the
// provider's name. Either way the outer name is what can be read.
TEST_F(HelloReaderTest, EncryptedClientHelloOffers)
{
    feed(syn());
    for (const Bytes &s : segments({}, kClient, tlsRecords(clientHello({"www.youtube.com", true})), 1460))
        feed(s);
    const Endpoint other{"192.0.2.11", 50124};
    feed(syn({}, other));
    for (const Bytes &s : segments({}, other, tlsRecords(clientHello({"cloudflare-ech.com", true})), 1460))
        feed(s);
    EXPECT_EQ(names(), (std::vector<std::string>{"www.youtube.com", "cloudflare-ech.com"}));
    EXPECT_TRUE(found[0].hello.offersEch && found[1].hello.offersEch);
}

TEST_F(HelloReaderTest, StreamsThatAreNoHelloAreLeftAtOnce)
{
    const Bytes garbage = {0x16, 0x03, 0x01, 0x00, 0x40, 'n', 'o', 't', ' ', 'a', ' ', 'h', 'e', 'l', 'l', 'o'};
    const Bytes http = {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1'};
    feed(syn());
    feed(tcpSegment({}, kClient, kServer, kIsn + 1, kAck, garbage));
    const Endpoint web{"192.0.2.10", 50200};
    feed(syn({}, web));
    feed(tcpSegment({}, web, kServer, kIsn + 1, kAck, http));
    // Later bytes of either connection are not looked at, and nothing is held.
    feed(tcpSegment({}, kClient, kServer, kIsn + 1 + 16, kAck, tlsRecords(clientHello({"x.example.test"}))));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(reader.heldBytes(), 0u);
    feed(tcpSegment({}, kClient, kServer, 0, kFin | kAck));
    EXPECT_EQ(reader.connections(), 1u); // the plain-HTTP one, until it ends or idles
}

// Connections that never finish their hello: whatever comes, the reader
// holds at most its limits, and forgets connections idle for a minute.
TEST_F(HelloReaderTest, MemoryStaysWithinItsBounds)
{
    const traffic::HelloReader::Limits limits;
    Bytes unfinished = tlsRecords(clientHello({"never.example.test", false, 12000}));
    unfinished.resize(9000); // the rest never comes
    for (std::uint32_t i = 0; i < 6000; ++i) {
        const Endpoint client{"10." + std::to_string(i / 250) + "." + std::to_string(i % 250) + ".1", 40000};
        feed(syn({}, client, i));
        feed(tcpSegment({}, client, kServer, i + 1, kAck, unfinished));
        ASSERT_LE(reader.connections(), limits.connections);
        ASSERT_LE(reader.heldBytes(), limits.heldBytes);
    }
    EXPECT_TRUE(found.empty());
    EXPECT_GT(reader.heldBytes(), limits.heldBytes / 2); // the bound is what keeps it, not luck

    // A hello larger than one connection may hold is given up, not grown.
    const Bytes huge = tlsRecords(clientHello({"huge.example.test", false, 20000}));
    feed(syn());
    for (const Bytes &s : segments({}, kClient, huge, 1460))
        feed(s);
    EXPECT_TRUE(found.empty());

    now += limits.idleMs;
    feed(syn({}, {"192.0.2.99", 1}));
    EXPECT_EQ(reader.connections(), 1u);
    EXPECT_EQ(reader.heldBytes(), 0u);
}

TEST_F(HelloReaderTest, ResetForgetsTheConnection)
{
    feed(syn());
    EXPECT_EQ(reader.connections(), 1u);
    feed(tcpSegment({}, kClient, kServer, kIsn + 1, kReset));
    EXPECT_EQ(reader.connections(), 0u);
}

Bytes rfcInitial()
{
    std::ifstream file(std::string(CLIPSNARE_FIXTURES) + "/quic/rfc9001_client_initial.hex");
    std::string line, hex;
    while (std::getline(file, line))
        if (!line.starts_with('#'))
            hex += line;
    return fromHex(hex);
}

TEST_F(HelloReaderTest, QuicRfcClientInitial)
{
    feed(udpDatagram({}, kClient, kServer, rfcInitial()));
    ASSERT_EQ(names(), std::vector<std::string>{"example.com"});
    EXPECT_EQ(found[0].protocol, traffic::EncryptedProtocol::Quic);
    // The same datagram again (a retransmission) is not a new connection.
    feed(udpDatagram({}, kClient, kServer, rfcInitial()));
    EXPECT_EQ(found.size(), 1u);
}

// A post-quantum hello does not fit one Initial packet: its CRYPTO data is
// spread over two, in pieces out of order, as browsers send it. The second
// packet may come under the id the server chose.
TEST_F(HelloReaderTest, QuicHelloOverTwoPacketsInBothVersions)
{
    for (const std::uint32_t version : {decoding::kQuicVersion1, decoding::kQuicVersion2}) {
        const Endpoint client{"2001:db8::10", static_cast<std::uint16_t>(version & 0xFFFF)};
        const Endpoint server{"2001:db8::7", 443};
        const Bytes hello = clientHello({"rr1.googlevideo.com", false, 1216});
        const ByteSpan h(hello);
        const Bytes id = fromHex("0011223344556677");
        const std::size_t cut = 900;
        Bytes first = cryptoFrame(600, h.subspan(600, cut - 600));
        const Bytes head = cryptoFrame(0, h.first(600));
        first.insert(first.end(), head.begin(), head.end());
        const Bytes second = cryptoFrame(cut, h.subspan(cut));

        feed(udpDatagram({1, {5}}, client, server, quicInitial(version, id, 0, first)));
        EXPECT_TRUE(found.empty());
        // The server's answer carries no client Initial.
        feed(udpDatagram({1, {5}}, server, client, quicInitial(version, fromHex("0102030405060708"), 0, {})));
        // The client now addresses the server by the server's id; its keys stay.
        feed(udpDatagram({1, {5}}, client, server, quicInitial(version, fromHex("a1a2a3a4a5a6a7a8"), 1, second, id)));
        ASSERT_EQ(found.size(), 1u) << std::hex << version;
        EXPECT_EQ(found.back().hello.serverName, "rr1.googlevideo.com");
        EXPECT_EQ(found.back().protocol, traffic::EncryptedProtocol::Quic);
        found.clear();
    }
}

// A browser's own hellos, recorded on lo: Chromium opening
// https://www.youtube.com/ over TLS (to openssl s_server) and, with QUIC
// forced, a googlevideo.com address (to a UDP sink that never answers, so it
// repeats its Initial packets); only its packets to port 443. Its TLS hello
// carries a post-quantum key share and an ECH decoy; its QUIC hello spans two
// Initial packets whose CRYPTO frames come cut up and shuffled.
TEST_F(HelloReaderTest, ABrowsersOwnHellos)
{
    char error[PCAP_ERRBUF_SIZE];
    pcap_t *capture = pcap_open_offline(CLIPSNARE_FIXTURES "/browser_hellos.pcap", error);
    ASSERT_NE(capture, nullptr) << error;
    pcap_pkthdr *header;
    const u_char *data;
    while (pcap_next_ex(capture, &header, &data) == 1)
        feed(Bytes(data, data + header->caplen));
    pcap_close(capture);

    std::vector<std::pair<traffic::EncryptedProtocol, std::string>> seen;
    for (const traffic::EncryptedHello &h : found)
        if (std::find(seen.begin(), seen.end(), std::pair{h.protocol, h.hello.serverName}) == seen.end())
            seen.emplace_back(h.protocol, h.hello.serverName);
    EXPECT_NE(
        std::find(seen.begin(), seen.end(), std::pair{traffic::EncryptedProtocol::Tls, std::string("www.youtube.com")}),
        seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(),
                        std::pair{traffic::EncryptedProtocol::Quic, std::string("rr3---sn-4g5e6nze.googlevideo.com")}),
              seen.end());
    const auto youtube = std::find_if(found.begin(), found.end(), [](const traffic::EncryptedHello &h) {
        return h.hello.serverName == "www.youtube.com";
    });
    ASSERT_NE(youtube, found.end());
    EXPECT_TRUE(youtube->hello.offersEch);
}

TEST_F(HelloReaderTest, QuicNoiseIsSkipped)
{
    Bytes forged = rfcInitial();
    forged[600] ^= 0xFF;
    feed(udpDatagram({}, kClient, kServer, forged));
    feed(udpDatagram({}, kClient, kServer, ByteSpan(rfcInitial()).first(1100))); // too short for a client
    feed(udpDatagram({}, kClient, kServer, Bytes(1300, 0xC0)));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(reader.connections(), 0u);
}

} // namespace

namespace {

// A long-header Initial packet of eleven bytes: version 1, a one-byte
// destination id, no source id, no token, a length of one and that one byte.
Bytes tinyInitial(std::uint8_t id)
{
    return {0xC0, 0x00, 0x00, 0x00, 0x01, 0x01, id, 0x00, 0x00, 0x01, 0x5A};
}

// A datagram packed with tiny "Initial" packets costs at most one key
// derivation and the opening of at most two packets, like a real hello:
// lengths are checked before any cryptography, and keys are derived once per
// connection id.
TEST_F(HelloReaderTest, WorkPerDatagramIsBoundedBeforeAnyCryptography)
{
    struct {
        const char *why;
        std::function<Bytes(int)> datagram;
    } cases[] = {
        {"109 tiny Initial packets",
         [](int n) {
             Bytes d;
             for (int i = 0; i < 109; ++i) {
                 const Bytes p = tinyInitial(static_cast<std::uint8_t>(n + i));
                 d.insert(d.end(), p.begin(), p.end());
             }
             return d;
         }},
        {"Initials of room for a sample only, each to its own id",
         [](int n) {
             Bytes d;
             for (int i = 0; i < 40; ++i) {
                 Bytes p = {0xC0, 0x00, 0x00, 0x00, 0x01, 0x01, static_cast<std::uint8_t>(n * 40 + i),
                            0x00, 0x00, 0x15};
                 p.resize(p.size() + 21, 0x5A);
                 d.insert(d.end(), p.begin(), p.end());
             }
             d.resize(std::max<std::size_t>(d.size(), 1200), 0);
             return d;
         }},
    };
    for (const auto &c : cases) {
        for (int n = 0; n < 20; ++n) {
            const traffic::HelloReader::Work before = reader.work();
            feed(udpDatagram({}, kClient, {"198.51.100.7", static_cast<std::uint16_t>(443 + n)}, c.datagram(n)));
            const traffic::HelloReader::Work after = reader.work();
            EXPECT_LE(after.keyDerivations - before.keyDerivations, 1u) << c.why;
            EXPECT_LE(after.packetOpenings - before.packetOpenings, 2u) << c.why;
        }
    }
    EXPECT_TRUE(found.empty());
}

TEST_F(HelloReaderTest, KeysOfAConnectionIdAreDerivedOnce)
{
    const Bytes id = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes junk = quicInitial(decoding::kQuicVersion1, id, 0, cryptoFrame(0, Bytes(40, 0x0E)));
    for (int i = 0; i < 10; ++i)
        feed(udpDatagram({}, kClient, kServer, junk));
    EXPECT_EQ(reader.work().keyDerivations, 1u) << "the same id again is looked up, not derived";
}

// A client that sends its hello in the SYN (TCP Fast Open).
TEST_F(HelloReaderTest, HelloInTheSyn)
{
    const Bytes stream = tlsRecords(clientHello({.serverName = "fast.example"}));
    feed(tcpSegment({}, kClient, kServer, kIsn, kSyn, stream));
    EXPECT_EQ(names(), std::vector<std::string>{"fast.example"});

    // Only its first part in the SYN; the rest follows it.
    found.clear();
    const Endpoint other{"192.0.2.11", 50124};
    feed(tcpSegment({}, other, kServer, kIsn, kSyn, ByteSpan(stream).first(100)));
    feed(tcpSegment({}, other, kServer, kIsn + 101, kAck, ByteSpan(stream).subspan(100)));
    EXPECT_EQ(names(), std::vector<std::string>{"fast.example"});
}

} // namespace
