/*
 * Builds HLS AES-128 IVs and decrypts whole segments with OpenSSL's AES-128-CBC. Its final step
 * strips the PKCS#7 padding and checks it.
 */
#include "streams/aes128.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace streams {

std::optional<Block> hlsIv(std::string_view written, std::uint64_t sequence)
{
    Block iv{};
    if (written.empty()) {
        // With no written IV, bytes 8..15 hold the sequence big-endian and bytes 0..7 stay zero.
        // Sequence 1 gives a last byte of 1.
        for (int i = 0; i < 8; ++i)
            iv[15 - i] = static_cast<std::uint8_t>(sequence >> (8 * i));
        return iv;
    }
    // The IV must be exactly "0x" or "0X" plus 32 characters, and the digits must also decode to
    // 16 bytes.
    if (written.size() != 34 || written[0] != '0' || (written[1] != 'x' && written[1] != 'X'))
        return std::nullopt;
    // OpenSSL's reader refuses anything but hex digits.
    const std::string digits(written.substr(2));
    long length = 0;
    // The buffer OpenSSL allocates is released with OPENSSL_free on every return.
    const std::unique_ptr<unsigned char, void (*)(void *)> bytes(OPENSSL_hexstr2buf(digits.c_str(), &length),
                                                                 [](void *p) { OPENSSL_free(p); });
    if (!bytes || length != 16)
        return std::nullopt;
    std::copy(bytes.get(), bytes.get() + 16, iv.begin());
    return iv;
}

std::optional<std::string> decryptAes128(std::string_view encrypted, const Block &key, const Block &iv)
{
    if (encrypted.empty() || encrypted.size() % 16 != 0)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1)
        return std::nullopt;
    // Leaves room for one block beyond the input, the most the update step may write when
    // decrypting.
    std::string plain(encrypted.size() + 16, '\0');
    int written = 0, last = 0;
    if (EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &written,
                          reinterpret_cast<const unsigned char *>(encrypted.data()), static_cast<int>(encrypted.size()))
            != 1
        || EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plain.data()) + written, &last) != 1)
        return std::nullopt;
    // Final's count is what it writes after removing the padding, so the result is shorter than
    // the input by the pad length.
    plain.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return plain;
}

} // namespace streams
