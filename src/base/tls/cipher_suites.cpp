/*
 * A fixed table of the AEAD suites the record reader can open, searched by their two-byte wire id.
 * Each entry names only the fields that differ from the CipherSuite defaults (SHA-256, a 4-byte
 * fixed IV, not TLS 1.3), and a lookup returns a pointer into the static table.
 */
#include "tls/cipher_suites.h"

#include <array>

namespace tls {

namespace {

// Omitted fields keep their defaults. For example, 0xC02B reads as Hash::Sha256 with fixedIvLength
// 4, the TLS 1.2 GCM case, while the ChaCha20-Poly1305 and TLS 1.3 entries set 12 themselves. Ids
// are unique, so the order does not change what a lookup finds.
constexpr std::array kSuites = {
    CipherSuite{.id = 0x1301,
                .name = "TLS_AES_128_GCM_SHA256",
                .aead = Aead::Aes128Gcm,
                .keyLength = 16,
                .fixedIvLength = 12,
                .tls13 = true},
    CipherSuite{.id = 0x1302,
                .name = "TLS_AES_256_GCM_SHA384",
                .aead = Aead::Aes256Gcm,
                .hash = Hash::Sha384,
                .keyLength = 32,
                .fixedIvLength = 12,
                .tls13 = true},
    CipherSuite{.id = 0x1303,
                .name = "TLS_CHACHA20_POLY1305_SHA256",
                .aead = Aead::ChaCha20Poly1305,
                .keyLength = 32,
                .fixedIvLength = 12,
                .tls13 = true},
    CipherSuite{.id = 0xC02B, .name = "ECDHE-ECDSA-AES128-GCM-SHA256", .aead = Aead::Aes128Gcm, .keyLength = 16},
    CipherSuite{.id = 0xC02C,
                .name = "ECDHE-ECDSA-AES256-GCM-SHA384",
                .aead = Aead::Aes256Gcm,
                .hash = Hash::Sha384,
                .keyLength = 32},
    CipherSuite{.id = 0xC02F, .name = "ECDHE-RSA-AES128-GCM-SHA256", .aead = Aead::Aes128Gcm, .keyLength = 16},
    CipherSuite{.id = 0xC030,
                .name = "ECDHE-RSA-AES256-GCM-SHA384",
                .aead = Aead::Aes256Gcm,
                .hash = Hash::Sha384,
                .keyLength = 32},
    CipherSuite{.id = 0xCCA8,
                .name = "ECDHE-RSA-CHACHA20-POLY1305",
                .aead = Aead::ChaCha20Poly1305,
                .keyLength = 32,
                .fixedIvLength = 12},
    CipherSuite{.id = 0xCCA9,
                .name = "ECDHE-ECDSA-CHACHA20-POLY1305",
                .aead = Aead::ChaCha20Poly1305,
                .keyLength = 32,
                .fixedIvLength = 12},
    CipherSuite{.id = 0xCCAA,
                .name = "DHE-RSA-CHACHA20-POLY1305",
                .aead = Aead::ChaCha20Poly1305,
                .keyLength = 32,
                .fixedIvLength = 12},
    CipherSuite{.id = 0x009C, .name = "AES128-GCM-SHA256", .aead = Aead::Aes128Gcm, .keyLength = 16},
    CipherSuite{
        .id = 0x009D, .name = "AES256-GCM-SHA384", .aead = Aead::Aes256Gcm, .hash = Hash::Sha384, .keyLength = 32},
    CipherSuite{.id = 0x009E, .name = "DHE-RSA-AES128-GCM-SHA256", .aead = Aead::Aes128Gcm, .keyLength = 16},
    CipherSuite{.id = 0x009F,
                .name = "DHE-RSA-AES256-GCM-SHA384",
                .aead = Aead::Aes256Gcm,
                .hash = Hash::Sha384,
                .keyLength = 32},
};

} // namespace

// A linear scan over the fourteen entries. The pointer it returns lies in static storage and stays
// valid for the whole run, so Connection keeps it in suite_.
const CipherSuite *cipherSuite(std::uint16_t id)
{
    for (const CipherSuite &suite : kSuites)
        if (suite.id == id)
            return &suite;
    // Any id not in the table, CBC suites included, gives null, which onServerHello turns into
    // EndReason::Unsupported.
    return nullptr;
}

} // namespace tls
