/*
 * Derives TLS record keys from key log secrets through OpenSSL's HKDF and TLS1-PRF KDFs.
 * hkdfExpandLabel and tls12Prf build a parameter list and hand it to derive, which runs one KDF
 * context. The TLS 1.3 helpers call hkdfExpandLabel with fixed labels, and tls12Keys calls
 * tls12Prf once and slices its output. Each returns empty bytes or empty keys when a length limit
 * or OpenSSL refuses.
 */
#include "tls/key_schedule.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

namespace tls {

namespace {

const char *digestName(Hash hash)
{
    // Anything other than Sha384 is SHA256, as in hashLength.
    return hash == Hash::Sha384 ? "SHA384" : "SHA256";
}

struct KdfFree {
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
};

// Fetched once per process: a fetch looks the algorithm up by name.
EVP_KDF *kdf(const char *name)
{
    // Fetched on first use and freed at exit; a failed fetch leaves null, which derive turns into
    // an empty result.
    static std::unique_ptr<EVP_KDF, KdfFree> hkdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    static std::unique_ptr<EVP_KDF, KdfFree> prf(EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr));
    // Any name other than "HKDF" gets the PRF.
    return std::string_view(name) == "HKDF" ? hkdf.get() : prf.get();
}

// Empty on zero length, a missing algorithm or a failed derivation, never partly filled; the
// context is freed on every path.
Bytes derive(const char *kdfName, OSSL_PARAM *params, std::size_t length)
{
    EVP_KDF *algorithm = kdf(kdfName);
    if (!algorithm || length == 0)
        return {};
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(EVP_KDF_CTX_new(algorithm), EVP_KDF_CTX_free);
    Bytes out(length);
    if (!context || EVP_KDF_derive(context.get(), out.data(), out.size(), params) != 1)
        return {};
    return out;
}

// OSSL_PARAM octet strings take a non-const pointer.
void *mutableBytes(decoding::ByteView bytes)
{
    return const_cast<std::uint8_t *>(bytes.data());
}

} // namespace

std::size_t hashLength(Hash hash)
{
    return hash == Hash::Sha384 ? 48 : 32;
}

Bytes hkdfExpandLabel(Hash hash, decoding::ByteView secret, std::string_view label, decoding::ByteView context,
                      std::size_t length)
{
    constexpr std::string_view kPrefix = "tls13 ";
    // The encoding gives the label and context one length byte each and the output length two
    // bytes; anything larger yields empty bytes.
    if (kPrefix.size() + label.size() > 255 || context.size() > 255 || length > 0xFFFF)
        return {};
    Bytes info;
    info.reserve(4 + kPrefix.size() + label.size() + context.size());
    // For label "key", empty context and length 16, info is 00 10, 09, "tls13 key", 00: 13 bytes.
    info.push_back(static_cast<std::uint8_t>(length >> 8));
    info.push_back(static_cast<std::uint8_t>(length));
    info.push_back(static_cast<std::uint8_t>(kPrefix.size() + label.size()));
    info.insert(info.end(), kPrefix.begin(), kPrefix.end());
    info.insert(info.end(), label.begin(), label.end());
    info.push_back(static_cast<std::uint8_t>(context.size()));
    info.insert(info.end(), context.begin(), context.end());

    // Expand only: the secret serves directly as the HKDF key. mode must outlive derive, since its
    // parameter points at it.
    int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>(digestName(hash)), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, mutableBytes(secret), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    return derive("HKDF", params, length);
}

Bytes tls12Prf(Hash hash, decoding::ByteView secret, std::string_view label, decoding::ByteView seed,
               std::size_t length)
{
    // The PRF's seed parameter carries the label followed by the seed.
    Bytes labelAndSeed(label.begin(), label.end());
    labelAndSeed.insert(labelAndSeed.end(), seed.begin(), seed.end());
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>(digestName(hash)), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, mutableBytes(secret), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, labelAndSeed.data(), labelAndSeed.size()),
        OSSL_PARAM_construct_end(),
    };
    return derive("TLS1-PRF", params, length);
}

TrafficKeys tls13TrafficKeys(const CipherSuite &suite, decoding::ByteView secret)
{
    TrafficKeys keys{hkdfExpandLabel(suite.hash, secret, "key", {}, suite.keyLength),
                     hkdfExpandLabel(suite.hash, secret, "iv", {}, kNonceLength)};
    // Key and IV succeed or fail together: an empty IV clears the key, so valid() reports the
    // failure.
    if (keys.iv.empty())
        keys.key.clear();
    return keys;
}

Bytes tls13NextSecret(const CipherSuite &suite, decoding::ByteView secret)
{
    // The new secret is as long as the hash, so it can be fed back for the next update.
    return hkdfExpandLabel(suite.hash, secret, "traffic upd", {}, hashLength(suite.hash));
}

Tls12Keys tls12Keys(const CipherSuite &suite, decoding::ByteView master, decoding::ByteView clientRandom,
                    decoding::ByteView serverRandom)
{
    // AEAD suites have no MAC keys: the block is two keys, then two IVs.
    Bytes seed(serverRandom.begin(), serverRandom.end());
    // Server random first, then client random; the order changes every derived byte.
    seed.insert(seed.end(), clientRandom.begin(), clientRandom.end());
    const std::size_t k = suite.keyLength, iv = suite.fixedIvLength;
    // With keyLength 16 and fixedIvLength 4 the block is 40 bytes: client key [0,16), server key
    // [16,32), client IV [32,36), server IV [36,40).
    Bytes block = tls12Prf(suite.hash, master, "key expansion", seed, 2 * k + 2 * iv);
    if (block.empty())
        return {};
    Tls12Keys keys;
    keys.client.key.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(k));
    keys.server.key.assign(block.begin() + static_cast<std::ptrdiff_t>(k),
                           block.begin() + static_cast<std::ptrdiff_t>(2 * k));
    keys.client.iv.assign(block.begin() + static_cast<std::ptrdiff_t>(2 * k),
                          block.begin() + static_cast<std::ptrdiff_t>(2 * k + iv));
    keys.server.iv.assign(block.begin() + static_cast<std::ptrdiff_t>(2 * k + iv), block.end());
    // Once sliced, the key material lives only in the returned keys.
    OPENSSL_cleanse(block.data(), block.size());
    return keys;
}

} // namespace tls
