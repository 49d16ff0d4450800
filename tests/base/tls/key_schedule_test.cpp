// Known answers: RFC 8448's simple 1-RTT trace gives the traffic secrets and
// the keys and IVs made from them; the TLS 1.2 PRF has a published vector.
#include "tls/key_schedule.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

tls::Bytes hex(std::string_view text)
{
    tls::Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

struct TrafficCase {
    const char *what;
    const char *secret;
    const char *key;
    const char *iv;
};

class Tls13TrafficKeys : public testing::TestWithParam<TrafficCase> {};

TEST_P(Tls13TrafficKeys, FromTheTracesSecrets)
{
    const TrafficCase &c = GetParam();
    const tls::CipherSuite *suite = tls::cipherSuite(0x1301);
    ASSERT_NE(suite, nullptr);
    const tls::TrafficKeys keys = tls::tls13TrafficKeys(*suite, hex(c.secret));
    EXPECT_EQ(keys.key, hex(c.key)) << c.what;
    EXPECT_EQ(keys.iv, hex(c.iv)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rfc8448, Tls13TrafficKeys,
    testing::Values(
        TrafficCase{"server handshake",
                    "b6 7b 7d 69 0c c1 6c 4e 75 e5 42 13 cb 2d 37 b4 e9 c9 12 bc de d9 10 5d 42 be fd 59 d3 91 ad 38",
                    "3f ce 51 60 09 c2 17 27 d0 f2 e4 e8 6e e4 03 bc", "5d 31 3e b2 67 12 76 ee 13 00 0b 30"},
        TrafficCase{"client handshake",
                    "b3 ed db 12 6e 06 7f 35 a7 80 b3 ab f4 5e 2d 8f 3b 1a 95 07 38 f5 2e 96 00 74 6a 0e 27 a5 5a 21",
                    "db fa a6 93 d1 76 2c 5b 66 6a f5 d9 50 25 8d 01", "5b d3 c7 1b 83 6e 0b 76 bb 73 26 5f"},
        TrafficCase{"server application",
                    "a1 1a f9 f0 55 31 f8 56 ad 47 11 6b 45 a9 50 32 82 04 b4 f4 4b fb 6b 3a 4b 4f 1f 3f cb 63 16 43",
                    "9f 02 28 3b 6c 9c 07 ef c2 6b b9 f2 ac 92 e3 56", "cf 78 2b 88 dd 83 54 9a ad f1 e9 84"}));

TEST(KeySchedule, FinishedKeyOfTheServer)
{
    // The label layout itself: "finished" with an empty context.
    const tls::Bytes finished = tls::hkdfExpandLabel(
        tls::Hash::Sha256,
        hex("b6 7b 7d 69 0c c1 6c 4e 75 e5 42 13 cb 2d 37 b4 e9 c9 12 bc de d9 10 5d 42 be fd 59 d3 91 ad 38"),
        "finished", {}, 32);
    EXPECT_EQ(finished,
              hex("00 8d 3b 66 f8 16 ea 55 9f 96 b5 37 e8 85 c3 1f c0 68 bf 49 2c 65 2f 01 f2 88 a1 d8 cd c1 9f c8"));
}

TEST(KeySchedule, Tls12PrfPublishedVector)
{
    const tls::Bytes out = tls::tls12Prf(tls::Hash::Sha256, hex("9b be 43 6b a9 40 f0 17 b1 76 52 84 9a 71 db 35"),
                                         "test label", hex("a0 ba 9f 93 6c da 31 18 27 a6 f7 96 ff d5 19 8c"), 100);
    EXPECT_EQ(out, hex("e3 f2 29 ba 72 7b e1 7b 8d 12 26 20 55 7c d4 53 c2 aa b2 1d 07 c3 d4 95 32 9b 52 d4 e6 1e db 5a"
                       "6b 30 17 91 e9 0d 35 c9 c9 a4 6b 4e 14 ba f9 af 0f a0 22 f7 07 7d ef 17 ab fd 37 97 c0 56 4b ab"
                       "4f bc 91 66 6e 9d ef 9b 97 fc e3 4f 79 67 89 ba a4 80 82 d1 22 ee 42 c5 a7 2e 5a 51 10 ff f7 01"
                       "87 34 7b 66"));
}

TEST(KeySchedule, Tls12KeyBlockSplitsKeysThenIvs)
{
    // The key block is client key, server key, client IV, server IV: the
    // split is checked against the PRF's own output.
    const tls::CipherSuite *suite = tls::cipherSuite(0xC02F);
    ASSERT_NE(suite, nullptr);
    const tls::Bytes master(48, 0x42), clientRandom(32, 0x01), serverRandom(32, 0x02);
    tls::Bytes seed = serverRandom;
    seed.insert(seed.end(), clientRandom.begin(), clientRandom.end());
    const tls::Bytes block = tls::tls12Prf(tls::Hash::Sha256, master, "key expansion", seed, 40);
    const tls::Tls12Keys keys = tls::tls12Keys(*suite, master, clientRandom, serverRandom);
    EXPECT_EQ(keys.client.key, tls::Bytes(block.begin(), block.begin() + 16));
    EXPECT_EQ(keys.server.key, tls::Bytes(block.begin() + 16, block.begin() + 32));
    EXPECT_EQ(keys.client.iv, tls::Bytes(block.begin() + 32, block.begin() + 36));
    EXPECT_EQ(keys.server.iv, tls::Bytes(block.begin() + 36, block.end()));
}

TEST(CipherSuites, OnlyAeadSuitesAreKnown)
{
    EXPECT_NE(tls::cipherSuite(0x1303), nullptr);
    EXPECT_TRUE(tls::cipherSuite(0x1302)->tls13);
    EXPECT_EQ(tls::cipherSuite(0xCCA8)->fixedIvLength, 12);
    EXPECT_EQ(tls::cipherSuite(0x002F), nullptr); // AES128-SHA, a CBC suite
}

} // namespace
