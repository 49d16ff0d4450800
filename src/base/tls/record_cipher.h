// Opens the protected records of one direction of one connection: AES-GCM or
// ChaCha20-Poly1305, the nonce made from the record's sequence number. A
// record whose tag does not match gives nothing: no byte of it is used.
#pragma once

#include "decoding/byte_view.h"
#include "tls/cipher_suites.h"
#include "tls/key_schedule.h"

#include <cstdint>
#include <memory>
#include <optional>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace tls {

class RecordCipher {
public:
    RecordCipher();
    ~RecordCipher();
    RecordCipher(RecordCipher &&) noexcept;
    RecordCipher &operator=(RecordCipher &&) noexcept;

    // Keys for this suite; the sequence number starts at 0.
    bool start(const CipherSuite &suite, bool tls13, const TrafficKeys &keys);
    bool started() const { return started_; }

    // Opens one record. `header` is the record's 5-byte header, `fragment`
    // what follows it; the plaintext goes to `out`, which has room for the
    // fragment's length. Its length is returned, or nothing when the record
    // is cut short or fails authentication (and `out` is then wiped). The
    // sequence number moves on only for a record that opened.
    std::optional<std::size_t> open(decoding::ByteView header, decoding::ByteView fragment, std::uint8_t *out);

    std::uint64_t sequence() const { return sequence_; }

private:
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX *)> context_;
    const CipherSuite *suite_ = nullptr;
    bool tls13_ = false;
    bool started_ = false;
    std::uint8_t iv_[kNonceLength] = {};
    std::uint64_t sequence_ = 0;
};

} // namespace tls
