// The secrets of a key log in the NSS format: one line per secret, the
// label, the connection's client random and the secret, both in hex. The
// table is bounded: past its size the oldest connection goes first. Secrets
// are wiped from memory when they go.
#pragma once

#include "decoding/byte_view.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tls {

using ClientRandom = std::array<std::uint8_t, 32>;

struct Secret {
    std::array<std::uint8_t, 48> bytes{};
    std::uint8_t length = 0;
    bool present() const { return length != 0; }
    decoding::ByteView view() const { return {bytes.data(), length}; }
};

struct ConnectionSecrets {
    ClientRandom clientRandom{};
    Secret master; // TLS 1.2
    Secret clientHandshake, serverHandshake, clientTraffic, serverTraffic; // TLS 1.3
    bool matched = false; // a connection of the capture has used them
};

enum class SecretLabel : std::uint8_t {
    ClientRandom,
    ClientHandshakeTraffic,
    ServerHandshakeTraffic,
    ClientTraffic0,
    ServerTraffic0
};

class KeyLog {
public:
    // About 300 bytes each: a browser session of many hours fits.
    static constexpr std::size_t kDefaultConnections = 50'000;

    explicit KeyLog(std::size_t connections = kDefaultConnections);
    ~KeyLog();
    KeyLog(const KeyLog &) = delete;
    KeyLog &operator=(const KeyLog &) = delete;

    // One line; comments, blank lines and labels the reader has no use for
    // (early traffic, exporter secrets) are passed over. True when a secret
    // was stored.
    bool addLine(std::string_view line);

    // Null when the key log has nothing for this random.
    ConnectionSecrets *find(const ClientRandom &random);

    // Connections whose secrets came most recently and that no connection
    // of the capture has claimed yet, newest first, at most `count`: the
    // candidates for a hello whose own random is hidden (an encrypted
    // client hello).
    std::vector<ConnectionSecrets *> unclaimed(std::size_t count);

    std::size_t size() const { return table_.size(); }
    std::size_t capacity() const { return capacity_; }
    // The most randoms sharing one bucket of the table: how tests and the
    // fuzz target see that crafted randoms cannot make lookups slow.
    std::size_t longestBucket() const;
    // Grows whenever a secret is stored: readers waiting for secrets look again.
    std::uint64_t generation() const { return generation_; }
    void clear();

private:
    struct RandomHash {
        std::size_t operator()(const ClientRandom &r) const noexcept;
    };
    std::size_t capacity_;
    std::unordered_map<ClientRandom, ConnectionSecrets, RandomHash> table_;
    std::deque<ClientRandom> byAge_; // oldest first
    std::uint64_t generation_ = 0;
};

} // namespace tls
