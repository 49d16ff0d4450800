// Frames of TLS and QUIC client traffic for the tests and the scan
// benchmark: TCP segments and UDP datagrams over Ethernet (with VLAN tags),
// Linux cooked headers, IPv4 and IPv6; client hellos in TLS records; QUIC
// Initial packets, protected as a client protects them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

struct Endpoint {
    std::string address; // "192.0.2.1" or "2001:db8::1"
    std::uint16_t port = 0;
};

struct Framing {
    int linkType = 1; // libpcap's numbering: 1 Ethernet, 113 and 276 Linux cooked
    std::vector<std::uint16_t> vlanTags;
};

constexpr std::uint8_t kSyn = 0x02, kAck = 0x10, kPush = 0x08, kFin = 0x01, kReset = 0x04;

// With kAck the acknowledgement number is `acknowledgement` (1 when not given).
Bytes tcpSegment(const Framing &framing, const Endpoint &from, const Endpoint &to, std::uint32_t sequence,
                 std::uint8_t flags, ByteSpan payload = {}, std::uint32_t acknowledgement = 1);
Bytes udpDatagram(const Framing &framing, const Endpoint &from, const Endpoint &to, ByteSpan payload);

struct HelloOptions {
    std::string serverName; // none when empty
    bool ech = false; // an encrypted_client_hello extension (decoy or real)
    std::size_t keyShareBytes = 32; // 1216 for a post-quantum hybrid share
};

// A whole client hello handshake message.
Bytes clientHello(const HelloOptions &options);
// The message in TLS handshake records of at most `recordSize` bytes each.
Bytes tlsRecords(ByteSpan message, std::size_t recordSize = 16384);

// A QUIC CRYPTO frame.
Bytes cryptoFrame(std::uint64_t offset, ByteSpan data);
// A client's Initial packet of this version to `destinationId`, holding the
// frames and padded to 1200 bytes, protected with the Initial keys of
// `keysFrom` (the client's first destination id; by default the same).
Bytes quicInitial(std::uint32_t version, ByteSpan destinationId, std::uint32_t packetNumber, ByteSpan frames,
                  ByteSpan keysFrom = {});

Bytes fromHex(const std::string &hex);

// One TCP connection's frames as a capture holds them: its handshake, what
// each side sends in turn (segments of at most 1,400 bytes, each
// acknowledging what came before), and its end.
class TcpConversation {
public:
    TcpConversation(Endpoint client, Endpoint server) : client_(std::move(client)), server_(std::move(server)) {}
    void clientSends(const std::string &bytes) { send(true, bytes); }
    void serverSends(const std::string &bytes) { send(false, bytes); }
    std::vector<Bytes> frames() const;

private:
    void send(bool fromClient, const std::string &bytes);
    Endpoint client_, server_;
    std::vector<Bytes> frames_;
    std::uint32_t clientNext_ = 1, serverNext_ = 1;
};

} // namespace testsupport
