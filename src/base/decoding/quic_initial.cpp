/*
 * Opens a client's QUIC Initial packets to reach their CRYPTO frames. A caller finds a packet with
 * quicLongPacketAt and derives keys from its version and Destination Connection ID with
 * quicClientInitialKeys, which runs an HKDF-SHA256 extract over the version's salt and then TLS
 * 1.3 label expansions. openQuicInitial then removes header protection and decrypts, and
 * cryptoFramesOf lists the CRYPTO frames, whose views point into the plaintext vector, so that
 * vector must outlive them. OpenSSL algorithms are fetched once per process; KDF and cipher
 * contexts are made per thread on first use and reused for every packet until
 * releaseQuicThreadState frees them.
 */
#include "decoding/quic_initial.h"

#include "decoding/big_endian.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace decoding {

namespace {

// The largest connection ID length versions 1 and 2 allow; a longer length byte rejects the
// packet.
constexpr std::size_t kLongestConnectionId = 20;
// Header protection samples 16 bytes of ciphertext, taken 4 bytes after the packet number's start
// whatever the packet number's real length.
constexpr std::size_t kSampleSize = 16;
// The AES-128-GCM authentication tag that ends every protected packet.
constexpr std::size_t kTagSize = 16;

// RFC 9001, section 5.2, and RFC 9369, section 3.3.
constexpr std::uint8_t kSaltVersion1[] = {0x38, 0x76, 0x2c, 0xf7, 0xf5, 0x59, 0x34, 0xb3, 0x4d, 0x17,
                                          0x9a, 0xe6, 0xa4, 0xc8, 0x0c, 0xad, 0xcc, 0xbb, 0x7f, 0x0a};
constexpr std::uint8_t kSaltVersion2[] = {0x0d, 0xed, 0xe3, 0xde, 0xf7, 0x00, 0xa6, 0xdb, 0x81, 0x93,
                                          0x81, 0xbe, 0x6e, 0x26, 0x9d, 0xcb, 0xf9, 0xbd, 0x2e, 0xd9};

// Deleter that lets a unique_ptr free a cipher context with OpenSSL's own call.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Fetched once: a fetch looks the algorithm up by name in the provider.
EVP_KDF *hkdf()
{
    // A function-local static is initialised once even with several threads; it is null when the
    // provider lacks the algorithm, which every caller checks.
    static EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    return kdf;
}
EVP_CIPHER *aes128Ecb()
{
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    return cipher;
}
EVP_CIPHER *aes128Gcm()
{
    static EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, "AES-128-GCM", nullptr);
    return cipher;
}

// Contexts are kept per thread and set up once: making one, or naming its
// digest again, costs more than the work on a packet. releaseQuicThreadState()
// frees them.
struct ThreadContexts {
    // On any failure hkdfSha256 stays null, and hkdfRun then returns false instead of deriving.
    ThreadContexts()
    {
        if (!hkdf() || !(hkdfSha256 = EVP_KDF_CTX_new(hkdf())))
            return;
        // A writable array, because the parameter constructor takes a non-const pointer; length 0
        // lets OpenSSL measure the string.
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        // A context without its digest is freed and dropped, so no derivation runs with it.
        if (EVP_KDF_CTX_set_params(hkdfSha256, params) != 1) {
            EVP_KDF_CTX_free(hkdfSha256);
            hkdfSha256 = nullptr;
        }
    }
    ~ThreadContexts() { EVP_KDF_CTX_free(hkdfSha256); }
    // Copying would free the same KDF context twice.
    ThreadContexts(const ThreadContexts &) = delete;
    ThreadContexts &operator=(const ThreadContexts &) = delete;

    EVP_KDF_CTX *hkdfSha256 = nullptr;
    // Either context may be null if allocation failed; openQuicInitial checks before use.
    CipherContext ecb{EVP_CIPHER_CTX_new()};
    CipherContext gcm{EVP_CIPHER_CTX_new()};
};

thread_local std::unique_ptr<ThreadContexts> threadContexts;

ThreadContexts &contexts()
{
    // Created on a thread's first use, and again after releaseQuicThreadState has reset it.
    if (!threadContexts)
        threadContexts = std::make_unique<ThreadContexts>();
    return *threadContexts;
}

// One HKDF step: extract (from a salt) or expand (with an info).
bool hkdfRun(int mode, ByteView key, ByteView saltOrInfo, std::uint8_t *out, std::size_t length)
{
    EVP_KDF_CTX *context = contexts().hkdfSha256;
    if (!context)
        return false;
    // The mode is passed on every call, so one context whose digest was set once serves both
    // extract and expand. For extract the key is the input keying material; for expand it is the
    // pseudorandom key.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t *>(key.data()), key.size()),
        OSSL_PARAM_construct_octet_string(mode == EVP_KDF_HKDF_MODE_EXTRACT_ONLY ? OSSL_KDF_PARAM_SALT
                                                                                 : OSSL_KDF_PARAM_INFO,
                                          const_cast<std::uint8_t *>(saltOrInfo.data()), saltOrInfo.size()),
        OSSL_PARAM_construct_end(),
    };
    return EVP_KDF_derive(context, out, length, params) == 1;
}

// TLS 1.3's HKDF-Expand-Label with an empty context.
bool expandLabel(ByteView secret, const std::string &label, std::uint8_t *out, std::size_t length)
{
    // Builds the HkdfLabel: two bytes of output length, one byte of label length, the label, and a
    // zero-length context. For "client in" and 32 bytes this gives 00 20 0F, the 15 bytes "tls13
    // client in", then 00.
    const std::string full = "tls13 " + label;
    std::vector<std::uint8_t> info = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                                      static_cast<std::uint8_t>(full.size())};
    info.insert(info.end(), full.begin(), full.end());
    info.push_back(0);
    return hkdfRun(EVP_KDF_HKDF_MODE_EXPAND_ONLY, secret, info, out, length);
}

std::optional<std::uint64_t> varint(ByteView bytes, std::size_t &at)
{
    if (at >= bytes.size())
        return std::nullopt;
    // The first byte's two top bits give the width (1, 2, 4 or 8), and its other six bits start
    // the value. Bytes 40 25 give width 2 and value 37.
    const std::size_t width = std::size_t{1} << (bytes[at] >> 6);
    // On a short read, at is left where it was.
    if (bytes.size() - at < width)
        return std::nullopt;
    std::uint64_t value = bytes[at] & 0x3Fu;
    for (std::size_t i = 1; i < width; ++i)
        value = value << 8 | bytes[at + i];
    at += width;
    return value;
}

} // namespace

void releaseQuicThreadState()
{
    threadContexts.reset();
    // The contexts go first, before OpenSSL drops this thread's state.
    OPENSSL_thread_stop();
}

std::optional<QuicInitialKeys> quicClientInitialKeys(std::uint32_t version, ByteView destinationId)
{
    const bool second = version == kQuicVersion2;
    if (version != kQuicVersion1 && !second)
        return std::nullopt;
    const ByteView salt = second ? ByteView(kSaltVersion2) : ByteView(kSaltVersion1);
    // 32 bytes, SHA-256's output size, is the length of each secret.
    std::uint8_t initialSecret[32];
    std::uint8_t clientSecret[32];
    // The Destination Connection ID is the input keying material, and the salt picks the version.
    if (!hkdfRun(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, destinationId, salt, initialSecret, sizeof initialSecret)
        || !expandLabel(initialSecret, "client in", clientSecret, sizeof clientSecret))
        return std::nullopt;
    // Version 2 labels differ only by this prefix. Each output length comes from the array it
    // fills: a 16-byte key, a 12-byte IV and a 16-byte header key.
    const std::string prefix = second ? "quicv2 " : "quic ";
    QuicInitialKeys keys;
    if (!expandLabel(clientSecret, prefix + "key", keys.key.data(), keys.key.size())
        || !expandLabel(clientSecret, prefix + "iv", keys.iv.data(), keys.iv.size())
        || !expandLabel(clientSecret, prefix + "hp", keys.headerKey.data(), keys.headerKey.size()))
        return std::nullopt;
    return keys;
}

std::optional<QuicLongPacket> quicLongPacketAt(ByteView bytes)
{
    // Seven bytes cover the first byte, four bytes of version and both connection ID length bytes;
    // the top bit marks the long header form.
    if (bytes.size() < 7 || !(bytes[0] & 0x80))
        return std::nullopt;
    QuicLongPacket packet;
    packet.version = be32(&bytes[1]);
    if (packet.version != kQuicVersion1 && packet.version != kQuicVersion2)
        return std::nullopt;
    std::size_t at = 5;
    const std::size_t destinationLength = bytes[at++];
    // The +1 makes sure the source length byte after the destination ID is present.
    if (destinationLength > kLongestConnectionId || bytes.size() - at < destinationLength + 1)
        return std::nullopt;
    packet.destinationId = bytes.subspan(at, destinationLength);
    at += destinationLength;
    const std::size_t sourceLength = bytes[at++];
    if (sourceLength > kLongestConnectionId || bytes.size() - at < sourceLength)
        return std::nullopt;
    at += sourceLength;

    // Version 2 renumbers the long packet types (RFC 9369, section 3.2).
    const unsigned type = (bytes[0] >> 4) & 0x03u;
    const bool second = packet.version == kQuicVersion2;
    // Initial is type 0 in version 1 and type 1 in version 2; Retry is 3 and 0.
    packet.initial = type == (second ? 1u : 0u);
    const bool retry = type == (second ? 0u : 3u);
    if (retry) { // no length: it fills the datagram
        packet.size = bytes.size();
        return packet;
    }
    // Only Initial packets carry a token before the length.
    if (packet.initial) {
        const std::optional<std::uint64_t> tokenLength = varint(bytes, at);
        if (!tokenLength || bytes.size() - at < *tokenLength)
            return std::nullopt;
        at += static_cast<std::size_t>(*tokenLength);
    }
    const std::optional<std::uint64_t> length = varint(bytes, at);
    if (!length || bytes.size() - at < *length)
        return std::nullopt;
    packet.packetNumberAt = at;
    // Example: an 8-byte destination ID, an empty source ID, an empty token and a 2-byte length
    // give at = 5 + 1 + 8 + 1 + 1 + 2 = 18. The packet number then starts at 18, and the packet
    // ends at 18 plus the length.
    packet.size = at + static_cast<std::size_t>(*length);
    // An Initial too short for its header protection's sample (and so for a
    // packet number and a tag) is no packet: known before any cryptography.
    if (packet.initial && *length < 4 + kSampleSize)
        return std::nullopt;
    return packet;
}

bool openQuicInitial(ByteView packet, const QuicLongPacket &header, const QuicInitialKeys &keys,
                     std::vector<std::uint8_t> &plaintext)
{
    const std::size_t pnAt = header.packetNumberAt;
    // Checked again because the header may have come from another buffer: the sample, the packet
    // number and the tag must all lie within both the header's size and this packet.
    if (!header.initial || header.size > packet.size() || pnAt + 4 + kSampleSize > header.size)
        return false;
    if (!aes128Ecb() || !aes128Gcm())
        return false;

    // Header protection: a mask from one AES block over a sample of the
    // ciphertext hides the packet number and its length.
    std::uint8_t mask[kSampleSize + 16];
    int maskLength = 0;
    EVP_CIPHER_CTX *ecb = contexts().ecb.get();
    // ECB without padding encrypts exactly the one sample block; the mask buffer's extra 16 bytes
    // leave room for whatever an update may write.
    if (!ecb || EVP_EncryptInit_ex2(ecb, aes128Ecb(), keys.headerKey.data(), nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ecb, 0) != 1
        || EVP_EncryptUpdate(ecb, mask, &maskLength, packet.data() + pnAt + 4, kSampleSize) != 1
        || maskLength != static_cast<int>(kSampleSize))
        return false;
    // Long headers protect only the low four bits of the first byte. Its unprotected low two bits
    // then give the packet number length, from 1 to 4.
    const std::uint8_t first = packet[0] ^ (mask[0] & 0x0F);
    const std::size_t pnLength = (first & 0x03u) + 1;
    const std::size_t payloadAt = pnAt + pnLength;
    if (header.size < payloadAt + kTagSize)
        return false;

    // The header without its protection is the associated data; it goes to
    // the cipher in three pieces, so that the packet need not be copied.
    std::uint8_t packetNumber[4];
    // Example: a 2-byte packet number 00 05 is XORed into the last two IV bytes, nonce[10] and
    // nonce[11].
    std::array<std::uint8_t, 12> nonce = keys.iv;
    for (std::size_t i = 0; i < pnLength; ++i) {
        packetNumber[i] = packet[pnAt + i] ^ mask[1 + i];
        // The packet number, right-aligned in the nonce. An Initial packet
        // number fits these bytes: none is guessed from earlier packets.
        nonce[nonce.size() - pnLength + i] ^= packetNumber[i];
    }

    const std::size_t cipherLength = header.size - payloadAt - kTagSize;
    plaintext.resize(cipherLength);
    int written = 0, last = 0;
    EVP_CIPHER_CTX *gcm = contexts().gcm.get();
    std::uint8_t tag[kTagSize];
    // Copied because setting the tag takes a writable pointer while the packet is const.
    std::memcpy(tag, packet.data() + header.size - kTagSize, kTagSize);
    // The associated data goes in this order: the unprotected first byte, bytes 1 up to the packet
    // number unchanged, then the unprotected packet number. Final checks the tag; on a mismatch it
    // fails and the function returns false, with plaintext already resized.
    return gcm && EVP_DecryptInit_ex2(gcm, aes128Gcm(), keys.key.data(), nonce.data(), nullptr) == 1
           && EVP_DecryptUpdate(gcm, nullptr, &written, &first, 1) == 1
           && EVP_DecryptUpdate(gcm, nullptr, &written, packet.data() + 1, static_cast<int>(pnAt - 1)) == 1
           && EVP_DecryptUpdate(gcm, nullptr, &written, packetNumber, static_cast<int>(pnLength)) == 1
           && EVP_DecryptUpdate(gcm, plaintext.data(), &written, packet.data() + payloadAt,
                                static_cast<int>(cipherLength))
                  == 1
           && EVP_CIPHER_CTX_ctrl(gcm, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1
           && EVP_DecryptFinal_ex(gcm, plaintext.data() + written, &last) == 1;
}

bool cryptoFramesOf(ByteView plaintext, std::vector<CryptoFrame> &frames)
{
    // Frames hold views into plaintext, so they are valid only while that buffer is unchanged.
    frames.clear();
    std::size_t at = 0;
    // Reads count varints and discards them, returning false on the first one cut short.
    auto skip = [&](int count) {
        for (int i = 0; i < count; ++i)
            if (!varint(plaintext, at))
                return false;
        return true;
    };
    while (at < plaintext.size()) {
        const std::optional<std::uint64_t> type = varint(plaintext, at);
        if (!type)
            return false;
        switch (*type) {
        case 0x00: // PADDING: most of a client's Initial, skipped in one go
            // Jumps to the next nonzero byte; padding at the end leaves at equal to the size,
            // which ends the loop.
            at = static_cast<std::size_t>(std::find_if(plaintext.begin() + static_cast<std::ptrdiff_t>(at),
                                                       plaintext.end(), [](std::uint8_t b) { return b != 0; })
                                          - plaintext.begin());
            break;
        case 0x01: // PING
            break;
        case 0x02: // ACK
        case 0x03: { // ACK with ECN counts
            std::optional<std::uint64_t> ranges;
            // Reads Largest Acknowledged and ACK Delay, then the range count, then First ACK
            // Range.
            if (!skip(2) || !(ranges = varint(plaintext, at)) || !skip(1))
                return false;
            // Each range takes at least two bytes: a count beyond what is left is malformed.
            if (*ranges > (plaintext.size() - at) / 2 || !skip(static_cast<int>(*ranges) * 2))
                return false;
            // Three ECN counts follow the ranges.
            if (*type == 0x03 && !skip(3))
                return false;
            break;
        }
        case 0x06: { // CRYPTO
            const std::optional<std::uint64_t> offset = varint(plaintext, at);
            // The length is read only after the offset has parsed, so the two reads stay in order.
            const std::optional<std::uint64_t> length = offset ? varint(plaintext, at) : std::nullopt;
            if (!length || plaintext.size() - at < *length)
                return false;
            frames.push_back({*offset, plaintext.subspan(at, static_cast<std::size_t>(*length))});
            at += static_cast<std::size_t>(*length);
            break;
        }
        case 0x1C: { // CONNECTION_CLOSE
            std::optional<std::uint64_t> reason;
            // Reads the error code and the frame type, then the reason phrase length, whose bytes
            // must all be present.
            if (!skip(2) || !(reason = varint(plaintext, at)) || plaintext.size() - at < *reason)
                return false;
            at += static_cast<std::size_t>(*reason);
            break;
        }
        // Any other frame type rejects the whole plaintext.
        default:
            return false;
        }
    }
    // An empty plaintext gives true with no frames.
    return true;
}

} // namespace decoding
