/*
 * Reads one TLS connection from both directions. Records are split out, the clear hellos give the
 * client random, version and suite, and once the key log holds matching secrets each sealed record
 * is opened and its application data goes to the sink. The state runs AwaitingClientHello,
 * AwaitingServerHello, AwaitingSecrets, Decrypting, and end() may jump to Ended from any of them.
 * Records needing absent secrets wait in pending, bounded by heldPerDirection, until
 * lookForSecrets finds them and pumpHeld replays the bytes. Ending wipes keys and buffers, so the
 * loops stop once the state is Ended.
 */
#include "tls/connection.h"

#include "decoding/tls_client_hello.h"

#include "tls/key_schedule.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace tls {

namespace {

namespace record {
constexpr std::uint8_t ChangeCipherSpec = 20;
constexpr std::uint8_t Alert = 21;
constexpr std::uint8_t Handshake = 22;
constexpr std::uint8_t ApplicationData = 23;
constexpr std::uint8_t Heartbeat = 24;
} // namespace record

// Wire version numbers. A TLS 1.3 ServerHello carries 0x0303 in its fixed field and 0x0304 in
// supported_versions, which parseServerHello prefers.
constexpr std::uint16_t kTls12 = 0x0303;
constexpr std::uint16_t kTls13 = 0x0304;

// Only these messages are kept whole. The HandshakeReader counts past every other type, so
// certificates never add to the held bytes.
bool wantedMessage(std::uint8_t type)
{
    return type == message::ClientHello || type == message::ServerHello || type == message::EncryptedExtensions
           || type == message::Finished || type == message::KeyUpdate;
}

// OPENSSL_cleanse zeroes the bytes in a way the compiler may not drop, then clear empties the
// vector. The capacity stays, which is why end() also shrinks some buffers.
void wipe(std::vector<std::uint8_t> &bytes)
{
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

} // namespace

Connection::Connection(KeyLog &keys, ApplicationSink &sink, Limits limits)
    : keys_(keys), sink_(sink), limits_(limits), client_(wantedMessage), server_(wantedMessage)
{
}

std::size_t Connection::heldBytes() const
{
    return client_.pending.size() + server_.pending.size() + client_.handshake.heldBytes()
           + server_.handshake.heldBytes();
}

void Connection::feed(Direction d, decoding::ByteView bytes)
{
    if (state_ == ConnectionState::Ended || bytes.empty())
        return;
    Side &s = side(d);
    if (s.lost)
        return;
    if (s.pending.empty()) {
        // The usual case: whole records straight from the segment; only an
        // unfinished one at its end is kept.
        const std::size_t used = readRecords(d, bytes);
        if (state_ == ConnectionState::Ended)
            return;
        // The leftover is an unfinished record plus, while secrets are awaited, every record that
        // must wait. A 300 KiB segment of sealed records with no keys yet leaves all 300 KiB, over
        // the default 256 KiB, and ends the connection.
        if (bytes.size() - used > limits_.heldPerDirection)
            return end(EndReason::HeldTooMuch);
        s.pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
        return;
    }
    if (s.pending.size() + bytes.size() > limits_.heldPerDirection)
        return end(EndReason::HeldTooMuch);
    s.pending.insert(s.pending.end(), bytes.begin(), bytes.end());
    // readRecords reads pending itself. If a record ends the connection, end() wipes and shrinks
    // this very buffer, hence the check before erasing.
    const std::size_t used = readRecords(d, s.pending);
    if (state_ == ConnectionState::Ended)
        return;
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(used));
}

std::size_t Connection::readRecords(Direction d, decoding::ByteView bytes)
{
    Side &s = side(d);
    std::size_t at = 0;
    while (state_ != ConnectionState::Ended && bytes.size() - at >= 5) {
        const std::uint8_t type = bytes[at];
        // A header is the type, two version bytes and a two-byte length: 17 03 03 00 20 is
        // application data with a 32-byte fragment, 37 bytes in all.
        const std::size_t length = std::size_t{bytes[at + 3]} << 8 | bytes[at + 4];
        // The header is judged before the whole record is there, so bytes that are not TLS end
        // things after five bytes. Before the ClientHello this counts as NotTls, later as
        // Malformed.
        if (type < record::ChangeCipherSpec || type > record::Heartbeat || bytes[at + 1] != 3
            || length > kLargestRecord) {
            end(state_ == ConnectionState::AwaitingClientHello ? EndReason::NotTls : EndReason::Malformed);
            break;
        }
        if (bytes.size() - at < 5 + length)
            break;
        const decoding::ByteView header = bytes.subspan(at, 5);
        const decoding::ByteView fragment = bytes.subspan(at + 5, length);
        // A record that must wait for secrets stops the loop, so later records wait behind it and
        // their order is kept. The one exception is the first sealed server record of TLS 1.3,
        // tried once against unclaimed secrets in case an encrypted hello hid the random.
        if (!mayRead(s, type)) {
            const bool firstSealedFromServer = d == Direction::ServerToClient && version_ == kTls13
                                               && type == record::ApplicationData && !hiddenHelloTried_;
            if (!firstSealedFromServer || !tryHiddenHello(header, fragment))
                break;
        }
        readRecord(d, type, header, fragment);
        at += 5 + length;
    }
    return at;
}

bool Connection::mayRead(const Side &s, std::uint8_t type) const
{
    if (state_ != ConnectionState::AwaitingSecrets)
        return true;
    // TLS 1.3 seals everything after the ServerHello inside application-data records, so only
    // those wait.
    if (version_ == kTls13)
        return type != record::ApplicationData;
    // TLS 1.2 waits from a side's ChangeCipherSpec on, since reading it would start a cipher with
    // keys not yet derived. That side's protection stays Clear until then.
    return s.protection == Protection::Clear && type != record::ChangeCipherSpec;
}

void Connection::readRecord(Direction d, std::uint8_t type, decoding::ByteView header, decoding::ByteView fragment)
{
    Side &s = side(d);
    // In TLS 1.3 each application-data record is sealed. In TLS 1.2 every record but
    // ChangeCipherSpec is sealed once that side's ChangeCipherSpec has been read. A sealed record
    // with no cipher started is dropped unread.
    const bool sealed = version_ == kTls13 ? type == record::ApplicationData
                                           : s.protection != Protection::Clear && type != record::ChangeCipherSpec;
    if (sealed) {
        if (s.cipher.started())
            readProtected(d, type, header, fragment);
        return;
    }
    switch (type) {
    case record::ChangeCipherSpec:
        // TLS 1.2: what follows is sealed. TLS 1.3 sends it only for middleboxes.
        if (version_ == kTls12 && state_ == ConnectionState::Decrypting && s.protection == Protection::Clear) {
            TrafficKeys &keys = d == Direction::ClientToServer ? tls12Client_ : tls12Server_;
            if (!s.cipher.start(*suite_, false, keys))
                return end(EndReason::Unsupported);
            wipe(keys.key);
            wipe(keys.iv);
            s.protection = Protection::Application;
        }
        return;
    case record::Alert:
        return onAlert(s);
    case record::Handshake:
        readHandshake(d, fragment);
        return;
    default:
        // Early data before the server has answered, and heartbeats: no key
        // of the key log opens them, and nothing in them is needed.
        return;
    }
}

void Connection::readProtected(Direction d, std::uint8_t outerType, decoding::ByteView header,
                               decoding::ByteView fragment)
{
    Side &s = side(d);
    plain_.resize(fragment.size());
    const std::optional<std::size_t> opened = s.cipher.open(header, fragment, plain_.data());
    // One failed tag ends the connection, so no unauthenticated byte reaches the sink.
    if (!opened) {
        ++failedRecords_;
        return end(EndReason::AuthenticationFailed);
    }
    everDecrypted_ = true;
    std::size_t length = *opened;
    std::uint8_t type = outerType;
    // A TLS 1.3 plaintext is the content, then the real type, then zero padding. For example, 68
    // 69 17 00 00 trims to length 3, takes type 23 from the last byte, and leaves the two content
    // bytes.
    if (version_ == kTls13) {
        // The real type is the last byte that is not padding.
        while (length > 0 && plain_[length - 1] == 0)
            --length;
        if (length == 0)
            return end(EndReason::Malformed);
        type = plain_[--length];
    }
    const decoding::ByteView plain(plain_.data(), length);
    switch (type) {
    case record::ApplicationData:
        // The sink sees a view into plain_, which the next record overwrites.
        sink_.applicationData(d, plain);
        break;
    case record::Handshake:
        // TLS 1.2's sealed Finished needs no reading; after it come only
        // renegotiations, which are not followed.
        if (version_ == kTls13)
            readHandshake(d, plain);
        break;
    case record::Alert:
        onAlert(s);
        break;
    default:
        end(EndReason::Malformed);
        break;
    }
}

// An alert, in clear or sealed: that side says no more; once both have,
// the connection is over.
void Connection::onAlert(Side &s)
{
    s.closed = true;
    if (client_.closed && server_.closed)
        end(EndReason::Closed);
}

void Connection::readHandshake(Direction d, decoding::ByteView bytes)
{
    // The callback's result tells the reader whether to go on, so it stops as soon as a message
    // has ended the connection.
    const bool fits = side(d).handshake.feed(bytes, [&](std::uint8_t type, decoding::ByteView message) {
        onMessage(d, type, message);
        return state_ != ConnectionState::Ended;
    });
    if (!fits)
        end(EndReason::Malformed);
}

void Connection::onMessage(Direction d, std::uint8_t type, decoding::ByteView whole)
{
    // Messages arrive whole, header included, so the body starts four bytes in.
    const decoding::ByteView body = whole.subspan(4);
    if (state_ == ConnectionState::Ended)
        return;
    const bool fromClient = d == Direction::ClientToServer;
    switch (type) {
    case message::ClientHello:
        if (fromClient && state_ == ConnectionState::AwaitingClientHello) {
            const std::optional<decoding::ClientHello> hello = decoding::parseClientHello(whole);
            if (!hello)
                return end(EndReason::Malformed);
            clientRandom_ = hello->random;
            state_ = ConnectionState::AwaitingServerHello;
        }
        return;
    case message::ServerHello:
        if (!fromClient && state_ == ConnectionState::AwaitingServerHello) {
            const std::optional<ServerHelloFields> hello = parseServerHello(body);
            if (!hello)
                return end(EndReason::Malformed);
            if (!hello->helloRetryRequest) // after a retry request the real one follows
                onServerHello(*hello);
        }
        return;
    case message::EncryptedExtensions:
        if (!fromClient)
            alpn_ = alpnOfEncryptedExtensions(body);
        return;
    case message::Finished:
        // A side's TLS 1.3 Finished is its last handshake-keyed message, and its next records use
        // the application keys. Once a side has switched, another Finished changes nothing.
        if (version_ == kTls13 && side(d).protection == Protection::Handshake)
            startApplicationKeys(d);
        return;
    case message::KeyUpdate: {
        Side &s = side(d);
        if (version_ != kTls13 || s.protection != Protection::Application)
            return;
        // Each KeyUpdate derives the next secret from the current one. The old secret is wiped and
        // the cipher restarted, so updates must be followed in order.
        Bytes next = tls13NextSecret(*suite_, s.trafficSecret);
        wipe(s.trafficSecret);
        s.trafficSecret = std::move(next);
        if (!s.cipher.start(*suite_, true, tls13TrafficKeys(*suite_, s.trafficSecret)))
            end(EndReason::Unsupported);
        return;
    }
    default:
        return;
    }
}

void Connection::onServerHello(const ServerHelloFields &hello)
{
    serverRandom_ = hello.random;
    version_ = hello.version;
    suite_ = cipherSuite(hello.cipherSuite);
    // The suite must belong to the version. A TLS 1.3 suite in a TLS 1.2 hello, the reverse, or
    // any other version is Unsupported.
    if ((version_ != kTls12 && version_ != kTls13) || !suite_ || suite_->tls13 != (version_ == kTls13))
        return end(EndReason::Unsupported);
    if (version_ == kTls12) {
        alpn_ = hello.alpn;
    } else {
        client_.protection = Protection::Handshake;
        server_.protection = Protection::Handshake;
    }
    state_ = ConnectionState::AwaitingSecrets;
    // The generation is noted before looking, so lookForSecrets looks again only once the log has
    // changed.
    seenGeneration_ = keys_.generation();
    if (ConnectionSecrets *secrets = keys_.find(clientRandom_))
        takeSecrets(*secrets);
}

bool Connection::takeSecrets(ConnectionSecrets &secrets)
{
    if (version_ == kTls13) {
        // A browser writes the handshake secrets first and the traffic
        // secrets once its handshake is done: all four are needed.
        if (!secrets.clientHandshake.present() || !secrets.serverHandshake.present() || !secrets.clientTraffic.present()
            || !secrets.serverTraffic.present())
            return false;
        // The handshake keys start now. The traffic secrets, only their first `length` bytes, are
        // copied and wait for each side's Finished.
        if (!client_.cipher.start(*suite_, true, tls13TrafficKeys(*suite_, secrets.clientHandshake.view()))
            || !server_.cipher.start(*suite_, true, tls13TrafficKeys(*suite_, secrets.serverHandshake.view()))) {
            end(EndReason::Unsupported);
            return false;
        }
        const auto copy = [](const Secret &s) { return Bytes(s.bytes.begin(), s.bytes.begin() + s.length); };
        clientTraffic_ = copy(secrets.clientTraffic);
        serverTraffic_ = copy(secrets.serverTraffic);
    } else {
        if (!secrets.master.present())
            return false;
        // The master secret and both randoms give each side's key and IV, which wait for that
        // side's ChangeCipherSpec.
        Tls12Keys keys = tls12Keys(*suite_, secrets.master.view(), clientRandom_, serverRandom_);
        if (!keys.client.valid() || !keys.server.valid()) {
            end(EndReason::Unsupported);
            return false;
        }
        tls12Client_ = std::move(keys.client);
        tls12Server_ = std::move(keys.server);
    }
    // Marks the log's entry as matched and leaves the waiting state. The false returns above leave
    // the connection waiting for more of the log.
    secrets.matched = true;
    state_ = ConnectionState::Decrypting;
    return true;
}

bool Connection::tryHiddenHello(decoding::ByteView header, decoding::ByteView fragment)
{
    // Only when the connection's own random has nothing: its secrets may be
    // late rather than hidden, and they are waited for as any others.
    hiddenHelloTried_ = true;
    // The flag limits readRecords to one try. lookForSecrets still calls this each time the log
    // grows while the random has no entry.
    if (keys_.find(clientRandom_))
        return false;
    std::vector<std::uint8_t> scratch(fragment.size());
    // At most hiddenHelloCandidates entries are tried, each by deriving server handshake keys and
    // opening the first sealed server record. The first whose tag matches is taken, though
    // takeSecrets may still return false when its other secrets are missing.
    for (ConnectionSecrets *candidate : keys_.unclaimed(limits_.hiddenHelloCandidates)) {
        if (!candidate->serverHandshake.present())
            continue;
        RecordCipher trial;
        if (!trial.start(*suite_, true, tls13TrafficKeys(*suite_, candidate->serverHandshake.view())))
            continue;
        // The tag tells the right secrets from the others.
        if (trial.open(header, fragment, scratch.data())) {
            wipe(scratch);
            return takeSecrets(*candidate);
        }
    }
    return false;
}

void Connection::startApplicationKeys(Direction d)
{
    Side &s = side(d);
    Bytes &secret = d == Direction::ClientToServer ? clientTraffic_ : serverTraffic_;
    s.trafficSecret = std::move(secret);
    secret.clear();
    if (!s.cipher.start(*suite_, true, tls13TrafficKeys(*suite_, s.trafficSecret)))
        return end(EndReason::Unsupported);
    s.protection = Protection::Application;
}

void Connection::lookForSecrets()
{
    if (state_ != ConnectionState::AwaitingSecrets || keys_.generation() == seenGeneration_)
        return;
    seenGeneration_ = keys_.generation();
    ConnectionSecrets *secrets = keys_.find(clientRandom_);
    if (secrets) {
        if (!takeSecrets(*secrets))
            return;
    } else if (version_ == kTls13 && server_.pending.size() >= 5) {
        // The records held are whole: the first one is the first sealed one.
        const decoding::ByteView held(server_.pending);
        // Reads the first held header as readRecords would. Nothing is tried unless it is type 23
        // with a length that fits in what is held.
        const std::size_t length = std::size_t{held[3]} << 8 | held[4];
        if (held[0] != record::ApplicationData || held.size() < 5 + length
            || !tryHiddenHello(held.first(5), held.subspan(5, length)))
            return;
    } else {
        return;
    }
    pumpHeld();
}

void Connection::pumpHeld()
{
    // The client's side first: its requests go before the answers to them.
    for (Direction d : {Direction::ClientToServer, Direction::ServerToClient}) {
        if (state_ == ConnectionState::Ended)
            return;
        std::vector<std::uint8_t> held;
        // Swapping empties pending, so feed reads the held bytes on its direct path and keeps
        // again only what still cannot be read.
        held.swap(side(d).pending);
        feed(d, held);
        wipe(held);
    }
}

void Connection::abandon(Direction d)
{
    Side &s = side(d);
    // The other direction keeps being read, and only when both are lost does the connection end.
    s.lost = true;
    wipe(s.pending);
    if (client_.lost && server_.lost)
        end(EndReason::Gap);
}

void Connection::end(EndReason reason)
{
    // Ending twice keeps the first reason.
    if (state_ == ConnectionState::Ended)
        return;
    state_ = ConnectionState::Ended;
    endReason_ = reason;
    for (Side *s : {&client_, &server_}) {
        wipe(s->pending);
        s->pending.shrink_to_fit();
        wipe(s->trafficSecret);
    }
    wipe(clientTraffic_);
    wipe(serverTraffic_);
    wipe(tls12Client_.key);
    wipe(tls12Server_.key);
    wipe(plain_);
    plain_.shrink_to_fit();
}

} // namespace tls
