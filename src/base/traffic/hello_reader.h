// Reads the server names that TLS and QUIC clients send in clear in their
// first handshake message. Plain-HTTP requests name their host and file; an
// encrypted connection shows only the host, and only in its client hello,
// which may span several TCP segments or QUIC packets. The reader follows
// each new connection until its hello is complete, within fixed bounds:
// memory stays flat whatever the traffic, and nothing it reads can make it
// fail.
#pragma once

#include "decoding/frame_text.h"
#include "decoding/quic_initial.h"
#include "decoding/tls_client_hello.h"
#include "decoding/transport_frame.h"
#include "traffic/stream_prefix.h"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace traffic {

enum class EncryptedProtocol : std::uint8_t { Tls, Quic };

struct EncryptedHello {
    EncryptedProtocol protocol = EncryptedProtocol::Tls;
    decoding::ClientHello hello;
};

class HelloReader {
public:
    struct Limits {
        std::size_t connections = 4096; // followed at once; the least recent one goes first
        std::size_t bytesPerConnection = 16384; // a hello with post-quantum key shares is about 2 KB
        std::size_t heldBytes = 8 << 20; // for all connections together
        std::int64_t idleMs = 60'000; // a connection silent this long is forgotten
    };
    // Milliseconds from any fixed point; looked at only when a frame belongs
    // to a connection the reader follows or starts one.
    using Clock = std::function<std::int64_t()>;

    HelloReader();
    explicit HelloReader(Limits limits, Clock clock = {});

    // Reads one captured frame of this link type. True when the frame
    // completed a client hello, which is then in `found`.
    bool read(decoding::ByteView frame, int linkType, EncryptedHello &found);
    // The same for a frame the caller has decoded already.
    bool read(const decoding::TransportFrame &frame, EncryptedHello &found);

    // Forgets every connection (a new capture starts).
    void clear();

    std::size_t connections() const { return table_.size(); }
    std::size_t heldBytes() const { return heldBytes_; }

    // The cryptography done so far. A datagram costs at most one key
    // derivation and the opening of at most kMostOpeningsPerDatagram packets,
    // whatever it holds: a legitimate hello costs about that much.
    struct Work {
        std::uint64_t keyDerivations = 0;
        std::uint64_t packetOpenings = 0;
    };
    Work work() const { return work_; }

    static constexpr int kMostPacketsPerDatagram = 4;
    static constexpr int kMostOpeningsPerDatagram = 2;
    // Initial keys kept by destination connection id: the same id again is
    // looked up, not derived.
    static constexpr std::size_t kCachedKeys = 256;

private:
    struct Connection {
        explicit Connection(std::size_t limit) : stream(limit) {}
        StreamPrefix stream;
        std::uint32_t firstSequence = 0; // TCP: of the stream's first byte
        decoding::QuicInitialKeys keys; // QUIC: from the client's first id
        bool finished = false; // hello read or given up: later bytes are not looked at
        std::int64_t lastSeen = 0;
        std::list<decoding::FlowKey>::iterator age;
    };

    bool readTcp(const decoding::TransportFrame &frame, EncryptedHello &found);
    bool readQuic(const decoding::TransportFrame &frame, EncryptedHello &found);
    // What one datagram may still cost.
    struct Budget {
        int derivations = 1;
        int openings = kMostOpeningsPerDatagram;
    };
    bool readQuicPacket(const decoding::FlowKey &flow, Connection *&connection, decoding::ByteView packet,
                        const decoding::QuicLongPacket &header, Budget &budget, EncryptedHello &found);
    // The Initial keys of this version and id, from the cache or derived
    // (when the budget allows); none otherwise.
    std::optional<decoding::QuicInitialKeys> initialKeys(const decoding::QuicLongPacket &header, Budget &budget);

    bool worthReading(decoding::ByteView frame) const;
    bool mayFollow(const decoding::TransportFrame &frame) const;
    // What the connection's bytes come to: true with the hello in `found`;
    // false while more is needed, or for good once the connection is finished.
    bool concludeTls(Connection &connection, EncryptedHello &found);
    bool conclude(Connection &connection, decoding::HelloScan scan, decoding::ByteView message,
                  EncryptedProtocol protocol, EncryptedHello &found);
    Connection *find(const decoding::FlowKey &flow);
    Connection &start(const decoding::FlowKey &flow);
    void forget(decoding::FlowKey flow); // by value: callers pass keys the call erases
    void forgetOldest(const Connection *keep);
    // Adds the bytes to the connection's stream, within the bounds.
    bool addBytes(Connection &connection, std::uint64_t offset, decoding::ByteView bytes);
    void finish(Connection &connection);

    Limits limits_;
    Clock clock_;
    std::unordered_map<decoding::FlowKey, Connection> table_;
    std::list<decoding::FlowKey> byAge_; // least recently seen first
    std::vector<std::uint16_t> followedFromPort_ = std::vector<std::uint16_t>(65536);
    std::size_t heldBytes_ = 0;
    Work work_;
    std::unordered_map<std::string, decoding::QuicInitialKeys> keyCache_;
    std::list<std::string> keyCacheAge_; // oldest first

    // Scratch, kept between frames.
    std::vector<std::uint8_t> message_;
    std::vector<std::uint8_t> plaintext_;
    std::vector<decoding::CryptoFrame> cryptoFrames_;
};

} // namespace traffic
