// The first message of a TLS handshake, the client's hello, and the server
// name it carries in clear (the server_name extension). Over TCP the hello
// travels in TLS records; in QUIC it travels in CRYPTO frames, without them.
#pragma once

#include "decoding/byte_view.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace decoding {

struct ClientHello {
    // In lower case; empty when the hello names no server, or names one
    // with characters no host name has.
    std::string serverName;
    // The hello offers an encrypted inner hello: the name is then that of
    // the provider in front of the site, unless the offer is only a decoy.
    bool offersEch = false;
    // The client's random: it names the connection in a key log.
    std::array<std::uint8_t, 32> random{};
};

enum class HelloScan { NeedMore, NotAHello, Complete };

// Gathers the handshake message from the records at the start of a TLS
// client's byte stream. Complete: `message` holds the whole hello (type,
// length and body). NotAHello: the bytes are not TLS handshake records, or
// their first message is not a client hello.
HelloScan clientHelloFromRecords(ByteView stream, std::vector<std::uint8_t> &message);

// The same over a QUIC CRYPTO stream, where the message stands on its own:
// Complete when the stream's first bytes hold a whole client hello, whose
// length is then `messageLength`.
HelloScan clientHelloFromCryptoStream(ByteView stream, std::size_t &messageLength);

// Reads a whole client hello message; none when it is malformed.
std::optional<ClientHello> parseClientHello(ByteView message);

} // namespace decoding
