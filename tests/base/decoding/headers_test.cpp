/*
 * Checks the fixed-offset header decoders clsEthernet, clsIP and clsTCP and the byte helpers they
 * rest on. Each test builds a 54-byte frame with frameWith, patches the bytes under test and reads
 * the decoded fields back. Most 16-bit and 32-bit fields come back signed, so high bytes give
 * negative numbers. The same decoder object is reused across Decode calls to show which fields a
 * call overwrites, and that a frame too short for its header leaves every earlier field in place.
 */
#include "decoding/ethernet.h"
#include "decoding/ip.h"
#include "decoding/net_convert.h"
#include "decoding/tcp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 54-byte Ethernet + IPv4 + TCP frame with chosen bytes patched in.
Bytes frameWith(std::initializer_list<std::pair<std::size_t, std::uint8_t>> patches, std::size_t size = 54)
{
    // The defaults give Ethernet type 08 00, IPv4 version 4 with a five-word header, and protocol
    // 6, so an unpatched frame decodes as IPv4 carrying TCP. Patches go through at(), so an offset
    // past the size throws instead of writing.
    Bytes f(size, 0);
    // IPv4 carrying TCP, as far as the frame reaches.
    for (auto [at, value] : {std::pair<std::size_t, std::uint8_t>{12, 0x08}, {14, 0x45}, {23, 6}})
        if (at < size)
            f[at] = value;
    for (auto [at, value] : patches)
        f.at(at) = value;
    return f;
}

TEST(Conversions, BytesToIntegerBothOrders)
{
    struct {
        std::uint8_t high, low;
        std::int16_t value;
    } cases[] = {{0x00, 0x50, 80}, {0xFF, 0xFF, -1}, {0x80, 0x00, -32768}, {0xC3, 0x50, -15536}, {0x7F, 0xFF, 32767}};
    for (auto c : cases) {
        EXPECT_EQ(decoding::BytesToInteger(c.high, c.low), c.value);
        EXPECT_EQ(decoding::BytesToInteger(c.low, c.high, decoding::ByteOrder::LowHigh), c.value);
    }
}

TEST(Conversions, WordsToLongAndMacToString)
{
    // The high word comes first: 0x1234 and -1 (0xFFFF) make 0x1234FFFF = 305463295, and -1, -2
    // make 0xFFFFFFFE, which read signed is -2.
    EXPECT_EQ(decoding::WordsToLong(0, 256), 256);
    EXPECT_EQ(decoding::WordsToLong(-1, -2), -2);
    EXPECT_EQ(decoding::WordsToLong(0x1234, -1), 305463295);
    const Bytes mac = {0x00, 0x0A, 0xFF, 0x01, 0xB2, 0x3C, 0x99};
    // The third argument counts bytes past the start, so a start of 0 and a count of 5 give six
    // bytes.
    EXPECT_EQ(decoding::MacToString(mac, 0, 5), "00:0A:FF:01:B2:3C");
    EXPECT_EQ(decoding::MacToString(mac, 5, 5), "3C:99") << "stops at the end of the frame";
}

TEST(Ethernet, TypeTable)
{
    // The type bytes are read as a signed 16-bit number, so 0x86DD gives -31011 and 0x88CC gives
    // -30516. A value of 1500 or less is an 802.3 length, which adds an LLC part and moves
    // LastByte from 13 to 21, and bytes 14 and 15 then pick the encapsulation name. 1501 fits
    // neither case and is printed as hex without leading zeros.
    struct {
        std::uint8_t t0, t1, b14, b15;
        const char *code;
        const char *text;
        int last;
    } cases[] = {
        {0x08, 0x00, 0, 0, "2048", "[IPv4]", 13},
        {0x86, 0xDD, 0, 0, "-31011", "[IPv6]", 13},
        {0x08, 0x06, 0, 0, "2054", "[Arp]", 13},
        {0x88, 0xCC, 0, 0, "-30516", " Unknown ->TypeCode: 88CC", 13},
        {0x05, 0xDC, 0xF0, 0xF0, "1500", "[Ethernet IEEE 802.3] [NETBIOS LLC Encapsulation]", 21},
        {0x00, 0x40, 0xFF, 0xFF, "64", "[Ethernet IEEE 802.3] [IPX RAW 802.3 Encapsulation]", 21},
        {0x00, 0x40, 0xF0, 0xFF, "64", "[Ethernet IEEE 802.3]", 21},
        {0x05, 0xDD, 0, 0, "1501", " Unknown ->TypeCode: 5DD", 13},
    };
    for (auto c : cases) {
        decoding::clsEthernet e;
        e.Decode(frameWith({{12, c.t0}, {13, c.t1}, {14, c.b14}, {15, c.b15}}));
        EXPECT_EQ(e.TypeCode(), c.code);
        EXPECT_EQ(e.TypeCodeString(), c.text);
        EXPECT_EQ(e.LastByte(), c.last) << c.text;
    }
}

TEST(Ethernet, AddressesAndRedecoding)
{
    decoding::clsEthernet e;
    // Bytes 0 to 5 are the destination and 6 to 11 the source. Type 05 DC marks 802.3, so bytes 14
    // and 16 are read as DSAP and Control.
    e.Decode(frameWith({{0, 0x00},
                        {1, 0x0A},
                        {2, 0xFF},
                        {3, 0x01},
                        {4, 0xB2},
                        {5, 0x3C},
                        {6, 0xAB},
                        {11, 0x01},
                        {12, 0x05},
                        {13, 0xDC},
                        {14, 0xF0},
                        {15, 0xF0},
                        {16, 0x03}}));
    EXPECT_EQ(e.DestinationMAC(), "00:0A:FF:01:B2:3C");
    EXPECT_EQ(e.SourceMAC(), "AB:00:00:00:00:01");
    EXPECT_EQ(e.LastByte(), 21);
    EXPECT_EQ(e.Control(), 3);
    e.Decode(frameWith({{12, 0x08}, {13, 0x00}}));
    EXPECT_EQ(e.LastByte(), 13);
    EXPECT_EQ(e.TypeCodeString(), "[IPv4]");
    EXPECT_EQ(e.DSAP(), 0xF0) << "LLC fields keep their values for Ethernet II";
}

TEST(Ip, FieldsFromFixedPositions)
{
    decoding::clsIP ip;
    // Byte 14 = 0x46 gives version 4 and header length 6. Bytes 18 and 19 = 0xABCD give 43981 -
    // 65536 = -21555. For bytes 20 and 21 = 0x20B9, only the low 13 bits form the offset: 0x00B9 =
    // 185.
    ip.Decode(frameWith({{14, 0x46},
                         {16, 0x05},
                         {17, 0xDC},
                         {18, 0xAB},
                         {19, 0xCD},
                         {20, 0x20},
                         {21, 0xB9},
                         {22, 64},
                         {23, 47},
                         {24, 0x0A},
                         {25, 0x1B},
                         {26, 0xC0},
                         {27, 0xA8},
                         {28, 1},
                         {29, 2},
                         {30, 10},
                         {31, 0},
                         {32, 0},
                         {33, 1}}));
    EXPECT_EQ(ip.Ver(), 4);
    EXPECT_EQ(ip.IHL(), 6);
    EXPECT_EQ(ip.TotalLength(), 1500);
    EXPECT_EQ(ip.Identification(), -21555);
    EXPECT_EQ(ip.FragmentOffset(), 185);
    EXPECT_EQ(ip.TTL(), 64);
    EXPECT_EQ(ip.Protocol(), 47);
    EXPECT_EQ(ip.sProtocol(), "UNKNOWN");
    // The checksum string is upper-case hex with no leading zeros, so 0x0A1B gives A1B.
    EXPECT_EQ(ip.HD_Cheksum(), "A1B");
    EXPECT_EQ(ip.SrcIP(), "192.168.1.2");
    EXPECT_EQ(ip.DestIP(), "10.0.0.1");
    EXPECT_EQ(ip.Options(), 0);

    // 0x4000 sets only a flag bit, so the offset reads 0; the protocol keeps the default 6, named
    // TCP.
    ip.Decode(frameWith({{20, 0x40}, {21, 0x00}, {24, 0xB1}, {25, 0xE6}}));
    EXPECT_EQ(ip.FragmentOffset(), 0);
    EXPECT_EQ(ip.HD_Cheksum(), "B1E6");
    EXPECT_EQ(ip.sProtocol(), "TCP");
    for (auto [number, name] : {std::pair{1, "ICMP"}, {17, "UDP"}}) {
        ip.Decode(frameWith({{23, static_cast<std::uint8_t>(number)}}));
        EXPECT_EQ(ip.sProtocol(), name);
    }
}

TEST(Tcp, FieldsAndFlags)
{
    decoding::clsTCP tcp;
    // Sequence 12 34 FF FF = 305463295 and ack FF FF FF FE = -2 are read as signed 32-bit values.
    // 0x80 at byte 46 puts 8 in the upper nibble, read as HLEN. 0x12 at byte 47 sets SYN and ACK,
    // and 9C 1E gives 39966 - 65536 = -25570.
    tcp.Decode(frameWith({{34, 0xC3},
                          {35, 0x50},
                          {36, 0x00},
                          {37, 0x50},
                          {38, 0x12},
                          {39, 0x34},
                          {40, 0xFF},
                          {41, 0xFF},
                          {42, 0xFF},
                          {43, 0xFF},
                          {44, 0xFF},
                          {45, 0xFE},
                          {46, 0x80},
                          {47, 0x12},
                          {48, 0xFF},
                          {49, 0xFF},
                          {50, 0x9C},
                          {51, 0x1E},
                          {
                              52,
                              0,
                          },
                          {53, 7}}));
    EXPECT_EQ(tcp.srcPort(), "-15536");
    EXPECT_EQ(tcp.dstPort(), "80");
    EXPECT_EQ(tcp.seqNumber(), 305463295);
    EXPECT_EQ(tcp.ackNumber(), -2);
    EXPECT_EQ(tcp.HLEN(), 8);
    EXPECT_EQ(tcp.flagString(), "SYN;ACK;");
    EXPECT_EQ(tcp.window(), -1);
    EXPECT_EQ(tcp.HD_Checksum(), -25570);
    EXPECT_EQ(tcp.urgentPointer(), 7);
    EXPECT_EQ(tcp.OptPad() + tcp.Reserved() + tcp.dataOffset(), 0);

    struct {
        std::uint8_t flags;
        const char *text;
    } flagCases[] = {{0x10, "ACK;"}, {0x00, ""}, {0x3F, "FIN;SYN;RESET;PUSH;ACK;URGENT;"}, {0xC2, "SYN;"}};
    for (auto c : flagCases) {
        tcp.Decode(frameWith({{47, c.flags}}));
        EXPECT_EQ(tcp.flagString(), c.text);
        EXPECT_EQ(tcp.flags(), c.flags);
    }
    // Sequence bytes 00 00 01 00 give 256, with the most significant byte first.
    tcp.Decode(frameWith({{38, 0}, {39, 0}, {40, 1}, {41, 0}}));
    EXPECT_EQ(tcp.seqNumber(), 256);
}

// Short frames must never be read past their end; the decoders then keep
// what they had.
TEST(Decoders, ShortFramesKeepFields)
{
    const Bytes full = frameWith({{47, 0x10}, {37, 80}});
    decoding::clsEthernet e;
    decoding::clsIP ip;
    decoding::clsTCP tcp;
    e.Decode(full);
    ip.Decode(full);
    tcp.Decode(full);
    // The cuts end inside the Ethernet type, the LLC bytes, the IP destination and the last TCP
    // field, so each decoder meets at least one frame too short for it.
    for (std::size_t n : {0u, 1u, 13u, 16u, 33u, 53u}) {
        const Bytes shortFrame(full.begin(), full.begin() + static_cast<long>(n));
        e.Decode(shortFrame);
        ip.Decode(shortFrame);
        tcp.Decode(shortFrame);
    }
    EXPECT_EQ(e.TypeCodeString(), "[IPv4]");
    EXPECT_EQ(ip.sProtocol(), "TCP");
    EXPECT_EQ(tcp.flagString(), "ACK;");
    // A 16-byte frame with an 802.3 length covers the type but not the LLC fields, and the whole
    // decode is dropped: the type string stays IPv4.
    Bytes llcTooShort = frameWith({{12, 0x00}, {13, 0x40}}, 16);
    e.Decode(llcTooShort);
    EXPECT_EQ(e.TypeCodeString(), "[IPv4]");
}

} // namespace
