#include "traffic/hello_reader.h"

#include <algorithm>
#include <chrono>

namespace traffic {

namespace {

// A client pads every datagram that carries an Initial packet to this size
// (RFC 9000, section 14.1); servers drop smaller ones.
constexpr std::size_t kSmallestClientInitial = 1200;

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A TLS handshake record whose message is a client hello.
bool startsLikeHello(decoding::ByteView payload)
{
    return payload.size() >= 6 && payload[0] == 0x16 && payload[1] == 0x03 && payload[5] == 0x01;
}

} // namespace

HelloReader::HelloReader() : HelloReader(Limits{}) {}

HelloReader::HelloReader(Limits limits, Clock clock)
    : limits_(limits), clock_(clock ? std::move(clock) : Clock(steadyMs))
{
}

bool HelloReader::read(decoding::ByteView frame, int linkType, EncryptedHello &found)
{
    if (linkType == decoding::linktype::Ethernet && !worthReading(frame))
        return false;
    const std::optional<decoding::TransportFrame> transport = decoding::transportFrameOf(frame, linkType);
    if (!transport)
        return false;
    return read(*transport, found);
}

bool HelloReader::read(const decoding::TransportFrame &frame, EncryptedHello &found)
{
    return frame.transport == decoding::Transport::Tcp ? readTcp(frame, found) : readQuic(frame, found);
}

void HelloReader::clear()
{
    keyCache_.clear();
    keyCacheAge_.clear();
    table_.clear();
    byAge_.clear();
    std::fill(followedFromPort_.begin(), followedFromPort_.end(), 0);
    heldBytes_ = 0;
}

// Nearly every frame is an untagged Ethernet, IPv4, TCP or UDP frame that
// neither opens a connection, nor starts a hello, nor belongs to a followed
// connection, nor can be a client's Initial. Those are told apart here with
// a few loads, before the full parse: the reader looks at every frame the
// adapter delivers.
bool HelloReader::worthReading(decoding::ByteView frame) const
{
    if (frame.size() < 34 || frame[12] != 0x08 || frame[13] != 0x00 || (frame[14] >> 4) != 4)
        return true; // another layout: the full parse decides
    const std::size_t transport = 14 + std::size_t{frame[14] & 0x0Fu} * 4;
    const std::uint8_t protocol = frame[23];
    if (protocol == 17) // a client's Initial fills at least 1200 bytes of datagram
        return frame.size() >= transport + 8 + kSmallestClientInitial;
    if (protocol != 6 || frame.size() < transport + 20)
        return true;
    const std::uint8_t flags = frame[transport + 13];
    if ((flags & (decoding::TransportFrame::kSyn | decoding::TransportFrame::kAck)) == decoding::TransportFrame::kSyn
        || followedFromPort_[std::size_t{frame[transport]} << 8 | frame[transport + 1]] != 0)
        return true;
    const std::size_t payload = transport + std::size_t{frame[transport + 12]} / 16 * 4;
    return payload < frame.size() && frame[payload] == 0x16; // a handshake record
}

// Most frames belong to no followed connection: those of servers, and of
// connections whose hello is behind them. Counting followed connections by
// their client's port spares those frames a lookup.
bool HelloReader::mayFollow(const decoding::TransportFrame &frame) const
{
    return followedFromPort_[frame.sourcePort] != 0;
}

bool HelloReader::readTcp(const decoding::TransportFrame &frame, EncryptedHello &found)
{
    const std::uint8_t flags = frame.tcpFlags;
    Connection *connection = nullptr;
    if ((flags & decoding::TransportFrame::kSyn) && !(flags & decoding::TransportFrame::kAck)) {
        // A client opens a connection: its stream starts after the SYN, so
        // its first segments can be placed even when they come out of order.
        connection = &start(frame.flow());
        connection->firstSequence = frame.sequence + 1;
        if (frame.payload.empty())
            return false;
        // TCP Fast Open: the first bytes, the hello's start, ride in the SYN.
        return addBytes(*connection, 0, frame.payload) && concludeTls(*connection, found);
    }
    if (frame.payload.empty()) {
        if ((flags & (decoding::TransportFrame::kFin | decoding::TransportFrame::kReset)) && mayFollow(frame))
            forget(frame.flow());
        return false;
    }
    connection = mayFollow(frame) ? find(frame.flow()) : nullptr;
    if (!connection) {
        // A connection whose opening was not seen: followed from a segment
        // that starts a hello.
        if (!startsLikeHello(frame.payload))
            return false;
        connection = &start(frame.flow());
        connection->firstSequence = frame.sequence;
    }
    if (connection->finished)
        return false;

    // Sequence numbers wrap: the distance from the first byte is signed.
    const auto distance = static_cast<std::int32_t>(frame.sequence - connection->firstSequence);
    decoding::ByteView bytes = frame.payload;
    std::uint64_t offset = 0;
    if (distance < 0) { // a retransmission reaching back before the stream's start
        const auto before = static_cast<std::size_t>(-static_cast<std::int64_t>(distance));
        if (before >= bytes.size())
            return false;
        bytes = bytes.subspan(before);
    } else {
        offset = static_cast<std::uint64_t>(distance);
    }
    return addBytes(*connection, offset, bytes) && concludeTls(*connection, found);
}

bool HelloReader::concludeTls(Connection &connection, EncryptedHello &found)
{
    const decoding::HelloScan scan = decoding::clientHelloFromRecords(connection.stream.contiguous(), message_);
    return conclude(connection, scan, message_, EncryptedProtocol::Tls, found);
}

bool HelloReader::readQuic(const decoding::TransportFrame &frame, EncryptedHello &found)
{
    const decoding::ByteView datagram = frame.payload;
    if (datagram.size() < kSmallestClientInitial || !(datagram[0] & 0x80))
        return false;
    const decoding::FlowKey flow = frame.flow();
    Connection *connection = mayFollow(frame) ? find(flow) : nullptr;
    if (connection && connection->finished)
        return false;
    // A datagram may hold several packets back to back: an Initial, then
    // perhaps a 0-RTT or Handshake packet. Only a few are looked at, and
    // they may cost only so much (Budget): a datagram packed with tiny
    // packets must not cost a derivation each.
    Budget budget;
    std::size_t at = 0;
    for (int packets = 0; at < datagram.size() && packets < kMostPacketsPerDatagram; ++packets) {
        const decoding::ByteView rest = datagram.subspan(at);
        const std::optional<decoding::QuicLongPacket> packet = decoding::quicLongPacketAt(rest);
        if (!packet)
            return false;
        if (packet->initial && readQuicPacket(flow, connection, rest.first(packet->size), *packet, budget, found))
            return true;
        if ((connection && connection->finished) || budget.openings == 0)
            return false;
        at += packet->size;
    }
    return false;
}

std::optional<decoding::QuicInitialKeys> HelloReader::initialKeys(const decoding::QuicLongPacket &header,
                                                                  Budget &budget)
{
    std::string id(reinterpret_cast<const char *>(header.destinationId.data()), header.destinationId.size());
    id.push_back(static_cast<char>(header.version & 0xFF)); // version 1 and 2 differ here
    if (const auto cached = keyCache_.find(id); cached != keyCache_.end())
        return cached->second;
    if (budget.derivations == 0)
        return std::nullopt;
    --budget.derivations;
    ++work_.keyDerivations;
    const std::optional<decoding::QuicInitialKeys> keys =
        decoding::quicClientInitialKeys(header.version, header.destinationId);
    if (!keys)
        return std::nullopt;
    if (keyCache_.size() >= kCachedKeys) {
        keyCache_.erase(keyCacheAge_.front());
        keyCacheAge_.pop_front();
    }
    keyCache_.emplace(id, *keys);
    keyCacheAge_.push_back(std::move(id));
    return keys;
}

bool HelloReader::readQuicPacket(const decoding::FlowKey &flow, Connection *&connection, decoding::ByteView packet,
                                 const decoding::QuicLongPacket &header, Budget &budget, EncryptedHello &found)
{
    auto open = [&](const decoding::QuicInitialKeys &keys) {
        if (budget.openings == 0)
            return false;
        --budget.openings;
        ++work_.packetOpenings;
        return decoding::openQuicInitial(packet, header, keys, plaintext_);
    };
    // Once the server has answered, the client addresses it by the id the
    // server chose, but its Initial keys stay those of its first id.
    const bool opened = connection && open(connection->keys);
    if (!opened) {
        const std::optional<decoding::QuicInitialKeys> keys = initialKeys(header, budget);
        if (!keys || !open(*keys))
            return false; // not a client's Initial (a server's, or noise), or over the budget
        connection = &start(flow);
        connection->keys = *keys;
    }
    if (!decoding::cryptoFramesOf(plaintext_, cryptoFrames_)) {
        finish(*connection);
        return false;
    }
    for (const decoding::CryptoFrame &piece : cryptoFrames_)
        if (!addBytes(*connection, piece.offset, piece.data))
            return false;

    std::size_t length = 0;
    const decoding::ByteView stream = connection->stream.contiguous();
    const decoding::HelloScan scan = decoding::clientHelloFromCryptoStream(stream, length);
    return conclude(*connection, scan, stream.first(scan == decoding::HelloScan::Complete ? length : 0),
                    EncryptedProtocol::Quic, found);
}

bool HelloReader::conclude(Connection &connection, decoding::HelloScan scan, decoding::ByteView message,
                           EncryptedProtocol protocol, EncryptedHello &found)
{
    if (scan == decoding::HelloScan::NeedMore) {
        if (connection.stream.full()) // no byte the hello still needs can be kept
            finish(connection);
        return false;
    }
    // Read before finishing: the message may lie in the stream's own bytes.
    const std::optional<decoding::ClientHello> hello =
        scan == decoding::HelloScan::Complete ? decoding::parseClientHello(message) : std::nullopt;
    finish(connection);
    if (!hello)
        return false;
    found = {protocol, *hello};
    return true;
}

HelloReader::Connection *HelloReader::find(const decoding::FlowKey &flow)
{
    const auto it = table_.find(flow);
    if (it == table_.end())
        return nullptr;
    Connection &connection = it->second;
    connection.lastSeen = clock_();
    byAge_.splice(byAge_.end(), byAge_, connection.age);
    return &connection;
}

HelloReader::Connection &HelloReader::start(const decoding::FlowKey &flow)
{
    const std::int64_t now = clock_();
    forget(flow); // a new connection on the same addresses and ports replaces the old one
    while (!byAge_.empty() && now - table_.at(byAge_.front()).lastSeen >= limits_.idleMs)
        forget(byAge_.front());
    while (table_.size() >= limits_.connections)
        forget(byAge_.front());
    auto [it, inserted] = table_.try_emplace(flow, limits_.bytesPerConnection);
    ++followedFromPort_[flow.sourcePort];
    Connection &connection = it->second;
    connection.lastSeen = now;
    connection.age = byAge_.insert(byAge_.end(), flow);
    return connection;
}

void HelloReader::forget(decoding::FlowKey flow)
{
    const auto it = table_.find(flow);
    if (it == table_.end())
        return;
    heldBytes_ -= it->second.stream.heldBytes();
    --followedFromPort_[flow.sourcePort];
    byAge_.erase(it->second.age);
    table_.erase(it);
}

void HelloReader::forgetOldest(const Connection *keep)
{
    for (auto it = byAge_.begin(); it != byAge_.end(); ++it) {
        if (&table_.at(*it) != keep) {
            forget(*it);
            return;
        }
    }
}

bool HelloReader::addBytes(Connection &connection, std::uint64_t offset, decoding::ByteView bytes)
{
    const std::size_t before = connection.stream.heldBytes();
    const bool kept = connection.stream.add(offset, bytes);
    heldBytes_ = heldBytes_ - before + connection.stream.heldBytes();
    while (heldBytes_ > limits_.heldBytes && table_.size() > 1)
        forgetOldest(&connection);
    if (!kept)
        finish(connection);
    return kept;
}

void HelloReader::finish(Connection &connection)
{
    connection.finished = true;
    heldBytes_ -= connection.stream.heldBytes();
    connection.stream.release();
}

} // namespace traffic
