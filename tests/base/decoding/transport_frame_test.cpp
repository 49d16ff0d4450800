/*
 * Checks decoding::transportFrameOf, which takes a captured frame and its link type and finds the
 * TCP or UDP header under the link and IP layers above it. It returns ports, sequence, flags and a
 * view of the payload. A parameterised test builds the same TCP segment and UDP datagram under
 * seven framings from the packet builder. The other tests edit single frames to cover padding,
 * IPv6 extension headers, fragments, bad lengths and unknown types.
 */
#include "decoding/transport_frame.h"
#include "support/packet_builder.h"

#include <gtest/gtest.h>

namespace {

using namespace testsupport;

const Bytes kPayload = {'h', 'e', 'l', 'l', 'o'};

struct FramingCase {
    const char *name;
    Framing framing;
    Endpoint client, server;
};

class TransportFrames : public testing::TestWithParam<FramingCase> {};

TEST_P(TransportFrames, FindTheFlowAndPayloadOfTcpAndUdp)
{
    const FramingCase &c = GetParam();
    // A sequence of 0xFFFFFFF0, near the 32-bit limit, must come back unchanged; the flags are ACK
    // and PUSH.
    const Bytes tcp = tcpSegment(c.framing, c.client, c.server, 0xFFFFFFF0u, kAck | kPush, kPayload);
    const auto segment = decoding::transportFrameOf(tcp, c.framing.linkType);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->transport, decoding::Transport::Tcp);
    EXPECT_EQ(segment->sourcePort, c.client.port);
    EXPECT_EQ(segment->destinationPort, c.server.port);
    EXPECT_EQ(segment->sequence, 0xFFFFFFF0u);
    EXPECT_EQ(segment->tcpFlags, kAck | kPush);
    EXPECT_EQ(Bytes(segment->payload.begin(), segment->payload.end()), kPayload);

    // The datagram goes from server to client, so its flow is the segment's flow with both ends
    // swapped.
    const Bytes udp = udpDatagram(c.framing, c.server, c.client, kPayload);
    const auto datagram = decoding::transportFrameOf(udp, c.framing.linkType);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->transport, decoding::Transport::Udp);
    EXPECT_EQ(datagram->flow().source, segment->flow().destination);
    EXPECT_EQ(datagram->flow().destination, segment->flow().source);
    EXPECT_EQ(Bytes(datagram->payload.begin(), datagram->payload.end()), kPayload);

    // Cut anywhere inside the headers, the frame gives nothing.
    const std::size_t headers = tcp.size() - kPayload.size();
    for (std::size_t cut = 0; cut < headers; ++cut)
        EXPECT_FALSE(decoding::transportFrameOf(decoding::ByteView(tcp).first(cut), c.framing.linkType)) << cut;
}

INSTANTIATE_TEST_SUITE_P(
    Framings, TransportFrames,
    testing::Values(FramingCase{"EthernetIpv4", {1, {}}, {"192.0.2.10", 51000}, {"198.51.100.7", 443}},
                    FramingCase{"EthernetIpv6", {1, {}}, {"2001:db8::10", 51000}, {"2001:db8::7", 443}},
                    FramingCase{"Vlan", {1, {100}}, {"192.0.2.10", 51000}, {"198.51.100.7", 443}},
                    FramingCase{"QinQIpv6", {1, {100, 200}}, {"2001:db8::10", 51000}, {"2001:db8::7", 443}},
                    FramingCase{"LinuxCooked", {113, {}}, {"192.0.2.10", 51000}, {"198.51.100.7", 443}},
                    FramingCase{"LinuxCooked2", {276, {}}, {"2001:db8::10", 51000}, {"2001:db8::7", 443}},
                    FramingCase{"LinuxCooked2Vlan", {276, {42}}, {"192.0.2.10", 51000}, {"198.51.100.7", 443}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TransportFrame, EthernetPaddingIsNotPayload)
{
    Bytes frame = tcpSegment({}, {"192.0.2.1", 1}, {"192.0.2.2", 2}, 1, kAck, kPayload);
    // Six zero bytes after the segment must not appear in the payload, so its length has to follow
    // the IP header rather than the frame size.
    frame.resize(frame.size() + 6, 0); // padded to Ethernet's 60-byte minimum and beyond
    const auto segment = decoding::transportFrameOf(frame, 1);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->payload.size(), kPayload.size());
}

TEST(TransportFrame, Ipv6ExtensionHeadersAreSkipped)
{
    Bytes frame = tcpSegment({}, {"2001:db8::1", 1000}, {"2001:db8::2", 443}, 7, kAck, kPayload);
    // 14 is where the IP header starts after an untagged Ethernet header.
    const std::size_t ip = 14;
    // A hop-by-hop header (8 bytes) between the IPv6 header and TCP.
    const Bytes hopByHop = {6, 0, 1, 4, 0, 0, 0, 0};
    // The bytes go in after the 40-byte fixed IPv6 header. The inserted header's first byte, 6,
    // names TCP as what follows, and its length byte 0 means eight bytes in all.
    frame.insert(frame.begin() + ip + 40, hopByHop.begin(), hopByHop.end());
    // Byte 6 of the IPv6 header now names hop-by-hop (0) as the next header, and the low byte of
    // the payload length grows by the 8 inserted bytes.
    frame[ip + 6] = 0;
    frame[ip + 5] = static_cast<std::uint8_t>(frame[ip + 5] + 8);
    const auto segment = decoding::transportFrameOf(frame, 1);
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->destinationPort, 443);
    EXPECT_EQ(Bytes(segment->payload.begin(), segment->payload.end()), kPayload);
}

TEST(TransportFrame, PartsThatCannotBeReadGiveNothing)
{
    Bytes laterFragment = tcpSegment({}, {"192.0.2.1", 1}, {"192.0.2.2", 2}, 1, kAck, kPayload);
    laterFragment[14 + 6] = 0x00;
    laterFragment[14 + 7] = 0xB9; // fragment offset 185
    Bytes firstOfSeveral = tcpSegment({}, {"192.0.2.1", 1}, {"192.0.2.2", 2}, 1, kAck, kPayload);
    // Only the more-fragments bit is set and the offset stays 0: even the first piece of a
    // fragmented packet gives nothing.
    firstOfSeveral[14 + 6] = 0x20; // more fragments
    Bytes lyingLength = tcpSegment({}, {"192.0.2.1", 1}, {"192.0.2.2", 2}, 1, kAck, kPayload);
    lyingLength[14 + 2] = 0;
    lyingLength[14 + 3] = 10; // shorter than its own header
    Bytes arp = tcpSegment({}, {"192.0.2.1", 1}, {"192.0.2.2", 2}, 1, kAck, kPayload);
    // Type 08 06 carries no IP, so the frame gives nothing despite the TCP bytes behind it.
    arp[12] = 0x08;
    arp[13] = 0x06;

    EXPECT_FALSE(decoding::transportFrameOf(laterFragment, 1));
    EXPECT_FALSE(decoding::transportFrameOf(firstOfSeveral, 1));
    EXPECT_FALSE(decoding::transportFrameOf(lyingLength, 1));
    EXPECT_FALSE(decoding::transportFrameOf(arp, 1));
    EXPECT_FALSE(
        decoding::transportFrameOf(tcpSegment({}, {"192.0.2.1", 1}, {"192.0.2.2", 2}, 1, kAck), 105)); // 802.11
}

} // namespace
