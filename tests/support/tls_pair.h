// A real TLS connection made in memory by OpenSSL on both ends, and the
// bytes each end wrote, in order, as the flights a capture would see. The
// client's key log lines are kept as a browser would write them.
#pragma once

#include "support/packet_builder.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct Flight {
    bool fromClient = true;
    Bytes bytes;
};

struct TlsOptions {
    int version = 0x0304; // TLS1_3_VERSION or TLS1_2_VERSION
    std::string cipher; // a TLS 1.3 suite name or a TLS 1.2 cipher list; empty: OpenSSL's default
    std::string alpn; // "h2" or "http/1.1"; empty: none
};

class TlsPair {
public:
    explicit TlsPair(const TlsOptions &options);
    ~TlsPair();
    TlsPair(const TlsPair &) = delete;
    TlsPair &operator=(const TlsPair &) = delete;

    bool handshaken() const { return handshaken_; }
    void clientSends(std::string_view bytes) { send(true, bytes); }
    void serverSends(std::string_view bytes) { send(false, bytes); }
    // TLS 1.3: the client moves to its next traffic secret.
    void clientUpdatesKeys();
    // One end sends its close_notify alert.
    void closes(bool fromClient);

    const std::vector<Flight> &flights() const { return flights_; }
    const std::string &keyLog() const { return keyLog_; }
    std::string negotiatedCipher() const;

private:
    void pump();
    void send(bool fromClient, std::string_view bytes);
    struct State;
    std::unique_ptr<State> state_;
    std::vector<Flight> flights_;
    std::string keyLog_;
    bool handshaken_ = false;
};

// The flights as the frames of one TCP connection from `client` to
// `server`, each flight cut into segments of at most `segment` bytes; the
// client's first segment acknowledges the server's first byte.
std::vector<Bytes> tcpFramesOf(const std::vector<Flight> &flights, const Endpoint &client, const Endpoint &server,
                               std::size_t segment = 1400);

} // namespace testsupport
