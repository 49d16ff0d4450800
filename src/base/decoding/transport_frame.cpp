/*
 * Locates the TCP or UDP payload in a captured frame. networkStart finds the network header's
 * offset and claimed type from the link type, stepping over VLAN tags. transportFrameOf then
 * checks the IPv4 header or walks the IPv6 extension chain, and bounds everything by the packet's
 * stated length. It returns pointers and a payload view into the frame. flow() turns the addresses
 * into a FlowKey, which the std::hash specialization at the end hashes.
 */
#include "decoding/transport_frame.h"

#include "decoding/big_endian.h"

#include <cstring>

namespace decoding {

namespace {

constexpr std::uint16_t kIpv4 = 0x0800, kIpv6 = 0x86DD;
constexpr std::uint8_t kTcp = 6, kUdp = 17;

bool isVlanTag(std::uint16_t etherType)
{
    // The 802.1Q and 802.1ad tag types, and 0x9100, also used for stacked tags.
    return etherType == 0x8100 || etherType == 0x88A8 || etherType == 0x9100;
}

// Skips VLAN tags from `at`, where an EtherType stands; gives the EtherType
// of what follows and moves `at` past it.
inline std::optional<std::uint16_t> etherTypeAt(ByteView frame, std::size_t &at)
{
    // At most nine EtherTypes are read: up to eight tags may be stepped over, and a ninth tag
    // gives nothing.
    for (int tags = 0; tags <= 8; ++tags) {
        if (frame.size() < at + 2)
            return std::nullopt;
        const std::uint16_t type = be16(&frame[at]);
        at += 2;
        if (!isVlanTag(type))
            return type;
        at += 2; // the tag's control information
    }
    return std::nullopt;
}

// Where the IP packet starts and which version it claims to be.
std::optional<std::uint16_t> networkStart(ByteView frame, int linkType, std::size_t &at)
{
    switch (linkType) {
    case linktype::Ethernet:
        // After the two 6-byte MAC addresses.
        at = 12;
        return etherTypeAt(frame, at);
    case linktype::LinuxCooked:
        // The protocol field of the 16-byte cooked header.
        at = 14;
        return etherTypeAt(frame, at);
    case linktype::LinuxCooked2:
        if (frame.size() < 20)
            return std::nullopt;
        at = 20;
        // In the 20-byte v2 header the protocol field comes first, and the IP packet follows the
        // header at offset 20.
        if (!isVlanTag(be16(&frame[0])))
            return be16(&frame[0]);
        at = 22; // past the tag's control information, at the next EtherType
        return etherTypeAt(frame, at);
    case linktype::Null:
    case linktype::Loop: {
        if (frame.size() < 4)
            return std::nullopt;
        std::uint32_t family;
        std::memcpy(&family, frame.data(), 4);
        // Both byte orders are tried, so either link type decodes either order: family 2 stored
        // little-endian still maps to IPv4 on a big-endian host.
        const std::uint32_t swapped = __builtin_bswap32(family);
        at = 4;
        auto known = [](std::uint32_t f) -> std::optional<std::uint16_t> {
            if (f == 2)
                return kIpv4;
            if (f == 10 || f == 24 || f == 28 || f == 30) // AF_INET6 across systems
                return kIpv6;
            return std::nullopt;
        };
        if (auto type = known(family))
            return type;
        return known(swapped);
    }
    case linktype::Raw:
    case linktype::RawFile:
    case linktype::Ipv4:
    case linktype::Ipv6:
        at = 0;
        if (frame.empty())
            return std::nullopt;
        // Any version other than 6 is taken as IPv4 here; the version check in transportFrameOf
        // refuses the rest.
        return (frame[0] >> 4) == 6 ? kIpv6 : kIpv4;
    default:
        return std::nullopt;
    }
}

void copyAddress(const std::uint8_t *address, std::uint8_t length, std::array<std::uint8_t, 16> &into)
{
    if (length == 16) {
        std::memcpy(into.data(), address, 16);
    } else {
        // An IPv4-mapped IPv6 address: ::ffff: followed by the four IPv4 bytes.
        into = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        std::memcpy(into.data() + 12, address, 4);
    }
}

} // namespace

FlowKey TransportFrame::flow() const
{
    FlowKey key;
    copyAddress(sourceAddress, addressLength, key.source);
    copyAddress(destinationAddress, addressLength, key.destination);
    key.sourcePort = sourcePort;
    key.destinationPort = destinationPort;
    key.transport = transport;
    return key;
}

std::optional<TransportFrame> transportFrameOf(ByteView frame, int linkType)
{
    std::size_t at = 0;
    const std::optional<std::uint16_t> etherType = networkStart(frame, linkType, at);
    // An offset at or past the end means no IP byte was captured; the check also keeps available
    // below from wrapping.
    if (!etherType || at >= frame.size())
        return std::nullopt;

    TransportFrame out;
    std::uint8_t protocol = 0;
    std::size_t transportAt = 0;
    std::size_t packetEnd = frame.size();
    const std::uint8_t *ip = frame.data() + at;
    const std::size_t available = frame.size() - at;

    if (*etherType == kIpv4) {
        if (available < 20 || (ip[0] >> 4) != 4)
            return std::nullopt;
        // The low nibble is the length in 32-bit words: 0x45 gives 20 bytes.
        const std::size_t headerLength = std::size_t{ip[0] & 0x0Fu} * 4;
        const std::size_t totalLength = be16(ip + 2);
        if (headerLength < 20 || totalLength < headerLength || available < headerLength)
            return std::nullopt;
        const std::uint16_t fragment = be16(ip + 6);
        if (fragment & 0x3FFF) // more fragments, or not the first
            return std::nullopt;
        protocol = ip[9];
        out.sourceAddress = ip + 12;
        out.destinationAddress = ip + 16;
        out.addressLength = 4;
        transportAt = at + headerLength;
        // The total length drops Ethernet padding: a 60-byte frame carrying a 40-byte packet at
        // offset 14 ends at 54.
        packetEnd = std::min(frame.size(), at + totalLength);
    } else if (*etherType == kIpv6) {
        if (available < 40 || (ip[0] >> 4) != 6)
            return std::nullopt;
        const std::size_t payloadLength = be16(ip + 4);
        out.sourceAddress = ip + 8;
        out.destinationAddress = ip + 24;
        out.addressLength = 16;
        if (payloadLength != 0) // 0: a jumbogram, as long as captured
            packetEnd = std::min(frame.size(), at + 40 + payloadLength);
        std::uint8_t next = ip[6];
        std::size_t cursor = at + 40;
        for (int headers = 0;; ++headers) {
            if (next == kTcp || next == kUdp)
                break;
            // At most eight extension headers are followed, and each needs its first 8 bytes
            // inside the packet.
            if (headers >= 8 || cursor + 8 > packetEnd)
                return std::nullopt;
            const std::uint8_t *h = frame.data() + cursor;
            switch (next) {
            case 0: // hop-by-hop options
            case 43: // routing
            case 60: // destination options
                // The length counts 8-byte units beyond the first 8: an h[1] of 1 moves the cursor
                // 16 bytes.
                cursor += (std::size_t{h[1]} + 1) * 8;
                break;
            case 44: // fragment: only a packet that is whole in itself
                // The fragment offset and the more-fragments bit must all be zero; only the
                // reserved bits are ignored.
                if ((be16(h + 2) & 0xFFF9) != 0)
                    return std::nullopt;
                cursor += 8;
                break;
            case 51: // authentication header
                // The AH length is counted in 4-byte units, minus 2.
                cursor += (std::size_t{h[1]} + 2) * 4;
                break;
            default:
                return std::nullopt;
            }
            next = h[0];
        }
        protocol = next;
        transportAt = cursor;
    } else {
        return std::nullopt;
    }

    // A stated extension length can carry the cursor past the packet.
    if (transportAt > packetEnd)
        return std::nullopt;
    const std::uint8_t *t = frame.data() + transportAt;
    const std::size_t transportBytes = packetEnd - transportAt;
    std::size_t payloadAt = 0;
    if (protocol == kTcp) {
        if (transportBytes < 20)
            return std::nullopt;
        // The data offset sits in the high nibble: 0x50 gives 20 bytes, and 0x80 gives 32 with
        // options.
        const std::size_t headerLength = std::size_t{t[12]} / 16 * 4;
        if (headerLength < 20 || headerLength > transportBytes)
            return std::nullopt;
        out.transport = Transport::Tcp;
        out.sequence = be32(t + 4);
        out.acknowledgement = be32(t + 8);
        out.tcpFlags = t[13];
        payloadAt = transportAt + headerLength;
    } else if (protocol == kUdp) {
        if (transportBytes < 8)
            return std::nullopt;
        const std::size_t udpLength = be16(t + 4);
        if (udpLength < 8)
            return std::nullopt;
        out.transport = Transport::Udp;
        // The UDP length trims the payload further; since it is at least 8, payloadAt stays within
        // packetEnd, and the payload may be empty.
        packetEnd = std::min(packetEnd, transportAt + udpLength);
        payloadAt = transportAt + 8;
    } else {
        return std::nullopt;
    }
    out.sourcePort = be16(t);
    out.destinationPort = be16(t + 2);
    // For TCP, the header-length check above keeps payloadAt within packetEnd as well.
    out.payload = frame.subspan(payloadAt, packetEnd - payloadAt);
    return out;
}

} // namespace decoding

std::size_t std::hash<decoding::FlowKey>::operator()(const decoding::FlowKey &key) const noexcept
{
    // Addresses differ mostly in their last eight bytes; one multiply per
    // word spreads them (a lookup per frame must stay cheap).
    std::uint64_t words[2];
    // Only the last eight bytes of each address are hashed; for an IPv4 address they hold the ffff
    // marker and the whole address.
    std::memcpy(&words[0], key.source.data() + 8, 8);
    std::memcpy(&words[1], key.destination.data() + 8, 8);
    std::uint64_t h = (words[0] ^ 0x9E3779B97F4A7C15ULL) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 31) ^ words[1]) * 0x94D049BB133111EBULL;
    // Source port, destination port and transport land in separate bit ranges before the last mix.
    h ^= (std::uint64_t{key.sourcePort} << 24 | std::uint64_t{key.destinationPort} << 8
          | static_cast<std::uint64_t>(key.transport));
    h *= 0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h ^ (h >> 29));
}
