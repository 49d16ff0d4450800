// Handshake messages as the record layer hands them over, split back into
// messages (they may span records, and a record may hold several), and the
// few fields the decrypting reader needs from them.
#pragma once

#include "decoding/byte_view.h"
#include "tls/key_log.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tls {

namespace message {
constexpr std::uint8_t ClientHello = 1;
constexpr std::uint8_t ServerHello = 2;
constexpr std::uint8_t EncryptedExtensions = 8;
constexpr std::uint8_t Finished = 20;
constexpr std::uint8_t KeyUpdate = 24;
} // namespace message

// Hands on whole messages of the types it is asked for, up to a bound; the
// bytes of every other message (certificates, tickets) are counted past,
// never held.
class HandshakeReader {
public:
    // The whole message, its type and length first.
    // Returns whether to read on: a message may end the connection, and with
    // it the buffer the bytes being read lie in.
    using Message = std::function<bool(std::uint8_t type, decoding::ByteView message)>;

    static constexpr std::size_t kLargestKeptMessage = 65536;

    // `wanted(type)` says which messages to keep.
    explicit HandshakeReader(bool (*wanted)(std::uint8_t type));
    // False when a wanted message is larger than the bound.
    bool feed(decoding::ByteView bytes, const Message &message);
    std::size_t heldBytes() const { return held_.size(); }

private:
    bool (*wanted_)(std::uint8_t);
    std::vector<std::uint8_t> held_; // the current message's header and (when kept) body
    std::uint32_t skipping_ = 0; // body bytes still to pass over
};

struct ServerHelloFields {
    ClientRandom random{}; // the server's
    std::uint16_t version = 0; // 0x0303 or, from supported_versions, 0x0304
    std::uint16_t cipherSuite = 0;
    std::string alpn; // TLS 1.2: the chosen protocol, when any
    bool helloRetryRequest = false;
};
std::optional<ServerHelloFields> parseServerHello(decoding::ByteView body);

// The protocol chosen in TLS 1.3's EncryptedExtensions, empty when none.
std::string alpnOfEncryptedExtensions(decoding::ByteView body);

} // namespace tls
