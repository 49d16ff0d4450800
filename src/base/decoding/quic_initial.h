// QUIC Initial packets: a client's first packets, which carry its TLS hello
// in CRYPTO frames. They are protected, but with keys anyone can derive from
// the Destination Connection ID the client chose and the version's published
// salt, so a reader on the path can open them.
#pragma once

#include "decoding/tls_client_hello.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace decoding {

constexpr std::uint32_t kQuicVersion1 = 0x00000001;
constexpr std::uint32_t kQuicVersion2 = 0x6B3343CF;

struct QuicInitialKeys {
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 12> iv{};
    std::array<std::uint8_t, 16> headerKey{};
};

// The client's Initial keys of this version for this Destination Connection
// ID; none for a version without a known salt.
std::optional<QuicInitialKeys> quicClientInitialKeys(std::uint32_t version, ByteView destinationId);

struct QuicLongPacket {
    std::uint32_t version = 0;
    bool initial = false;
    ByteView destinationId;
    std::size_t packetNumberAt = 0; // from the packet's first byte
    std::size_t size = 0; // the whole packet, header included
};

// The long-header packet at the start of `bytes` (a datagram may hold several
// back to back); none when the bytes hold no long-header packet of version 1
// or 2, when it is cut short, or when an Initial is too short to be opened.
std::optional<QuicLongPacket> quicLongPacketAt(ByteView bytes);

// Removes the header protection of an Initial packet and decrypts it into
// `plaintext` (its frames). False when the packet is not authentic under
// these keys.
bool openQuicInitial(ByteView packet, const QuicLongPacket &header, const QuicInitialKeys &keys,
                     std::vector<std::uint8_t> &plaintext);

struct CryptoFrame {
    std::uint64_t offset = 0;
    ByteView data;
};

// Frees what opening Initial packets keeps for the calling thread, OpenSSL's
// own state included. A thread that opened packets calls it before it ends:
// whoever waits for the thread may end the process as soon as it returns,
// before the thread's own clean-up could run.
void releaseQuicThreadState();

// The CRYPTO frames of an Initial packet's plaintext, in packet order. False
// when a frame is malformed or of a kind an Initial packet cannot carry.
bool cryptoFramesOf(ByteView plaintext, std::vector<CryptoFrame> &frames);

} // namespace decoding
