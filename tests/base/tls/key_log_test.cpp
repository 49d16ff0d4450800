#include "tls/key_log.h"
#include "tls/key_log_file.h"
#include "tls/pcapng_secrets.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

namespace {

std::string repeat(const char *pair, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += pair;
    return s;
}

tls::ClientRandom randomOf(std::uint8_t b)
{
    tls::ClientRandom r;
    r.fill(b);
    return r;
}

struct LineCase {
    std::string line;
    bool stored;
};

class KeyLogLines : public testing::TestWithParam<LineCase> {};

TEST_P(KeyLogLines, TakesOnlyWellFormedSecrets)
{
    tls::KeyLog log;
    EXPECT_EQ(log.addLine(GetParam().line), GetParam().stored) << GetParam().line;
    EXPECT_EQ(log.size(), GetParam().stored ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeyLogLines,
    testing::Values(LineCase{"CLIENT_RANDOM " + repeat("ab", 32) + " " + repeat("cd", 48), true},
                    LineCase{"CLIENT_RANDOM " + repeat("ab", 32) + " " + repeat("cd", 48) + "\r\n", true},
                    LineCase{"SERVER_TRAFFIC_SECRET_0 " + repeat("AB", 32) + " " + repeat("cd", 48), true},
                    LineCase{"CLIENT_HANDSHAKE_TRAFFIC_SECRET " + repeat("ab", 32) + " " + repeat("cd", 32), true},
                    LineCase{"CLIENT_RANDOM " + repeat("ab", 32) + " " + repeat("cd", 32), false}, // master is 48
                    LineCase{"CLIENT_RANDOM " + repeat("ab", 31) + " " + repeat("cd", 48), false},
                    LineCase{"CLIENT_RANDOM " + repeat("zz", 32) + " " + repeat("cd", 48), false},
                    LineCase{"EXPORTER_SECRET " + repeat("ab", 32) + " " + repeat("cd", 32), false},
                    LineCase{"# CLIENT_RANDOM comment", false}, LineCase{"", false},
                    LineCase{"CLIENT_RANDOM " + repeat("ab", 32) + " " + repeat("cd", 48) + " extra", false}));

TEST(KeyLog, SecretsOfOneConnectionGatherUnderItsRandom)
{
    tls::KeyLog log;
    const std::string random = repeat("11", 32);
    ASSERT_TRUE(log.addLine("CLIENT_HANDSHAKE_TRAFFIC_SECRET " + random + " " + repeat("01", 32)));
    ASSERT_TRUE(log.addLine("SERVER_TRAFFIC_SECRET_0 " + random + " " + repeat("02", 32)));
    const tls::ConnectionSecrets *secrets = log.find(randomOf(0x11));
    ASSERT_NE(secrets, nullptr);
    EXPECT_TRUE(secrets->clientHandshake.present());
    EXPECT_FALSE(secrets->serverHandshake.present());
    EXPECT_EQ(secrets->serverTraffic.bytes[0], 0x02);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(log.generation(), 2u);
}

// 60,000 randoms that differ only outside the bytes a plain hash would
// read: they spread over the table like random ones.
TEST(KeyLog, CraftedRandomsDoNotShareABucket)
{
    tls::KeyLog log;
    for (int i = 0; i < 60'000; ++i) {
        char varying[9];
        std::snprintf(varying, sizeof varying, "%08x", i);
        const std::string random = repeat("00", 28) + varying;
        ASSERT_TRUE(log.addLine("CLIENT_RANDOM " + random + " " + repeat("cd", 48)));
    }
    EXPECT_EQ(log.size(), 50'000u);
    EXPECT_LT(log.longestBucket(), 16u);
}

TEST(KeyLog, BoundedOldestGoesFirst)
{
    tls::KeyLog log(3);
    for (int i = 1; i <= 5; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", i);
        ASSERT_TRUE(log.addLine("CLIENT_RANDOM " + repeat(pair, 32) + " " + repeat("cd", 48)));
    }
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log.find(randomOf(1)), nullptr);
    EXPECT_EQ(log.find(randomOf(2)), nullptr);
    EXPECT_NE(log.find(randomOf(5)), nullptr);
    // Newest first, the claimed ones left out.
    log.find(randomOf(5))->matched = true;
    const auto unclaimed = log.unclaimed(5);
    ASSERT_EQ(unclaimed.size(), 2u);
    EXPECT_EQ(unclaimed[0]->clientRandom, randomOf(4));
}

TEST(KeyLogFile, FollowsAppendsWholeLinesTruncationAndReplacement)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("keys.log").toStdString();
    tls::KeyLogFile file(path);
    tls::KeyLog log;
    EXPECT_EQ(file.look(log), tls::KeyLogFile::Look::Missing);

    const std::string first = "CLIENT_RANDOM " + repeat("01", 32) + " " + repeat("cd", 48) + "\n";
    const std::string second = "CLIENT_RANDOM " + repeat("02", 32) + " " + repeat("cd", 48) + "\n";
    {
        std::ofstream out(path);
        out << first << second.substr(0, 40); // the second line half written
    }
    EXPECT_EQ(file.look(log), tls::KeyLogFile::Look::Read);
    EXPECT_EQ(log.size(), 1u);
    {
        std::ofstream out(path, std::ios::app);
        out << second.substr(40);
    }
    file.look(log);
    EXPECT_NE(log.find(randomOf(2)), nullptr);

    // Cut short and written anew: read again from the start.
    log.clear();
    {
        std::ofstream out(path, std::ios::trunc);
        out << "CLIENT_RANDOM " + repeat("03", 32) + " " + repeat("cd", 48) + "\n";
    }
    file.look(log);
    EXPECT_NE(log.find(randomOf(3)), nullptr);

    // Replaced by another file of the same name, longer than the old one.
    const std::string other = dir.filePath("other.log").toStdString();
    {
        std::ofstream out(other);
        out << first << second << "CLIENT_RANDOM " + repeat("04", 32) + " " + repeat("cd", 48) + "\n";
    }
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    log.clear();
    file.look(log);
    EXPECT_EQ(log.size(), 3u);
}

TEST(KeyLogFile, ADirectoryOrUnreadableFileFailsWithItsPathOnly)
{
    QTemporaryDir dir;
    tls::KeyLogFile file(dir.path().toStdString());
    tls::KeyLog log;
    std::string why;
    EXPECT_EQ(file.look(log, &why), tls::KeyLogFile::Look::Failed);
    EXPECT_NE(why.find(dir.path().toStdString()), std::string::npos);
}

TEST(KeyLogFile, AnEndlessLineIsNotHeld)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("keys.log").toStdString();
    {
        std::ofstream out(path);
        out << std::string(1 << 20, 'A') << "\nCLIENT_RANDOM " + repeat("05", 32) + " " + repeat("cd", 48) + "\n";
    }
    tls::KeyLogFile file(path);
    tls::KeyLog log;
    file.look(log);
    EXPECT_EQ(log.size(), 1u);
}

TEST(PcapngSecrets, AClassicCaptureFileHasNone)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("plain.pcap").toStdString();
    {
        std::ofstream out(path, std::ios::binary);
        const unsigned char header[24] = {0xd4, 0xc3, 0xb2, 0xa1, 2, 0, 4, 0};
        out.write(reinterpret_cast<const char *>(header), sizeof header);
    }
    tls::KeyLog log;
    const tls::EmbeddedSecrets found = tls::readPcapngSecrets(path, log);
    EXPECT_TRUE(found.readable);
    EXPECT_EQ(found.blocks, 0u);
    EXPECT_FALSE(tls::readPcapngSecrets(dir.filePath("missing").toStdString(), log).readable);
}

// Two sections, one written little-endian and one big-endian, a large
// packet block between them, and a secrets block in each.
TEST(PcapngSecrets, SecretsBlocksWhereverTheyStandInEitherByteOrder)
{
    auto put32 = [](std::string &out, std::uint32_t v, bool big) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(big ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    auto block = [&](std::uint32_t type, const std::string &body, bool big) {
        std::string b;
        const auto length = static_cast<std::uint32_t>(12 + (body.size() + 3) / 4 * 4);
        put32(b, type, big);
        put32(b, length, big);
        b += body + std::string((4 - body.size() % 4) % 4, '\0');
        put32(b, length, big);
        return b;
    };
    auto section = [&](bool big) {
        std::string body;
        put32(body, 0x1A2B3C4D, big);
        body += std::string(4, '\0') + std::string(8, '\xff');
        return block(0x0A0D0D0A, body, big);
    };
    auto secrets = [&](const std::string &lines, bool big) {
        std::string body;
        put32(body, 0x544C534B, big);
        put32(body, static_cast<std::uint32_t>(lines.size()), big);
        return block(0x0000000A, body + lines, big);
    };
    const std::string first = "CLIENT_RANDOM " + repeat("01", 32) + " " + repeat("cd", 48) + "\n";
    const std::string second = "CLIENT_RANDOM " + repeat("02", 32) + " " + repeat("cd", 48);
    const std::string file = section(false) + secrets(first, false) + block(6, std::string(5 << 20, 'p'), false)
                             + section(true) + secrets(second, true);
    QTemporaryDir dir;
    const std::string path = dir.filePath("two.pcapng").toStdString();
    std::ofstream(path, std::ios::binary) << file;
    tls::KeyLog log;
    const tls::EmbeddedSecrets found = tls::readPcapngSecrets(path, log);
    EXPECT_EQ(found.blocks, 2u);
    EXPECT_EQ(found.lines, 2u);
    EXPECT_NE(log.find(randomOf(1)), nullptr);
    EXPECT_NE(log.find(randomOf(2)), nullptr);

    // Cut inside the last block: the first secrets stand.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file.substr(0, file.size() - 10);
    tls::KeyLog cut;
    EXPECT_EQ(tls::readPcapngSecrets(path, cut).blocks, 1u);
}

} // namespace
