/*
 * Finds and parses a TLS client hello. The two scan functions gather or locate the whole handshake
 * message, either from TLS records over TCP or from the start of a QUIC CRYPTO stream, and report
 * NeedMore until it is all there. parseClientHello then walks the message with a bounds-checked
 * Reader and pulls out the random, a host name and whether encrypted client hello is offered.
 */
#include "decoding/tls_client_hello.h"

#include <algorithm>

namespace decoding {

namespace {

constexpr std::uint8_t kHandshakeRecord = 0x16;
constexpr std::uint8_t kClientHelloType = 0x01;
constexpr std::size_t kRecordHeader = 5;
constexpr std::size_t kLargestRecord = (1 << 14) + 256; // plaintext plus what compression may add
constexpr std::uint16_t kServerNameExtension = 0x0000;
constexpr std::uint16_t kEchExtension = 0xFE0D;
constexpr std::size_t kLongestHostName = 253;

// A cursor over untrusted bytes: every read checks what is left, and a
// failed read leaves the reader failed for good.
class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == bytes_.size(); }

    std::uint32_t number(std::size_t width)
    {
        if (!take(width))
            return 0;
        std::uint32_t value = 0;
        // Big-endian: bytes 01 BB with width 2 give 443; the width must be at most 4 to fit the
        // result.
        for (std::size_t i = 0; i < width; ++i)
            value = value << 8 | bytes_[at_ - width + i];
        return value;
    }
    ByteView bytes(std::size_t count)
    {
        if (!take(count))
            return {};
        return bytes_.subspan(at_ - count, count);
    }
    // A field that starts with its own length, `width` bytes wide.
    ByteView vector(std::size_t width) { return bytes(number(width)); }

private:
    bool take(std::size_t count)
    {
        // at_ never passes size(), so the subtraction cannot wrap; once ok_ is false, every later
        // read fails too, even one of zero bytes.
        if (!ok_ || bytes_.size() - at_ < count) {
            ok_ = false;
            return false;
        }
        at_ += count;
        return true;
    }

    ByteView bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

std::size_t helloLength(ByteView header)
{
    // The 4-byte handshake header plus its 24-bit length: 01 00 01 FC gives 4 + 508 = 512.
    return 4 + (std::size_t{header[1]} << 16 | std::size_t{header[2]} << 8 | header[3]);
}

std::string hostNameOf(ByteView name)
{
    std::string host;
    // One byte more than the limit leaves room for a trailing dot, which is dropped below.
    if (name.empty() || name.size() > kLongestHostName + 1)
        return host;
    host.reserve(name.size());
    for (const std::uint8_t c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                             || c == '.' || c == '_';
        if (!allowed)
            return {};
        host += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    // name is not empty here, so host holds a byte; "Example.COM." becomes "example.com", and "."
    // alone becomes empty and is refused.
    if (host.back() == '.')
        host.pop_back();
    if (host.empty() || host.size() > kLongestHostName || host.front() == '.')
        return {};
    return host;
}

std::string serverNameFrom(ByteView extension)
{
    Reader list(extension);
    Reader names(list.vector(2));
    // Entries of other name types are stepped over; the first host_name entry decides, valid or
    // not.
    while (list.ok() && names.ok() && !names.atEnd()) {
        const std::uint32_t type = names.number(1);
        const ByteView name = names.vector(2);
        if (names.ok() && type == 0) // host_name
            return hostNameOf(name);
    }
    return {};
}

} // namespace

HelloScan clientHelloFromRecords(ByteView stream, std::vector<std::uint8_t> &message)
{
    message.clear();
    std::size_t at = 0;
    while (true) {
        if (stream.size() - at < kRecordHeader)
            return HelloScan::NeedMore;
        const std::uint8_t *record = stream.data() + at;
        const std::size_t length = std::size_t{record[3]} << 8 | record[4];
        // Only handshake records with major version 3, a minor version up to 4 and a nonzero
        // length within the record limit are accepted.
        if (record[0] != kHandshakeRecord || record[1] != 0x03 || record[2] > 0x04 || length == 0
            || length > kLargestRecord)
            return HelloScan::NotAHello;
        const std::size_t body = at + kRecordHeader;
        // A record cut off by the end of the stream adds what is there, and then NeedMore is
        // returned below.
        const std::size_t present = std::min(length, stream.size() - body);
        message.insert(message.end(), stream.begin() + static_cast<std::ptrdiff_t>(body),
                       stream.begin() + static_cast<std::ptrdiff_t>(body + present));
        if (message.size() >= 4) {
            if (message[0] != kClientHelloType)
                return HelloScan::NotAHello;
            // A hello may span records: a 512-byte hello carried in records of 300 and 212 body
            // bytes is complete after the second.
            const std::size_t whole = helloLength(message);
            if (message.size() >= whole) {
                message.resize(whole);
                return HelloScan::Complete;
            }
        }
        if (present < length)
            return HelloScan::NeedMore;
        at = body + length;
    }
}

HelloScan clientHelloFromCryptoStream(ByteView stream, std::size_t &messageLength)
{
    if (stream.empty())
        return HelloScan::NeedMore;
    // The type is checked before the length, so a single byte is enough to refuse.
    if (stream[0] != kClientHelloType)
        return HelloScan::NotAHello;
    if (stream.size() < 4)
        return HelloScan::NeedMore;
    messageLength = helloLength(stream);
    return stream.size() >= messageLength ? HelloScan::Complete : HelloScan::NeedMore;
}

std::optional<ClientHello> parseClientHello(ByteView message)
{
    Reader handshake(message);
    if (handshake.number(1) != kClientHelloType)
        return std::nullopt;
    // Reads of the body are bounded by its stated length, not by the size of the message.
    Reader hello(handshake.vector(3));
    hello.number(2); // legacy version
    const ByteView random = hello.bytes(32);
    if (hello.vector(1).size() > 32) // session id
        return std::nullopt;
    const ByteView suites = hello.vector(2);
    const ByteView compression = hello.vector(1);
    // A failure sticks in a Reader, so one check after all the reads covers each of them.
    if (!handshake.ok() || !hello.ok() || suites.empty() || suites.size() % 2 || compression.empty())
        return std::nullopt;

    ClientHello result;
    std::copy(random.begin(), random.end(), result.random.begin());
    if (hello.atEnd()) // a hello without extensions
        return result;
    Reader extensions(hello.vector(2));
    // The extension block must end the hello exactly.
    if (!hello.ok() || !hello.atEnd())
        return std::nullopt;
    while (!extensions.atEnd()) {
        const std::uint32_t type = extensions.number(2);
        const ByteView data = extensions.vector(2);
        if (!extensions.ok())
            return std::nullopt;
        // server_name is read only while no name has been found; an invalid one leaves the name
        // empty, so a later one can still set it.
        if (type == kServerNameExtension && result.serverName.empty())
            result.serverName = serverNameFrom(data);
        else if (type == kEchExtension)
            result.offersEch = true;
    }
    return result;
}

} // namespace decoding
