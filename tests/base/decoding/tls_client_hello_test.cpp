/*
 * Checks the TLS ClientHello readers. parseClientHello takes a bare handshake message and returns
 * its server name and whether it offers ECH. clientHelloFromRecords gathers that message out of
 * one or more TLS records, and clientHelloFromCryptoStream finds it at the start of a QUIC CRYPTO
 * stream. Messages come from the clientHello builder, and the two scanners are shown to answer
 * Complete, NeedMore or NotAHello by how much of a hello the bytes hold.
 */
#include "decoding/tls_client_hello.h"
#include "support/packet_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

TEST(ClientHello, ReadsTheServerNameAndTheEchOffer)
{
    const auto plain = decoding::parseClientHello(clientHello({"Video.Example.TEST"}));
    ASSERT_TRUE(plain);
    // The name comes back lower-cased.
    EXPECT_EQ(plain->serverName, "video.example.test");
    EXPECT_FALSE(plain->offersEch);

    const auto ech = decoding::parseClientHello(clientHello({"cloudflare-ech.com", true, 1216}));
    ASSERT_TRUE(ech);
    EXPECT_EQ(ech->serverName, "cloudflare-ech.com");
    EXPECT_TRUE(ech->offersEch);

    // A hello with no server name still parses, with an empty name.
    const auto nameless = decoding::parseClientHello(clientHello({}));
    ASSERT_TRUE(nameless);
    EXPECT_EQ(nameless->serverName, "");
}

TEST(ClientHello, NamesNoHostHasAreNotTaken)
{
    // Each of these still yields a hello, so a name a host cannot have drops only the name, not
    // the message.
    for (const char *name : {"bad name.example", "line\nfeed.example", "quote\".example", ".", "a..b%00"}) {
        const auto hello = decoding::parseClientHello(clientHello({name}));
        ASSERT_TRUE(hello) << name;
        EXPECT_EQ(hello->serverName, "") << name;
    }
    const auto trailingDot = decoding::parseClientHello(clientHello({"media.example."}));
    // A single trailing dot is removed rather than refused.
    EXPECT_EQ(trailingDot->serverName, "media.example");
}

TEST(ClientHello, MalformedMessagesAreRefusedAtEveryCut)
{
    const Bytes whole = clientHello({"video.example.test"});
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        Bytes shorter(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        // Every strict prefix is refused while the length field still promises the whole message.
        EXPECT_FALSE(decoding::parseClientHello(shorter)) << cut;
        // The same cut with the lengths made to agree: extension lengths lie.
        if (cut >= 4) {
            // Bytes 1 to 3 hold the 24-bit length of what follows the 4-byte header, so cut - 4
            // makes the header claim exactly the bytes present.
            shorter[1] = static_cast<std::uint8_t>((cut - 4) >> 16);
            shorter[2] = static_cast<std::uint8_t>((cut - 4) >> 8);
            shorter[3] = static_cast<std::uint8_t>(cut - 4);
            const auto hello = decoding::parseClientHello(shorter);
            if (hello) { // only a cut right after the compression methods is a hello
                EXPECT_EQ(hello->serverName, "") << cut;
            }
        }
    }
    Bytes serverHello = whole;
    // Byte 0 is the handshake type; a message of type 0x02 is refused.
    serverHello[0] = 0x02;
    EXPECT_FALSE(decoding::parseClientHello(serverHello));
}

TEST(ClientHelloRecords, GathersTheMessageAcrossRecordsAndSaysWhatIsMissing)
{
    const Bytes message = clientHello({"video.example.test", false, 1216});
    std::vector<std::uint8_t> gathered;
    // Record sizes of 16384, 100 and 1 put the message in one record, in several, and one byte per
    // record. The gathered bytes must equal the message with every record header removed.
    for (const std::size_t recordSize : {std::size_t{16384}, std::size_t{100}, std::size_t{1}}) {
        const Bytes stream = tlsRecords(message, recordSize);
        EXPECT_EQ(decoding::clientHelloFromRecords(stream, gathered), decoding::HelloScan::Complete) << recordSize;
        EXPECT_EQ(gathered, message) << recordSize;
        for (const std::size_t cut :
             {std::size_t{0}, std::size_t{3}, std::size_t{5}, std::size_t{9}, stream.size() / 2, stream.size() - 1})
            EXPECT_EQ(decoding::clientHelloFromRecords(ByteSpan(stream).first(cut), gathered),
                      decoding::HelloScan::NeedMore)
                << recordSize << " cut at " << cut;
    }
    // Bytes after the hello (the next record) do not matter.
    Bytes followed = tlsRecords(message);
    followed.insert(followed.end(), {0x14, 0x03, 0x03, 0x00, 0x01, 0x01});
    EXPECT_EQ(decoding::clientHelloFromRecords(followed, gathered), decoding::HelloScan::Complete);
}

TEST(ClientHelloRecords, OtherStreamsAreNotHellos)
{
    std::vector<std::uint8_t> gathered;
    // Each case fails at a different check: the record type, the bytes inside the record, a zero
    // or too-large record length, and a record of another type arriving before the hello is whole.
    const std::vector<Bytes> others = {
        Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}, // plain HTTP
        Bytes{0x17, 0x03, 0x03, 0x00, 0x10, 1, 2, 3}, // application data
        Bytes{0x16, 0x03, 0x01, 0x00, 0x05, 'G', 'A', 'R', 'B', 'A'}, // garbage after a record header
        Bytes{0x16, 0x03, 0x01, 0x00, 0x00}, // an empty record
        Bytes{0x16, 0x03, 0x01, 0xFF, 0xFF, 0x01}, // a record longer than TLS allows
        Bytes{0x16, 0x03, 0x01, 0x00, 0x02, 0x01, 0x00, 0x15, 0x03, 0x01, 0x00, 0x02}, // an alert inside the hello
    };
    for (const Bytes &stream : others)
        EXPECT_EQ(decoding::clientHelloFromRecords(stream, gathered), decoding::HelloScan::NotAHello) << int(stream[0]);
}

TEST(ClientHelloCrypto, TheMessageStandsAtTheStreamStart)
{
    const Bytes message = clientHello({"video.example.test"});
    std::size_t length = 0;
    // length reports how many stream bytes the message takes, here all of them.
    EXPECT_EQ(decoding::clientHelloFromCryptoStream(message, length), decoding::HelloScan::Complete);
    EXPECT_EQ(length, message.size());
    // Three bytes are short of the 4-byte handshake header, so the scan waits instead of refusing.
    EXPECT_EQ(decoding::clientHelloFromCryptoStream(ByteSpan(message).first(3), length), decoding::HelloScan::NeedMore);
    EXPECT_EQ(decoding::clientHelloFromCryptoStream(ByteSpan(message).first(message.size() - 1), length),
              decoding::HelloScan::NeedMore);
    // A type byte of 0x02 is refused at once, although its length says one more byte is due.
    EXPECT_EQ(decoding::clientHelloFromCryptoStream(Bytes{0x02, 0, 0, 1}, length), decoding::HelloScan::NotAHello);
}

} // namespace
