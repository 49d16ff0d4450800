#include "traffic/http_flows.h"

#include <chrono>
#include <cstring>

namespace traffic {

namespace {

std::int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

decoding::FlowKey reversed(const decoding::FlowKey &key)
{
    decoding::FlowKey r = key;
    std::swap(r.source, r.destination);
    std::swap(r.sourcePort, r.destinationPort);
    return r;
}

// A record header of a handshake record followed by a client hello's type.
bool startsClientHello(decoding::ByteView payload)
{
    return payload.size() >= 6 && payload[0] == 0x16 && payload[1] == 0x03 && payload[2] <= 0x04 && payload[5] == 0x01;
}

// Media, manifests and segments are all fetched with GET.
bool startsGet(decoding::ByteView payload)
{
    return payload.size() >= 5 && payload[0] == 'G' && payload[1] == 'E' && payload[2] == 'T' && payload[3] == ' ';
}

} // namespace

struct HttpFlows::Flow : tls::ApplicationSink, http::ExchangeSink {
    Flow(HttpFlows &owner, const decoding::FlowKey &key, const Limits &limits, bool plain)
        : owner(owner), key(key), client(limits.heldPerDirection, &owner.tally_),
          server(limits.heldPerDirection, &owner.tally_)
    {
        if (!plain)
            connection = std::make_unique<tls::Connection>(
                owner.keys_, *this, tls::Connection::Limits{.heldPerDirection = limits.heldPerDirection});
    }

    // Reassembled bytes: records to open, or plain HTTP.
    void bytes(tls::Direction direction, decoding::ByteView bytes)
    {
        if (connection)
            connection->feed(direction, bytes);
        else
            applicationData(direction, bytes);
    }

    // The HTTP reader gave up: framing that cannot be HTTP.
    bool stopped() const { return (h1 && h1->stopped()) || (h2 && h2->stopped()); }

    // Whether HTTP is being read: always on a plain connection.
    bool reading() const { return !connection || connection->state() == tls::ConnectionState::Decrypting; }

    std::size_t heldBytes() const
    {
        return client.heldBytes() + server.heldBytes() + (connection ? connection->heldBytes() : 0)
               + (h1 ? h1->heldBytes() : 0) + (h2 ? h2->heldBytes() : 0);
    }

    void applicationData(tls::Direction direction, decoding::ByteView bytes) override
    {
        const bool fromClient = direction == tls::Direction::ClientToServer;
        if (!h1 && !h2) {
            // The protocol the server chose; without one, the client's
            // first bytes tell.
            const std::string_view preface = http::Http2Reader::kPreface;
            const std::string_view alpn = connection ? connection->alpn() : std::string_view();
            const bool isH2 = alpn == "h2"
                              || (alpn.empty() && fromClient && bytes.size() >= 3
                                  && std::equal(bytes.begin(), bytes.begin() + 3, preface.begin()));
            if (isH2)
                h2 = std::make_unique<http::Http2Reader>(*this);
            else
                h1 = std::make_unique<http::Http1Reader>(*this);
        }
        if (h2)
            fromClient ? h2->clientBytes(bytes) : h2->serverBytes(bytes);
        else
            fromClient ? h1->clientBytes(bytes) : h1->serverBytes(bytes);
    }
    void request(std::string_view text) override
    {
        // A plain connection's requests are read from its frames as they
        // pass, whether or not it is followed.
        if (connection)
            owner.sink_.request(text);
    }
    void response(const http::Response &response) override { owner.sink_.response(response, connection != nullptr); }

    HttpFlows &owner;
    decoding::FlowKey key; // client to server
    TcpReassembler client, server;
    std::unique_ptr<tls::Connection> connection; // none on a plain connection
    std::unique_ptr<http::Http1Reader> h1;
    std::unique_ptr<http::Http2Reader> h2;
    std::int64_t lastSeen = 0;
    std::int64_t waitingSince = -1; // for its secrets
    std::size_t held = 0; // as last accounted
    bool clientFinished = false, serverFinished = false;
    std::string attached;
    std::list<Flow *>::iterator age;
};

HttpFlows::HttpFlows(tls::KeyLog &keys, Sink &sink, Limits limits, Clock clock, Follow follow)
    : keys_(keys), sink_(sink), limits_(limits), clock_(clock ? std::move(clock) : Clock(steadyMs)), follow_(follow)
{
}

HttpFlows::~HttpFlows() = default;

HttpFlows::Flow *HttpFlows::Recent::match(const decoding::TransportFrame &frame, tls::Direction &direction) const
{
    if (!flow || frame.addressLength != length)
        return nullptr;
    const auto same = [&](const std::uint8_t *a, const std::uint8_t *b) {
        if (length == 4) { // IPv4: one word, without a call
            std::uint32_t x, y;
            std::memcpy(&x, a, 4);
            std::memcpy(&y, b, 4);
            return x == y;
        }
        return std::memcmp(a, b, length) == 0;
    };
    if (frame.sourcePort == ports[0] && frame.destinationPort == ports[1] && same(frame.sourceAddress, ends[0].data())
        && same(frame.destinationAddress, ends[1].data())) {
        direction = this->direction;
    } else if (frame.sourcePort == ports[1] && frame.destinationPort == ports[0]
               && same(frame.sourceAddress, ends[1].data()) && same(frame.destinationAddress, ends[0].data())) {
        direction = this->direction == tls::Direction::ClientToServer ? tls::Direction::ServerToClient
                                                                      : tls::Direction::ClientToServer;
    } else {
        return nullptr;
    }
    return flow;
}

void HttpFlows::Recent::remember(const decoding::TransportFrame &frame, Flow *found, tls::Direction as)
{
    flow = found;
    direction = as;
    length = frame.addressLength;
    std::memcpy(ends[0].data(), frame.sourceAddress, length);
    std::memcpy(ends[1].data(), frame.destinationAddress, length);
    ports = {frame.sourcePort, frame.destinationPort};
}

HttpFlows::Flow *HttpFlows::find(const decoding::FlowKey &key, tls::Direction &direction)
{
    if (auto at = table_.find(key); at != table_.end()) {
        direction = tls::Direction::ClientToServer;
        return at->second.get();
    }
    if (auto at = table_.find(reversed(key)); at != table_.end()) {
        direction = tls::Direction::ServerToClient;
        return at->second.get();
    }
    return nullptr;
}

void HttpFlows::read(const decoding::TransportFrame &frame)
{
    if (frame.transport != decoding::Transport::Tcp)
        return;
    // Most frames belong to no followed connection and start none: a look
    // at two ports and a byte spares them the table.
    const bool followed = followedPorts_[frame.sourcePort] != 0 || followedPorts_[frame.destinationPort] != 0;
    const bool hello = follow_.tls && startsClientHello(frame.payload);
    const bool get = follow_.plain && !hello && startsGet(frame.payload);
    if (!followed && !hello && !get)
        return;
    if (own_ && (own_->hasPort(frame.sourcePort) || own_->hasPort(frame.destinationPort)))
        return;
    tls::Direction direction = tls::Direction::ClientToServer;
    // A connection's frames come in runs: the last one found is asked first.
    Flow *flow = followed ? recent_.match(frame, direction) : nullptr;
    if (!flow) {
        const decoding::FlowKey key = frame.flow();
        flow = followed ? find(key, direction) : nullptr;
        if (!flow) {
            if (!hello && !get)
                return;
            flow = start(frame, key, get);
            if (!flow)
                return;
        }
        recent_.remember(frame, flow, direction);
    }
    // A plain connection that turned out not to speak HTTP has nothing more
    // to give: its frames pass untouched until it ends or is given up.
    if (!flow->connection && flow->stopped())
        return;
    if (secretsWanted_ && flow->connection && flow->connection->state() == tls::ConnectionState::AwaitingSecrets) {
        const std::uint64_t before = keys_.generation();
        secretsWanted_();
        if (keys_.generation() != before) {
            keysChanged();
            // Settling may have ended it.
            flow = find(frame.flow(), direction);
            if (!flow)
                return;
        }
    }
    feed(*flow, direction, frame);
}

HttpFlows::Flow *HttpFlows::start(const decoding::TransportFrame &frame, const decoding::FlowKey &key, bool plain)
{
    while (table_.size() >= limits_.connections && !byAge_.empty())
        close(*byAge_.front(), Ending::GivenUp);
    auto flow = std::make_unique<Flow>(*this, key, limits_, plain);
    flow->client.start(frame.sequence);
    // The client's acknowledgement names the server's next byte: where the
    // server's stream starts even when its first segment comes late.
    if (frame.tcpFlags & decoding::TransportFrame::kAck)
        flow->server.start(frame.acknowledgement);
    now_ = clock_();
    flow->lastSeen = now_;
    Flow *raw = flow.get();
    byAge_.push_back(raw);
    raw->age = std::prev(byAge_.end());
    ++followedPorts_[key.sourcePort];
    table_.emplace(key, std::move(flow));
    ++(plain ? counts_.plain : counts_.connections);
    return raw;
}

void HttpFlows::feed(Flow &flow, tls::Direction direction, const decoding::TransportFrame &frame)
{
    // The time as last read: a clock call per frame would cost more than
    // the frame, and the bounds are in seconds.
    flow.lastSeen = now_;
    byAge_.splice(byAge_.end(), byAge_, flow.age);
    const bool fromClient = direction == tls::Direction::ClientToServer;
    TcpReassembler &stream = fromClient ? flow.client : flow.server;
    if (!stream.started()) {
        if (frame.payload.empty() && (frame.tcpFlags & decoding::TransportFrame::kSyn))
            stream.start(frame.sequence + 1);
        else
            stream.start(frame.sequence);
    }
    const bool kept =
        stream.add(frame.sequence, frame.payload, [&](decoding::ByteView bytes) { flow.bytes(direction, bytes); });
    if (!kept) {
        // A segment is lost for good. Once decrypting, the other direction
        // goes on: a gap among the answers must not hide the next requests.
        // A plain connection is given up: its requests are read elsewhere,
        // and its next request takes it up again.
        TcpReassembler &other = fromClient ? flow.server : flow.client;
        if (!flow.connection || !flow.reading() || other.lost())
            return close(flow, Ending::GivenUp);
        stream.abandon();
        flow.connection->abandon(direction);
        ++counts_.directionsLost;
        return account(flow);
    }

    const tls::ConnectionState state = flow.connection ? flow.connection->state() : tls::ConnectionState::Decrypting;
    if (state == tls::ConnectionState::AwaitingSecrets) {
        if (keyLogComplete_)
            return close(flow, Ending::Normal);
        if (flow.waitingSince < 0)
            flow.waitingSince = flow.lastSeen;
    }
    if (state == tls::ConnectionState::Ended) {
        const bool bound = flow.connection->endReason() == tls::EndReason::HeldTooMuch;
        return close(flow, bound ? Ending::GivenUp : Ending::Normal);
    }
    if (frame.tcpFlags & decoding::TransportFrame::kReset)
        flow.clientFinished = flow.serverFinished = true;
    if (frame.tcpFlags & decoding::TransportFrame::kFin)
        (fromClient ? flow.clientFinished : flow.serverFinished) = true;
    // A browser writes a connection's secrets after its handshake, often
    // after a short connection has closed: its records wait for them.
    if (flow.clientFinished && flow.serverFinished && state != tls::ConnectionState::AwaitingSecrets)
        return close(flow, Ending::Normal);
    account(flow);
}

void HttpFlows::account(Flow &flow)
{
    const std::size_t now = flow.heldBytes();
    held_ = held_ - flow.held + now;
    flow.held = now;
    // Past the total, the least recently seen connections go first.
    while (held_ > limits_.totalBytes && !byAge_.empty()) {
        Flow *oldest = byAge_.front();
        const bool self = oldest == &flow;
        close(*oldest, Ending::GivenUp);
        if (self)
            return;
    }
}

void HttpFlows::close(Flow &flow, Ending ending)
{
    recent_.forget(&flow);
    if (flow.h1)
        flow.h1->end();
    if (flow.h2) {
        flow.h2->end();
        counts_.streamsLetGo += flow.h2->streamsEvicted() + flow.h2->responsesWithoutRequest();
    }
    if (!flow.connection) {
        if (ending == Ending::GivenUp)
            ++counts_.plainGivenUp;
    } else {
        tls::Connection &connection = *flow.connection;
        if (connection.decrypted())
            ++counts_.decrypted;
        else if (ending == Ending::GivenUp)
            ++counts_.givenUp;
        else if (connection.state() == tls::ConnectionState::AwaitingSecrets)
            ++counts_.withoutSecrets;
        else
            ++counts_.undecryptable;
        if (ending == Ending::GivenUp && connection.decrypted())
            ++counts_.decryptedCut;
        counts_.failedRecords += connection.failedRecords();
        if (!connection.decrypted() && !flow.attached.empty())
            sink_.undecrypted(flow.attached);
    }
    held_ -= flow.held;
    --followedPorts_[flow.key.sourcePort];
    byAge_.erase(flow.age);
    table_.erase(flow.key); // the flow is gone from here on
}

void HttpFlows::keysChanged()
{
    // By key: settling one connection's bytes may give up others.
    std::vector<decoding::FlowKey> waiting;
    for (Flow *flow : byAge_)
        if (flow->connection && flow->connection->state() == tls::ConnectionState::AwaitingSecrets)
            waiting.push_back(flow->key);
    for (const decoding::FlowKey &key : waiting) {
        const auto at = table_.find(key);
        if (at == table_.end())
            continue;
        Flow *flow = at->second.get();
        tls::Connection &connection = *flow->connection;
        connection.lookForSecrets();
        const bool over =
            flow->clientFinished && flow->serverFinished && connection.state() != tls::ConnectionState::AwaitingSecrets;
        if (over)
            close(*flow, Ending::Normal);
        else if (connection.state() == tls::ConnectionState::Ended)
            close(*flow, connection.endReason() == tls::EndReason::HeldTooMuch ? Ending::GivenUp : Ending::Normal);
        else
            account(*flow);
    }
}

void HttpFlows::expire()
{
    const std::int64_t now = now_ = clock_();
    if (now - lastExpiry_ < 250)
        return;
    lastExpiry_ = now;
    std::vector<std::pair<Flow *, Ending>> gone;
    for (Flow *flow : byAge_) {
        const bool waitedTooLong = flow->connection
                                   && flow->connection->state() == tls::ConnectionState::AwaitingSecrets
                                   && flow->waitingSince >= 0 && now - flow->waitingSince > limits_.secretsWaitMs;
        if (waitedTooLong)
            gone.emplace_back(flow, Ending::Normal);
        else if (now - flow->lastSeen > limits_.idleMs)
            gone.emplace_back(flow, Ending::GivenUp);
    }
    for (auto [flow, ending] : gone)
        close(*flow, ending);
}

void HttpFlows::finish()
{
    while (!byAge_.empty())
        close(*byAge_.front(), Ending::Normal);
}

bool HttpFlows::attach(const decoding::FlowKey &clientToServer, std::string attached)
{
    const auto at = table_.find(clientToServer);
    if (at == table_.end())
        return false;
    at->second->attached = std::move(attached);
    return true;
}

} // namespace traffic
