/*
 * Checks the QUIC Initial path from end to end. quicClientInitialKeys derives key, IV and header
 * key from a version and a destination connection id, and quicLongPacketAt parses the long header.
 * openQuicInitial then removes protection into a plaintext buffer, cryptoFramesOf collects its
 * CRYPTO frames, and parseClientHello reads the server name from their data. Known-answer fixtures
 * for two versions drive the full chain, while hand-edited packets and plaintexts show where each
 * step refuses input.
 */
#include "decoding/quic_initial.h"
#include "support/packet_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace testsupport;

const Bytes kRfcDestinationId = fromHex("8394c8f03e515708");

// A hex fixture: '#' lines are comments.
Bytes hexFixture(const std::string &name)
{
    // Fixtures come from the directory named by CLIPSNARE_FIXTURES. The hex of all non-comment
    // lines is joined before conversion, so line breaks carry no meaning.
    std::ifstream file(std::string(CLIPSNARE_FIXTURES) + "/quic/" + name);
    std::string line, hex;
    while (std::getline(file, line))
        if (!line.starts_with('#'))
            hex += line;
    return fromHex(hex);
}

std::string hexOf(ByteSpan bytes)
{
    // Each byte becomes two lower-case digits, high nibble first, matching the expected key
    // strings in the table.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct KnownAnswer {
    const char *name;
    std::uint32_t version;
    const char *fixture;
    const char *key, *iv, *headerKey;
};

class QuicKnownAnswers : public testing::TestWithParam<KnownAnswer> {};

// The RFCs' worked example: keys from the connection id, then the protected
// client Initial opened to its CRYPTO frame and the hello inside.
TEST_P(QuicKnownAnswers, OpenTheRfcClientInitial)
{
    const KnownAnswer &k = GetParam();
    const auto keys = decoding::quicClientInitialKeys(k.version, kRfcDestinationId);
    ASSERT_TRUE(keys);
    EXPECT_EQ(hexOf(keys->key), k.key);
    EXPECT_EQ(hexOf(keys->iv), k.iv);
    EXPECT_EQ(hexOf(keys->headerKey), k.headerKey);

    const Bytes packet = hexFixture(k.fixture);
    // The fixture is one whole datagram, and the parsed header must claim exactly these 1200
    // bytes.
    ASSERT_EQ(packet.size(), 1200u);
    const auto header = decoding::quicLongPacketAt(packet);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->initial);
    EXPECT_EQ(header->version, k.version);
    EXPECT_EQ(Bytes(header->destinationId.begin(), header->destinationId.end()), kRfcDestinationId);
    EXPECT_EQ(header->size, 1200u);

    std::vector<std::uint8_t> plaintext;
    ASSERT_TRUE(decoding::openQuicInitial(packet, *header, *keys, plaintext));
    EXPECT_EQ(plaintext.size(), 1162u);
    std::vector<decoding::CryptoFrame> frames;
    ASSERT_TRUE(decoding::cryptoFramesOf(plaintext, frames));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].offset, 0u);
    EXPECT_EQ(frames[0].data.size(), 241u);
    const auto hello = decoding::parseClientHello(frames[0].data);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->serverName, "example.com");

    // One bit changed anywhere after the header protection's reach is caught.
    for (const std::size_t at : {std::size_t{7}, std::size_t{100}, packet.size() - 1}) {
        Bytes forged = packet;
        forged[at] ^= 0x01;
        const auto forgedHeader = decoding::quicLongPacketAt(forged);
        // A changed byte may break the header itself or only the protection, and either refusal
        // passes the check. The check fails only when both steps accept the altered packet.
        EXPECT_FALSE(forgedHeader && decoding::openQuicInitial(forged, *forgedHeader, *keys, plaintext)) << at;
    }
}

// Each case is named by its name field, so a failure names the version it came from.
INSTANTIATE_TEST_SUITE_P(Rfcs, QuicKnownAnswers,
                         testing::Values(KnownAnswer{"Version1", decoding::kQuicVersion1, "rfc9001_client_initial.hex",
                                                     "1f369613dd76d5467730efcbe3b1a22d", "fa044b2f42a3fd3b46fb255c",
                                                     "9f50449e04a0e810283a1e9933adedd2"},
                                         KnownAnswer{"Version2", decoding::kQuicVersion2, "rfc9369_client_initial.hex",
                                                     "8b1a0bc121284290a29e0971b5cd045d", "91f73e2351d8fa91660e909f",
                                                     "45b95e15235d6f45a6b19cbcb0294ba9"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(QuicInitial, OtherPacketsAndVersionsAreNotInitials)
{
    Bytes packet = hexFixture("rfc9001_client_initial.hex");
    EXPECT_FALSE(decoding::quicClientInitialKeys(0xFF00001D, kRfcDestinationId)); // a draft version
    Bytes draft = packet;
    // Byte 4 is the last byte of the version field, so this packet carries a version the parser
    // does not accept.
    draft[4] = 0x02;
    EXPECT_FALSE(decoding::quicLongPacketAt(draft));
    Bytes shortHeader = packet;
    // With the top bit clear, the first byte marks a short header, which quicLongPacketAt refuses.
    shortHeader[0] = 0x40;
    EXPECT_FALSE(decoding::quicLongPacketAt(shortHeader));
    Bytes handshake = packet;
    handshake[0] = 0xE0; // version 1 type 2
    const auto header = decoding::quicLongPacketAt(handshake);
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->initial);
    // Cuts at 5 and 12 end inside the header, and 1199 leaves the packet one byte short of its
    // declared 1200, so a length that runs past the buffer is refused.
    for (const std::size_t cut : {std::size_t{5}, std::size_t{12}, std::size_t{20}, std::size_t{1199}})
        EXPECT_FALSE(decoding::quicLongPacketAt(ByteSpan(packet).first(cut))) << cut;
    Bytes longId = packet;
    longId[5] = 21; // connection ids are at most 20 bytes in versions 1 and 2
    EXPECT_FALSE(decoding::quicLongPacketAt(longId));
}

TEST(QuicInitial, FramesAnInitialMayCarry)
{
    const Bytes hello = {0x01, 0x00, 0x00, 0x02, 0xAA, 0xBB};
    // PING, PADDING, both ACK forms and CONNECTION_CLOSE are stepped over while CRYPTO frames are
    // kept. They stay in packet order rather than offset order, so the frame at 300 comes first.
    Bytes plaintext = {0x01, 0x00, 0x00}; // PING, PADDING
    plaintext.insert(plaintext.end(), {0x02, 0x05, 0x00, 0x01, 0x00, 0x01, 0x01}); // ACK, one more range
    plaintext.insert(plaintext.end(), {0x03, 0x05, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03}); // ACK with ECN counts
    const Bytes second = cryptoFrame(300, hello);
    plaintext.insert(plaintext.end(), second.begin(), second.end());
    const Bytes first = cryptoFrame(0, ByteSpan(hello).first(2));
    plaintext.insert(plaintext.end(), first.begin(), first.end());
    plaintext.insert(plaintext.end(), {0x1C, 0x01, 0x00, 0x02, 'n', 'o'}); // CONNECTION_CLOSE

    std::vector<decoding::CryptoFrame> frames;
    ASSERT_TRUE(decoding::cryptoFramesOf(plaintext, frames));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].offset, 300u);
    EXPECT_EQ(frames[0].data.size(), hello.size());
    EXPECT_EQ(frames[1].offset, 0u);

    // In the third case the range count 0x3F asks for 63 further ranges after one byte. In the
    // last, 0x80 opens a four-byte variable-length offset of which only that byte is present.
    for (const Bytes &bad : {Bytes{0x08, 0x00, 0x00}, // a STREAM frame has no place here
                             Bytes{0x06, 0x00, 0x10, 0x01}, // CRYPTO longer than the packet
                             Bytes{0x02, 0x05, 0x00, 0x3F, 0x00}, // more ACK ranges than bytes
                             Bytes{0x06, 0x80}}) {
        // frames is reused from the good case; only the return value is checked here.
        EXPECT_FALSE(decoding::cryptoFramesOf(bad, frames)) << int(bad[0]);
    }
}

} // namespace
