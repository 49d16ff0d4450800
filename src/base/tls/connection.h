// One TLS connection read from both ends: its records split out of each
// direction's reassembled bytes, its hellos read, its keys taken from the
// key log, and every protected record opened in order. The application data
// of each direction goes to the sink; nothing unauthenticated ever does.
#pragma once

#include "decoding/byte_view.h"
#include "tls/cipher_suites.h"
#include "tls/handshake.h"
#include "tls/key_log.h"
#include "tls/record_cipher.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tls {

enum class Direction : std::uint8_t { ClientToServer, ServerToClient };

enum class ConnectionState : std::uint8_t {
    AwaitingClientHello,
    AwaitingServerHello,
    AwaitingSecrets, // the hellos are read; the key log has nothing for them yet
    Decrypting,
    Ended, // closed, or decryption stopped for a reason (see EndReason)
};

enum class EndReason : std::uint8_t {
    None,
    Closed, // both directions sent their close or the connection ended
    NotTls,
    Unsupported, // a version or cipher suite the reader does not open
    AuthenticationFailed,
    Malformed,
    HeldTooMuch, // waited for secrets past the byte bound
    Gap, // both directions lost bytes
};

class ApplicationSink {
public:
    virtual ~ApplicationSink() = default;
    virtual void applicationData(Direction direction, decoding::ByteView bytes) = 0;
};

class Connection {
public:
    struct Limits {
        // Bytes one direction may hold: an unfinished record, or every
        // record while the secrets have not come.
        std::size_t heldPerDirection = 256 * 1024;
        // Recent unclaimed secrets tried on a connection whose random has
        // none (an encrypted client hello hides the random they are under).
        std::size_t hiddenHelloCandidates = 8;
    };

    Connection(KeyLog &keys, ApplicationSink &sink, Limits limits);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The next bytes of one direction, in stream order.
    void feed(Direction direction, decoding::ByteView bytes);
    // The key log has grown: a connection waiting for its secrets looks again.
    void lookForSecrets();
    // The transport ended: nothing more is read.
    void end(EndReason reason);
    // One direction lost bytes for good: its records can no longer be
    // framed, but the other direction's keys do not depend on it.
    void abandon(Direction direction);

    ConnectionState state() const { return state_; }
    EndReason endReason() const { return endReason_; }
    bool decrypted() const { return everDecrypted_; }
    std::uint16_t version() const { return version_; }
    const CipherSuite *suite() const { return suite_; }
    const std::string &alpn() const { return alpn_; }
    std::size_t heldBytes() const;
    std::uint64_t failedRecords() const { return failedRecords_; }

    // The largest record a peer may send (2^14 plus expansion).
    static constexpr std::size_t kLargestRecord = 16384 + 2048;

private:
    enum class Protection : std::uint8_t { Clear, Handshake, Application };
    struct Side {
        explicit Side(bool (*wanted)(std::uint8_t)) : handshake(wanted) {}
        std::vector<std::uint8_t> pending; // bytes not yet read as records
        RecordCipher cipher;
        Protection protection = Protection::Clear;
        Bytes trafficSecret; // TLS 1.3: the current application secret
        HandshakeReader handshake;
        bool closed = false;
        bool lost = false;
    };

    Side &side(Direction d) { return d == Direction::ClientToServer ? client_ : server_; }
    // Reads whole records from `bytes`; how many bytes it took.
    std::size_t readRecords(Direction d, decoding::ByteView bytes);
    // False: the record must wait (for secrets).
    bool mayRead(const Side &s, std::uint8_t type) const;
    void readRecord(Direction d, std::uint8_t type, decoding::ByteView header, decoding::ByteView fragment);
    void readProtected(Direction d, std::uint8_t outerType, decoding::ByteView header, decoding::ByteView fragment);
    void readHandshake(Direction d, decoding::ByteView bytes);
    void onAlert(Side &s);
    void onMessage(Direction d, std::uint8_t type, decoding::ByteView message);
    void onServerHello(const ServerHelloFields &hello);
    bool takeSecrets(ConnectionSecrets &secrets);
    bool tryHiddenHello(decoding::ByteView header, decoding::ByteView fragment);
    void startApplicationKeys(Direction d);
    void pumpHeld();

    KeyLog &keys_;
    ApplicationSink &sink_;
    Limits limits_;
    ConnectionState state_ = ConnectionState::AwaitingClientHello;
    EndReason endReason_ = EndReason::None;
    Side client_, server_;
    ClientRandom clientRandom_{}, serverRandom_{};
    std::uint16_t version_ = 0;
    const CipherSuite *suite_ = nullptr;
    std::string alpn_;
    Bytes clientTraffic_, serverTraffic_; // TLS 1.3: kept for the switch after each Finished
    TrafficKeys tls12Client_, tls12Server_; // TLS 1.2: kept for each side's ChangeCipherSpec
    bool everDecrypted_ = false;
    bool hiddenHelloTried_ = false;
    std::uint64_t seenGeneration_ = 0;
    std::uint64_t failedRecords_ = 0;
    std::vector<std::uint8_t> plain_; // one record's plaintext
};

} // namespace tls
