/*
 * Parses key log lines into a table of secrets for each connection, keyed by client random, and
 * hands them out by random or by how recently they came. addLine splits a line into three fields,
 * decodes the hex and files the secret into the slot its label picks. A new random is also
 * appended to byAge_; once the table holds more than capacity_, the random at byAge_'s front is
 * wiped and erased, so table_ and byAge_ always hold the same randoms. Secrets are cleansed before
 * they leave memory by eviction, clear or the destructor, and generation_ counts every stored
 * secret.
 */
#include "tls/key_log.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tls {

namespace {

struct LabelName {
    std::string_view text;
    SecretLabel label;
};

// A first field matching none of these names, as on comment and blank lines, makes addLine return
// false.
constexpr LabelName kLabels[] = {
    {"CLIENT_RANDOM", SecretLabel::ClientRandom},
    {"CLIENT_HANDSHAKE_TRAFFIC_SECRET", SecretLabel::ClientHandshakeTraffic},
    {"SERVER_HANDSHAKE_TRAFFIC_SECRET", SecretLabel::ServerHandshakeTraffic},
    {"CLIENT_TRAFFIC_SECRET_0", SecretLabel::ClientTraffic0},
    {"SERVER_TRAFFIC_SECRET_0", SecretLabel::ServerTraffic0},
};

// Accepts digits of either case; -1 marks any other character.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool fromHex(std::string_view hex, std::uint8_t *out, std::size_t length)
{
    // Exactly 2 * length digits or nothing is written. This also catches a length byte that
    // wrapped: 576 digits give 288, stored as 32, and 576 != 64 refuses the line.
    if (hex.size() != 2 * length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const int high = hexValue(hex[2 * i]), low = hexValue(hex[2 * i + 1]);
        // A bad digit stops the decoding midway with some bytes of out already written.
        if (high < 0 || low < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// An empty result means the line has no more fields; line is left just past the field returned.
std::string_view nextField(std::string_view &line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    std::size_t end = 0;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
        ++end;
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

void wipe(ConnectionSecrets &secrets)
{
    // Cleanses the whole struct, so clientRandom and matched go with the secrets.
    OPENSSL_cleanse(&secrets, sizeof secrets);
}

} // namespace

// Key-log lines and pcapng secrets blocks can be written by anyone who
// hands over a capture: randoms that agree in the bytes a plain hash reads
// would pile into one bucket. All 32 bytes are mixed under a key drawn at
// start, which a crafted file cannot know.
std::size_t KeyLog::RandomHash::operator()(const ClientRandom &r) const noexcept
{
    // The key is drawn once, on the first hash, under thread-safe static initialisation. If
    // RAND_bytes fails, the constant is mixed with the address of k instead.
    static const std::uint64_t key = [] {
        std::uint64_t k = 0x9e3779b97f4a7c15ULL;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&k), sizeof k) != 1)
            k ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&k));
        return k;
    }();
    auto mix = [](std::uint64_t x) {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        return x ^ (x >> 31);
    };
    std::uint64_t h = key;
    // Four 8-byte words of the 32-byte random; memcpy reads each whatever the array's alignment,
    // and chaining h through mix makes every byte reach the result.
    for (std::size_t i = 0; i < r.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, r.data() + i, sizeof word);
        h = mix(h ^ word) + key;
    }
    return static_cast<std::size_t>(h);
}

std::size_t KeyLog::longestBucket() const
{
    std::size_t longest = 0;
    // One pass over all buckets.
    for (std::size_t b = 0; b < table_.bucket_count(); ++b)
        longest = std::max(longest, table_.bucket_size(b));
    return longest;
}

// Clamping 0 to 1 means eviction never removes the random just inserted: with capacity 1, a second
// random makes two entries and the first goes.
KeyLog::KeyLog(std::size_t connections) : capacity_(connections == 0 ? 1 : connections) {}

KeyLog::~KeyLog()
{
    clear();
}

void KeyLog::clear()
{
    for (auto &[random, secrets] : table_)
        wipe(secrets);
    table_.clear();
    byAge_.clear();
}

bool KeyLog::addLine(std::string_view line)
{
    // CRLF line ends parse like LF ones.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const std::string_view name = nextField(line);
    const std::string_view randomHex = nextField(line);
    const std::string_view secretHex = nextField(line);
    // A fourth field makes the whole line invalid.
    if (!nextField(line).empty())
        return false;
    const LabelName *label = nullptr;
    for (const LabelName &l : kLabels)
        if (l.text == name)
            label = &l;
    ClientRandom random;
    Secret secret;
    // Two digits per byte: 64 digits give 32, 96 give 48; fromHex then checks the count exactly.
    secret.length = static_cast<std::uint8_t>(secretHex.size() / 2);
    const bool secretFits = secret.length == 32 || secret.length == 48;
    if (!label || !fromHex(randomHex, random.data(), random.size()) || !secretFits
        || !fromHex(secretHex, secret.bytes.data(), secret.length)) {
        // A partly decoded secret may already sit in secret, so it is cleansed on refusal too.
        OPENSSL_cleanse(&secret, sizeof secret);
        return false;
    }
    // CLIENT_RANDOM carries the 48-byte TLS 1.2 master secret; the other labels take 32 or 48
    // bytes.
    if (label->label == SecretLabel::ClientRandom && secret.length != 48) {
        OPENSSL_cleanse(&secret, sizeof secret);
        return false;
    }

    // A known random keeps its entry and gains this secret; a repeated label overwrites its slot.
    auto [at, inserted] = table_.try_emplace(random);
    if (inserted) {
        at->second.clientRandom = random;
        byAge_.push_back(random);
        // Evicts the oldest random after the insert; at is then looked up again for the new entry.
        if (table_.size() > capacity_) {
            const ClientRandom oldest = byAge_.front();
            byAge_.pop_front();
            auto gone = table_.find(oldest);
            wipe(gone->second);
            table_.erase(gone);
            at = table_.find(random);
        }
    }
    ConnectionSecrets &secrets = at->second;
    Secret *slot = nullptr;
    // Every label has a case, so slot is set before it is written.
    switch (label->label) {
    case SecretLabel::ClientRandom:
        slot = &secrets.master;
        break;
    case SecretLabel::ClientHandshakeTraffic:
        slot = &secrets.clientHandshake;
        break;
    case SecretLabel::ServerHandshakeTraffic:
        slot = &secrets.serverHandshake;
        break;
    case SecretLabel::ClientTraffic0:
        slot = &secrets.clientTraffic;
        break;
    case SecretLabel::ServerTraffic0:
        slot = &secrets.serverTraffic;
        break;
    }
    *slot = secret;
    OPENSSL_cleanse(&secret, sizeof secret);
    // Also grows when a repeated line overwrites a slot with the same secret.
    ++generation_;
    return true;
}

ConnectionSecrets *KeyLog::find(const ClientRandom &random)
{
    const auto at = table_.find(random);
    return at == table_.end() ? nullptr : &at->second;
}

std::vector<ConnectionSecrets *> KeyLog::unclaimed(std::size_t count)
{
    std::vector<ConnectionSecrets *> found;
    // From the back of byAge_, newest first, skipping entries already matched until count are
    // found.
    for (auto it = byAge_.rbegin(); it != byAge_.rend() && found.size() < count; ++it) {
        ConnectionSecrets *secrets = find(*it);
        if (secrets && !secrets->matched)
            found.push_back(secrets);
    }
    return found;
}

} // namespace tls
