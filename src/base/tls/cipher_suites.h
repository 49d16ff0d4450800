// The AEAD cipher suites the record reader opens, in TLS 1.2 and 1.3. CBC
// suites are not among them: no browser offers one first any more.
#pragma once

#include <cstdint>

namespace tls {

enum class Aead : std::uint8_t { Aes128Gcm, Aes256Gcm, ChaCha20Poly1305 };
enum class Hash : std::uint8_t { Sha256, Sha384 };

struct CipherSuite {
    std::uint16_t id = 0;
    const char *name = "";
    Aead aead = Aead::Aes128Gcm;
    Hash hash = Hash::Sha256; // of the key schedule (HKDF or the TLS 1.2 PRF)
    std::uint8_t keyLength = 16;
    // TLS 1.2: the implicit part of the nonce (4 bytes for GCM, whose records
    // carry the other 8; 12 for ChaCha20-Poly1305). TLS 1.3: always 12.
    std::uint8_t fixedIvLength = 4;
    bool tls13 = false;
};

// The suite with this id, or null for one the reader cannot open.
const CipherSuite *cipherSuite(std::uint16_t id);

inline constexpr std::size_t kAeadTagLength = 16;
inline constexpr std::size_t kNonceLength = 12;

} // namespace tls
