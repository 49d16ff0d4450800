// From the secrets of a key log line to the keys and IVs of each direction:
// TLS 1.3's HKDF-Expand-Label and TLS 1.2's PRF, both through OpenSSL's KDFs.
#pragma once

#include "decoding/byte_view.h"
#include "tls/cipher_suites.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tls {

using Bytes = std::vector<std::uint8_t>;

std::size_t hashLength(Hash hash);

// HKDF-Expand-Label(secret, "tls13 " + label, context, length); empty when
// OpenSSL refuses (a secret of the wrong length, say).
Bytes hkdfExpandLabel(Hash hash, decoding::ByteView secret, std::string_view label, decoding::ByteView context,
                      std::size_t length);

// The TLS 1.2 PRF: P_hash(secret, label + seed), length bytes.
Bytes tls12Prf(Hash hash, decoding::ByteView secret, std::string_view label, decoding::ByteView seed,
               std::size_t length);

struct TrafficKeys {
    Bytes key;
    Bytes iv; // the whole 12-byte IV (TLS 1.3), or the implicit part (TLS 1.2)
    bool valid() const { return !key.empty(); }
};

// TLS 1.3: a direction's key and IV from its traffic secret.
TrafficKeys tls13TrafficKeys(const CipherSuite &suite, decoding::ByteView secret);
// TLS 1.3: the secret after a KeyUpdate.
Bytes tls13NextSecret(const CipherSuite &suite, decoding::ByteView secret);

struct Tls12Keys {
    TrafficKeys client, server;
};
// TLS 1.2: both directions' keys from the master secret and the two randoms.
Tls12Keys tls12Keys(const CipherSuite &suite, decoding::ByteView master, decoding::ByteView clientRandom,
                    decoding::ByteView serverRandom);

} // namespace tls
