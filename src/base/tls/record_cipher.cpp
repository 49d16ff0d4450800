/*
 * Decrypts the TLS records of one direction with an OpenSSL AEAD context. start checks the key
 * sizes, sets the cipher and key once and stores the IV; each open builds the record's nonce and
 * additional data, sets only the nonce, then decrypts and checks the tag. open refuses until start
 * has succeeded. Its sequence number advances only on success, so records must be passed in order.
 */
#include "tls/record_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace tls {

namespace {

const EVP_CIPHER *cipherOf(Aead aead)
{
    // An unlisted value gives null, so the key setup fails and start returns false.
    switch (aead) {
    case Aead::Aes128Gcm:
        return EVP_aes_128_gcm();
    case Aead::Aes256Gcm:
        return EVP_aes_256_gcm();
    case Aead::ChaCha20Poly1305:
        return EVP_chacha20_poly1305();
    }
    return nullptr;
}

} // namespace

RecordCipher::RecordCipher() : context_(nullptr, EVP_CIPHER_CTX_free) {}
RecordCipher::~RecordCipher()
{
    // The key lives in the OpenSSL context, freed by its deleter; the IV is cleansed here.
    OPENSSL_cleanse(iv_, sizeof iv_);
}
RecordCipher::RecordCipher(RecordCipher &&) noexcept = default;
RecordCipher &RecordCipher::operator=(RecordCipher &&) noexcept = default;

bool RecordCipher::start(const CipherSuite &suite, bool tls13, const TrafficKeys &keys)
{
    // Cleared first so a failed start leaves open refusing records rather than using old keys.
    started_ = false;
    // TLS 1.3 needs the whole nonce-length IV, TLS 1.2 only the suite's fixed part.
    if (keys.key.size() != suite.keyLength || keys.iv.size() != (tls13 ? kNonceLength : suite.fixedIvLength))
        return false;
    if (!context_)
        context_.reset(EVP_CIPHER_CTX_new());
    // The key is set without a nonce and kept; each open supplies only its nonce.
    if (!context_ || EVP_DecryptInit_ex(context_.get(), cipherOf(suite.aead), nullptr, keys.key.data(), nullptr) != 1)
        return false;
    suite_ = &suite;
    tls13_ = tls13;
    // Zeroed first so a shorter TLS 1.2 IV leaves the remaining bytes zero.
    std::fill(std::begin(iv_), std::end(iv_), 0);
    std::copy(keys.iv.begin(), keys.iv.end(), iv_);
    sequence_ = 0;
    started_ = true;
    return true;
}

std::optional<std::size_t> RecordCipher::open(decoding::ByteView header, decoding::ByteView fragment,
                                              std::uint8_t *plain)
{
    if (!started_ || header.size() != 5)
        return std::nullopt;
    // TLS 1.2 GCM records carry 8 bytes of their nonce in front.
    const bool explicitNonce = !tls13_ && suite_->aead != Aead::ChaCha20Poly1305;
    const std::size_t prefix = explicitNonce ? 8 : 0;
    const std::size_t length = fragment.size();
    // A 124-byte TLS 1.2 GCM fragment with a 16-byte tag gives 8 nonce bytes, 100 plaintext bytes
    // and the tag.
    if (length < prefix + kAeadTagLength)
        return std::nullopt;
    const std::size_t plainLength = length - prefix - kAeadTagLength;

    std::uint8_t nonce[kNonceLength];
    if (explicitNonce) {
        // Four implicit bytes from the IV, eight carried in the record.
        std::memcpy(nonce, iv_, 4);
        std::memcpy(nonce + 4, fragment.data(), 8);
    } else {
        std::memcpy(nonce, iv_, kNonceLength);
        // The big-endian sequence number is XORed into nonce bytes 4 to 11; sequence 1 changes
        // only the low bit of nonce[11].
        for (int i = 0; i < 8; ++i)
            nonce[4 + i] ^= static_cast<std::uint8_t>(sequence_ >> (56 - 8 * i));
    }

    std::uint8_t aad[13];
    std::size_t aadLength = 5;
    // TLS 1.3 authenticates the header as sent. TLS 1.2 uses sequence, type, version and plaintext
    // length, since the header's length also counts the nonce and tag.
    if (tls13_) {
        std::memcpy(aad, header.data(), 5);
    } else {
        for (int i = 0; i < 8; ++i)
            aad[i] = static_cast<std::uint8_t>(sequence_ >> (56 - 8 * i));
        aad[8] = header[0];
        aad[9] = header[1];
        aad[10] = header[2];
        aad[11] = static_cast<std::uint8_t>(plainLength >> 8);
        aad[12] = static_cast<std::uint8_t>(plainLength);
        aadLength = 13;
    }

    EVP_CIPHER_CTX *c = context_.get();
    int out = 0;
    // OpenSSL takes the tag through a non-const pointer but only reads it.
    auto *tag = const_cast<std::uint8_t *>(fragment.data() + prefix + plainLength);
    // Order matters: nonce, AAD with no output, ciphertext, then the tag, which must be set before
    // Final checks it.
    if (EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, nonce) != 1
        || EVP_DecryptUpdate(c, nullptr, &out, aad, static_cast<int>(aadLength)) != 1
        || EVP_DecryptUpdate(c, plain, &out, fragment.data() + prefix, static_cast<int>(plainLength)) != 1
        || EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kAeadTagLength), tag) != 1
        || EVP_DecryptFinal_ex(c, plain + out, &out) != 1) {
        // Whatever was written is not to be read.
        OPENSSL_cleanse(plain, plainLength);
        return std::nullopt;
    }
    // Reached only by a record that opened, keeping the count in step with the sender.
    ++sequence_;
    return plainLength;
}

} // namespace tls
