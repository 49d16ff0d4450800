/*
 * Reassembles handshake messages from record fragments and parses the few ServerHello and
 * EncryptedExtensions fields the connection uses. Reader reads big-endian numbers and
 * length-prefixed pieces, turning any overrun into a flag that stays set, so parsers check it
 * once. HandshakeReader keeps state across calls: the header and body of a wanted message in
 * held_, or the count of an unwanted body still to skip.
 */
#include "tls/handshake.h"

#include <algorithm>

namespace tls {

namespace {

constexpr std::uint16_t kSupportedVersions = 43;
constexpr std::uint16_t kAlpn = 16;

// SHA-256 of "HelloRetryRequest": the random of a ServerHello that is one.
constexpr ClientRandom kHelloRetryRandom = {0xCF, 0x21, 0xAD, 0x74, 0xE5, 0x9A, 0x61, 0x11, 0xBE, 0x1D, 0x8C,
                                            0x02, 0x1E, 0x65, 0xB8, 0x91, 0xC2, 0xA2, 0x11, 0x16, 0x7A, 0xBB,
                                            0x8C, 0x5E, 0x07, 0x9E, 0x09, 0xE2, 0xC8, 0xA8, 0x33, 0x9C};

// A cursor that turns every read past the end into a failure.
struct Reader {
    decoding::ByteView bytes;
    bool ok = true;

    bool has(std::size_t n) const { return ok && bytes.size() >= n; }
    // Reads n bytes big-endian, so 01 02 with n = 2 gives 258. A failed read gives 0, so a length
    // read after a failure takes an empty piece.
    std::uint32_t number(std::size_t n)
    {
        if (!has(n)) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < n; ++i)
            value = value << 8 | bytes[i];
        bytes = bytes.subspan(n);
        return value;
    }
    decoding::ByteView take(std::size_t n)
    {
        if (!has(n)) {
            ok = false;
            return {};
        }
        const decoding::ByteView piece = bytes.first(n);
        bytes = bytes.subspan(n);
        return piece;
    }
};

// The extension holds a two-byte list length, then names, each with a one-byte length: 00 03 02 68
// 32 gives "h2". Any overrun or an empty first name gives an empty string.
std::string firstAlpn(decoding::ByteView extension)
{
    Reader r{extension};
    Reader list{r.take(r.number(2))};
    const decoding::ByteView name = list.take(list.number(1));
    if (!list.ok || name.empty())
        return {};
    return std::string(name.begin(), name.end());
}

} // namespace

HandshakeReader::HandshakeReader(bool (*wanted)(std::uint8_t)) : wanted_(wanted) {}

bool HandshakeReader::feed(decoding::ByteView bytes, const Message &message)
{
    while (!bytes.empty()) {
        // Passes over an unwanted message's body, which may run across many records.
        if (skipping_ > 0) {
            const std::size_t passed = std::min<std::size_t>(skipping_, bytes.size());
            skipping_ -= static_cast<std::uint32_t>(passed);
            bytes = bytes.subspan(passed);
            continue;
        }
        // Gathers the four-byte header, which may itself be split between records. The type and
        // 24-bit length come from it.
        if (held_.size() < 4) {
            const std::size_t wantedHeader = std::min<std::size_t>(4 - held_.size(), bytes.size());
            held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wantedHeader));
            bytes = bytes.subspan(wantedHeader);
            if (held_.size() < 4)
                break;
            const std::uint32_t length = std::uint32_t{held_[1]} << 16 | held_[2] << 8 | held_[3];
            // Unwanted messages are never held, and the size bound applies only to kept ones.
            if (!wanted_(held_[0])) {
                skipping_ = length;
                held_.clear();
                continue;
            }
            if (length > kLargestKeptMessage)
                return false;
        }
        const std::uint32_t length = std::uint32_t{held_[1]} << 16 | held_[2] << 8 | held_[3];
        // held_ never exceeds the full message, so this cannot underflow. A zero-length message is
        // handed on as soon as its header is whole.
        const std::size_t missing = 4 + length - held_.size();
        const std::size_t taken = std::min(missing, bytes.size());
        held_.insert(held_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (held_.size() == 4 + length) {
            const std::uint8_t type = held_[0];
            std::vector<std::uint8_t> whole;
            // Swapping leaves held_ empty before the callback runs, and `whole` owns the message,
            // so ending the connection inside the callback does not free what it reads.
            whole.swap(held_);
            if (!message(type, decoding::ByteView(whole)))
                return true;
        }
    }
    return true;
}

// Reads the fixed fields and fails on any overrun of them. The random is copied only after that
// check. Extensions are optional, and an entry that overruns its block fails the whole parse.
std::optional<ServerHelloFields> parseServerHello(decoding::ByteView body)
{
    Reader r{body};
    ServerHelloFields fields;
    fields.version = static_cast<std::uint16_t>(r.number(2));
    const decoding::ByteView random = r.take(32);
    r.take(r.number(1)); // session id
    fields.cipherSuite = static_cast<std::uint16_t>(r.number(2));
    r.number(1); // compression
    if (!r.ok)
        return std::nullopt;
    std::copy(random.begin(), random.end(), fields.random.begin());
    fields.helloRetryRequest = fields.random == kHelloRetryRandom;
    if (r.bytes.empty())
        return fields;
    Reader extensions{r.take(r.number(2))};
    while (extensions.ok && !extensions.bytes.empty()) {
        const std::uint32_t type = extensions.number(2);
        const decoding::ByteView data = extensions.take(extensions.number(2));
        if (!extensions.ok)
            return std::nullopt;
        // supported_versions in a ServerHello holds one version, which replaces the fixed field's.
        if (type == kSupportedVersions && data.size() == 2)
            fields.version = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
        else if (type == kAlpn)
            fields.alpn = firstAlpn(data);
    }
    return fields;
}

std::string alpnOfEncryptedExtensions(decoding::ByteView body)
{
    // Returns the first ALPN extension's name. A truncated entry ends the search with an empty
    // result.
    Reader r{body};
    Reader extensions{r.take(r.number(2))};
    while (extensions.ok && !extensions.bytes.empty()) {
        const std::uint32_t type = extensions.number(2);
        const decoding::ByteView data = extensions.take(extensions.number(2));
        if (extensions.ok && type == kAlpn)
            return firstAlpn(data);
    }
    return {};
}

} // namespace tls
