// Where a captured frame's TCP or UDP payload lies, and which conversation
// it belongs to. Small value types over the frame's own bytes: nothing is
// copied, and a frame that is cut short or malformed gives nothing.
#pragma once

#include "decoding/frame_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace decoding {

// libpcap's link-layer header types that frames may start with.
namespace linktype {
constexpr int Null = 0; // 4-byte address family, host order
constexpr int Ethernet = 1; // also the loopback adapter on Linux
constexpr int Raw = 12; // bare IPv4 or IPv6 (DLT_RAW on Linux)
constexpr int RawFile = 101; // the same as a file's link type
constexpr int Loop = 108; // 4-byte address family, network order
constexpr int LinuxCooked = 113;
constexpr int Ipv4 = 228;
constexpr int Ipv6 = 229;
constexpr int LinuxCooked2 = 276;
} // namespace linktype

enum class Transport : std::uint8_t { Tcp, Udp };

// One direction of a conversation. IPv4 addresses are held as IPv4-mapped
// IPv6 addresses, so that both kinds share one key.
struct FlowKey {
    std::array<std::uint8_t, 16> source{};
    std::array<std::uint8_t, 16> destination{};
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    Transport transport = Transport::Tcp;

    bool operator==(const FlowKey &) const = default;
};

// A view into the frame: valid while the frame is.
struct TransportFrame {
    Transport transport = Transport::Tcp;
    const std::uint8_t *sourceAddress = nullptr;
    const std::uint8_t *destinationAddress = nullptr;
    std::uint8_t addressLength = 4; // 4 or 16
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    // TCP only.
    std::uint32_t sequence = 0;
    std::uint32_t acknowledgement = 0; // valid with kAck
    std::uint8_t tcpFlags = 0;
    // Cut to the IP packet's own length: Ethernet pads short frames.
    ByteView payload;

    // Built only when asked: most frames never need it.
    FlowKey flow() const;

    static constexpr std::uint8_t kFin = 0x01, kSyn = 0x02, kReset = 0x04, kAck = 0x10;
};

// The TCP or UDP payload of a frame of this link type: Ethernet (with any
// number of VLAN tags), Linux cooked v1 and v2, bare IP, BSD loopback; IPv4
// and IPv6 (with extension headers). Fragments other than a whole packet
// give nothing, as do other protocols and frames cut short.
std::optional<TransportFrame> transportFrameOf(ByteView frame, int linkType);

} // namespace decoding

template <> struct std::hash<decoding::FlowKey> {
    std::size_t operator()(const decoding::FlowKey &key) const noexcept;
};
