/*
 * Builds byte-exact captured frames of client traffic for tests. tcpSegment() and udpDatagram()
 * assemble a transport header, then framed() wraps it in an IPv4 or IPv6 header and a link-layer
 * header chosen by Framing. clientHello() makes a TLS 1.3 client hello, and tlsRecords() cuts it
 * into handshake records. cryptoFrame() and quicInitial() carry data in a QUIC Initial packet,
 * sealed with AES-128-GCM and header-protected with the keys from decoding::quicClientInitialKeys.
 * TcpConversation keeps a next-sequence counter per side, so segments sent in turn acknowledge
 * each other, and frames() puts a handshake before them and a FIN exchange after.
 */
#include "support/packet_builder.h"

#include "decoding/quic_initial.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

// Only the low 16 bits of value are written, high byte first; the casts drop anything above.
void put16(Bytes &b, std::size_t value)
{
    b.push_back(static_cast<std::uint8_t>(value >> 8));
    b.push_back(static_cast<std::uint8_t>(value));
}

// A three-byte big-endian length, as the TLS handshake header uses; 0x0102A3 gives 01 02 A3.
void put24(Bytes &b, std::size_t value)
{
    b.push_back(static_cast<std::uint8_t>(value >> 16));
    put16(b, value);
}

void put32(Bytes &b, std::uint32_t value)
{
    put16(b, value >> 16);
    put16(b, value & 0xFFFF);
}

void append(Bytes &b, ByteSpan more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// QUIC variable-length integer: the top two bits of the first byte give the size (00 one byte, 01
// two, 10 four). For example, 300 becomes 0x4000 | 300 = 0x412C, written as 41 2C.
void putVarint(Bytes &b, std::uint64_t value)
{
    if (value < 64) {
        b.push_back(static_cast<std::uint8_t>(value));
    } else if (value < 16384) {
        put16(b, 0x4000 | value);
    } else {
        put32(b, static_cast<std::uint32_t>(0x80000000u | value));
    }
}

// Any colon marks IPv6, so the family follows from the text alone; for text that is no numeric
// address, inet_pton fails and addressBytes throws.
bool isIpv6(const std::string &address)
{
    return address.find(':') != std::string::npos;
}

// The buffer is sized to the family's address length before inet_pton writes into it.
Bytes addressBytes(const std::string &address)
{
    Bytes b(isIpv6(address) ? 16 : 4);
    if (inet_pton(isIpv6(address) ? AF_INET6 : AF_INET, address.c_str(), b.data()) != 1)
        throw std::invalid_argument("bad address " + address);
    return b;
}

// Returns link-layer header, then IP header, then the transport bytes; the IP family is taken from
// the source address.
Bytes framed(const Framing &framing, const Endpoint &from, const Endpoint &to, std::uint8_t protocol,
             const Bytes &transport)
{
    const bool v6 = isIpv6(from.address);
    Bytes ip;
    if (v6) {
        // Fixed IPv6 header: version 6 with a zero flow label, a payload length counting only the
        // transport bytes, then next header and a hop limit of 64.
        ip = {0x60, 0, 0, 0};
        put16(ip, transport.size());
        ip.push_back(protocol);
        ip.push_back(64);
    } else {
        // 0x45 is version 4 with a 20-byte header, so the total length is 20 plus the transport
        // bytes; a UDP datagram with a 10-byte payload is 18 transport bytes, total 38. The header
        // checksum stays zero.
        ip = {0x45, 0};
        put16(ip, 20 + transport.size());
        ip.insert(ip.end(), {0x12, 0x34, 0x40, 0x00, 64, protocol, 0, 0});
    }
    append(ip, addressBytes(from.address));
    append(ip, addressBytes(to.address));
    append(ip, transport);

    const std::uint16_t etherType = v6 ? 0x86DD : 0x0800;
    Bytes frame;
    // Appends one 802.1Q tag (0x8100, then the tag value) per VLAN in list order, then the real
    // EtherType; types 1 and 113 both end their header with the type field.
    auto tagsThen = [&](Bytes &b) {
        for (const std::uint16_t tag : framing.vlanTags) {
            put16(b, 0x8100);
            put16(b, tag);
        }
        put16(b, etherType);
    };
    switch (framing.linkType) {
    case 1:
        // Twelve address bytes, destination then source, before the tags and type.
        frame = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x00, 0x0A, 0xFF, 0x01, 0xB2, 0x3C};
        tagsThen(frame);
        break;
    case 113: // packet type, ARPHRD_ETHER, address length, address (8)
        // Fourteen fixed bytes, so the protocol field that tagsThen writes ends the 16-byte cooked
        // header.
        frame = {0x00, 0x04, 0x00, 0x01, 0x00, 0x06, 0x00, 0x0A, 0xFF, 0x01, 0xB2, 0x3C, 0x00, 0x00};
        tagsThen(frame);
        break;
    case 276: { // protocol, reserved, interface index, ARPHRD_ETHER, packet type, address length, address
        // This header puts its protocol first, so with tags it holds 0x8100, and each tag is
        // followed by the next TPID, the last by the EtherType; tags {10, 20} over IPv4 give 8100
        // in the header, then 000A 8100 0014 0800.
        put16(frame, framing.vlanTags.empty() ? etherType : 0x8100);
        frame.insert(frame.end(), {0, 0, 0, 0, 0, 2, 0x00, 0x01, 0x04, 0x06, 0x00, 0x0A, 0xFF, 0x01, 0xB2, 0x3C, 0, 0});
        for (std::size_t i = 0; i < framing.vlanTags.size(); ++i) {
            put16(frame, framing.vlanTags[i]);
            put16(frame, i + 1 < framing.vlanTags.size() ? 0x8100 : etherType);
        }
        break;
    }
    default:
        // Any other libpcap link type throws std::invalid_argument.
        throw std::invalid_argument("link type not built");
    }
    append(frame, ip);
    return frame;
}

} // namespace

Bytes tcpSegment(const Framing &framing, const Endpoint &from, const Endpoint &to, std::uint32_t sequence,
                 std::uint8_t flags, ByteSpan payload, std::uint32_t acknowledgement)
{
    Bytes tcp;
    put16(tcp, from.port);
    put16(tcp, to.port);
    put32(tcp, sequence);
    // The acknowledgement number is written only when kAck is in flags; otherwise the field is
    // zero.
    put32(tcp, (flags & kAck) ? acknowledgement : 0);
    // 0x50 is a data offset of five words (no options), then the flags, a window of 0xFFFF, and a
    // zero checksum and urgent pointer.
    tcp.insert(tcp.end(), {0x50, flags, 0xFF, 0xFF, 0, 0, 0, 0});
    append(tcp, payload);
    return framed(framing, from, to, 6, tcp);
}

Bytes udpDatagram(const Framing &framing, const Endpoint &from, const Endpoint &to, ByteSpan payload)
{
    Bytes udp;
    put16(udp, from.port);
    put16(udp, to.port);
    // The UDP length covers the 8-byte header plus the payload.
    put16(udp, 8 + payload.size());
    put16(udp, 0);
    append(udp, payload);
    return framed(framing, from, to, 17, udp);
}

// Extensions are built first because the body needs their total length, and the message needs the
// body's length.
Bytes clientHello(const HelloOptions &options)
{
    Bytes extensions;
    auto extension = [&extensions](std::uint16_t type, const Bytes &data) {
        put16(extensions, type);
        put16(extensions, data.size());
        append(extensions, data);
    };
    if (!options.serverName.empty()) {
        Bytes name;
        // The server_name list length is 1 type byte plus 2 length bytes plus the name;
        // "a.example" (9 bytes) gives 12, then type 0 and length 9.
        put16(name, options.serverName.size() + 3);
        name.push_back(0); // host_name
        put16(name, options.serverName.size());
        name.insert(name.end(), options.serverName.begin(), options.serverName.end());
        extension(0x0000, name);
    }
    extension(0x000A, {0x00, 0x02, 0x00, 0x1D}); // supported groups
    extension(0x002B, {0x02, 0x03, 0x04}); // supported versions: TLS 1.3
    Bytes share;
    // client_shares length is group (2) + key length (2) + key; the default of 32 gives 36. The
    // key bytes are i*7 cut to a byte.
    put16(share, options.keyShareBytes + 4);
    put16(share, 0x001D);
    put16(share, options.keyShareBytes);
    for (std::size_t i = 0; i < options.keyShareBytes; ++i)
        share.push_back(static_cast<std::uint8_t>(i * 7));
    extension(0x0033, share);
    // The encrypted_client_hello body is 150 filler bytes.
    if (options.ech)
        extension(0xFE0D, Bytes(150, 0xAB));

    // legacy_version 0x0303, a 32-byte random of 0..31, then a 32-byte session id of 0x80..0x9F.
    Bytes body = {0x03, 0x03};
    for (int i = 0; i < 32; ++i)
        body.push_back(static_cast<std::uint8_t>(i));
    body.push_back(32);
    for (int i = 0; i < 32; ++i)
        body.push_back(static_cast<std::uint8_t>(0x80 + i));
    // Cipher suites length 6 with 0x1301, 0x1302 and 0x1303, then one compression method, null.
    body.insert(body.end(), {0x00, 0x06, 0x13, 0x01, 0x13, 0x02, 0x13, 0x03, 0x01, 0x00});
    put16(body, extensions.size());
    append(body, extensions);

    // Handshake type 1 (client_hello) with a 24-bit body length.
    Bytes message = {0x01};
    put24(message, body.size());
    append(message, body);
    return message;
}

// Each record is content type 22 (handshake), version 0x0301 and a length; a 500-byte message with
// recordSize 200 gives records of 200, 200 and 100 bytes. An empty message yields no records.
Bytes tlsRecords(ByteSpan message, std::size_t recordSize)
{
    Bytes out;
    for (std::size_t at = 0; at < message.size(); at += recordSize) {
        const std::size_t n = std::min(recordSize, message.size() - at);
        out.insert(out.end(), {0x16, 0x03, 0x01});
        put16(out, n);
        append(out, message.subspan(at, n));
    }
    return out;
}

// Frame type 0x06, then the offset and the data length as varints.
Bytes cryptoFrame(std::uint64_t offset, ByteSpan data)
{
    Bytes frame = {0x06};
    putVarint(frame, offset);
    putVarint(frame, data.size());
    append(frame, data);
    return frame;
}

Bytes quicInitial(std::uint32_t version, ByteSpan destinationId, std::uint32_t packetNumber, ByteSpan frames,
                  ByteSpan keysFrom)
{
    // Keys derive from keysFrom when it is given, else from destinationId itself.
    const auto keys = decoding::quicClientInitialKeys(version, keysFrom.empty() ? destinationId : keysFrom);
    if (!keys)
        throw std::invalid_argument("no keys for this version");
    constexpr std::size_t kPnLength = 4;
    const bool second = version == decoding::kQuicVersion2;
    // 0xC0 sets long-header form and the fixed bit; the Initial type bits are 00 in version 1 and
    // 01 (0x10) in version 2; the low two bits hold the packet-number length minus one.
    Bytes header = {static_cast<std::uint8_t>(0xC0 | (second ? 0x10 : 0x00) | (kPnLength - 1))};
    put32(header, version);
    header.push_back(static_cast<std::uint8_t>(destinationId.size()));
    append(header, destinationId);
    // Source id of length 8 with bytes 1..8.
    header.insert(header.end(), {8, 1, 2, 3, 4, 5, 6, 7, 8}); // source id
    header.push_back(0); // no token
    // Padding so that the whole packet is 1200 bytes: a 2-byte length field.
    const std::size_t headerSize = header.size() + 2 + kPnLength;
    Bytes plain(frames.begin(), frames.end());
    // Zero bytes (PADDING frames) bring header + plaintext + 16-byte tag to 1200. With an 8-byte
    // destination id the header so far is 24 bytes and headerSize is 30, so plain grows to 1154;
    // larger frames are left as they are.
    if (headerSize + plain.size() + 16 < 1200)
        plain.resize(1200 - headerSize - 16, 0x00);
    // A two-byte varint covering packet number, payload and tag; in the example above, 4 + 1154 +
    // 16 = 1174.
    put16(header, 0x4000 | (kPnLength + plain.size() + 16));
    const std::size_t pnAt = header.size();
    put32(header, packetNumber);

    // The nonce is the IV XOR the packet number aligned to its right end; only the last 4 bytes
    // change because the number is 4 bytes.
    std::array<std::uint8_t, 12> nonce = keys->iv;
    for (int i = 0; i < 4; ++i)
        nonce[8 + static_cast<std::size_t>(i)] ^= header[pnAt + static_cast<std::size_t>(i)];
    Bytes sealed(plain.size() + 16);
    int n = 0;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> gcm(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(gcm.get(), EVP_aes_128_gcm(), nullptr, keys->key.data(), nonce.data());
    // The header, with the packet number still unmasked, is the associated data, so sealing must
    // precede header protection.
    EVP_EncryptUpdate(gcm.get(), nullptr, &n, header.data(), static_cast<int>(header.size()));
    EVP_EncryptUpdate(gcm.get(), sealed.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(gcm.get(), sealed.data() + n, &n);
    // The 16-byte GCM tag goes right after the ciphertext.
    EVP_CIPHER_CTX_ctrl(gcm.get(), EVP_CTRL_GCM_GET_TAG, 16, sealed.data() + plain.size());

    std::uint8_t mask[32];
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ecb(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(ecb.get(), EVP_aes_128_ecb(), nullptr, keys->headerKey.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(ecb.get(), 0);
    // The sample starts 4 bytes past the start of the packet-number field; with a 4-byte number
    // that is the first ciphertext byte. AES-ECB of it under the header key gives the mask.
    EVP_EncryptUpdate(ecb.get(), mask, &n, sealed.data() + (4 - kPnLength), 16);
    // For a long header only the low four bits of the first byte are masked, then each
    // packet-number byte with mask bytes 1..4.
    header[0] ^= mask[0] & 0x0F;
    for (std::size_t i = 0; i < kPnLength; ++i)
        header[pnAt + i] ^= mask[1 + i];
    append(header, sealed);
    return header;
}

// Non-hex characters are skipped, so separators are fine, and an odd final digit is dropped;
// "0a:Ff 1" gives {0x0A, 0xFF}.
Bytes fromHex(const std::string &hex)
{
    Bytes out;
    int high = -1;
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            continue;
        const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    return out;
}

// Each piece of at most 1400 bytes takes its sequence from the sender's counter and acknowledges
// the other side's counter, and the counter then advances. A client sending 3000 bytes gives
// sequences 1, 1401 and 2801, leaving clientNext_ at 3001; an empty string adds nothing.
void TcpConversation::send(bool fromClient, const std::string &bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += 1400) {
        const std::string piece = bytes.substr(at, 1400);
        const ByteSpan payload(reinterpret_cast<const std::uint8_t *>(piece.data()), piece.size());
        std::uint32_t &next = fromClient ? clientNext_ : serverNext_;
        frames_.push_back(tcpSegment({}, fromClient ? client_ : server_, fromClient ? server_ : client_, next,
                                     kAck | kPush, payload, fromClient ? serverNext_ : clientNext_));
        next += static_cast<std::uint32_t>(piece.size());
    }
}

std::vector<Bytes> TcpConversation::frames() const
{
    // The handshake uses initial sequence numbers of 0, so the data of both sides starts at 1,
    // where both counters begin; all frames use default framing, Ethernet without tags.
    std::vector<Bytes> all = {tcpSegment({}, client_, server_, 0, kSyn),
                              tcpSegment({}, server_, client_, 0, kSyn | kAck, {}, 1),
                              tcpSegment({}, client_, server_, 1, kAck, {}, 1)};
    all.insert(all.end(), frames_.begin(), frames_.end());
    all.push_back(tcpSegment({}, client_, server_, clientNext_, kFin | kAck, {}, serverNext_));
    // The server acknowledges clientNext_ + 1 because the client's FIN takes one sequence number.
    all.push_back(tcpSegment({}, server_, client_, serverNext_, kFin | kAck, {}, clientNext_ + 1));
    return all;
}

} // namespace testsupport
