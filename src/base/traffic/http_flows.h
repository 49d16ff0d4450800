// The HTTP connections of a capture followed both ways: TLS ones decrypted
// with the key log, taken up at their client hello (on any port), and, when
// asked, plain ones taken up at their first request. Each direction is
// reassembled and the HTTP inside read. The table is bounded in connections,
// bytes and time; a connection beyond a bound is given up and counted, never
// the process.
#pragma once

#include "config/own_connections.h"
#include "decoding/transport_frame.h"
#include "http/exchange.h"
#include "http/http1_reader.h"
#include "http/http2_reader.h"
#include "tls/connection.h"
#include "tls/key_log.h"
#include "traffic/tcp_reassembler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace traffic {

// Which connections the flow table follows.
struct FollowedConnections {
    bool tls = true; // needs a key log
    bool plain = false; // for their responses: their requests are read frame by frame elsewhere
};

class HttpFlows {
public:
    struct Limits {
        std::size_t connections = 4096; // followed at once (a browser keeps a few hundred); the least recent goes first
        std::size_t heldPerDirection = 256 * 1024; // early segments, unfinished records, records awaiting secrets
        std::size_t totalBytes = 32u << 20; // held by all connections together
        std::int64_t idleMs = 120'000; // a connection silent this long is given up
        std::int64_t secretsWaitMs = 10'000; // how long records wait for their secrets
    };
    using Follow = FollowedConnections;
    struct Counts {
        // TLS connections taken up, each counted once more by how it ended:
        // connections = decrypted + withoutSecrets + givenUp + undecryptable.
        std::uint64_t connections = 0;
        std::uint64_t decrypted = 0; // read, whatever came after
        std::uint64_t withoutSecrets = 0; // the key log never had them
        std::uint64_t givenUp = 0; // not decrypted: given up at a bound, or after a lost segment
        std::uint64_t undecryptable = 0; // not decrypted: not TLS, a suite not read, a failed record, ...
        std::uint64_t decryptedCut = 0; // of the decrypted, those given up later at a bound
        std::uint64_t plain = 0; // plain HTTP connections taken up
        std::uint64_t plainGivenUp = 0; // of those, given up at a bound
        std::uint64_t failedRecords = 0; // that failed authentication
        std::uint64_t directionsLost = 0; // one direction given up after a lost segment, the other read on
        // HTTP/2 streams let go at the reader's bound, and responses whose
        // request was no longer followed (not reported).
        std::uint64_t streamsLetGo = 0;
        // TCP segments that came again with other bytes than those waiting.
        std::uint64_t differingOverlaps = 0;
    };
    class Sink {
    public:
        virtual ~Sink() = default;
        // A request read inside TLS.
        virtual void request(std::string_view text) = 0;
        // encrypted: read inside TLS, else on a plain connection.
        virtual void response(const http::Response &response, bool encrypted) = 0;
        // A connection that ended without being decrypted, with what the
        // caller attached to it (see attach).
        virtual void undecrypted(const std::string &attached) { (void)attached; }
    };
    using Clock = std::function<std::int64_t()>;

    HttpFlows(tls::KeyLog &keys, Sink &sink, Limits limits, Clock clock = {}, Follow follow = {});
    ~HttpFlows();

    // When the key log is complete (read whole from a file), a connection
    // whose secrets are not in it is counted at once instead of waited for.
    void setKeyLogComplete(bool complete) { keyLogComplete_ = complete; }

    // Reads what the key log has gained, when asked: a connection's records
    // wait for their secrets, and a fast server can send more than may wait
    // before a look at the log on a timer would come.
    void setSecretsWanted(std::function<void()> readKeyLog) { secretsWanted_ = std::move(readKeyLog); }

    // Connections by a local port of the program's own are left alone
    // (its downloads, its player); asked only of frames the table would act on.
    void setOwnConnections(const config::OwnConnections *own) { own_ = own; }

    // Whether new plain connections are taken up; those followed go on.
    void followPlain(bool on) { follow_.plain = on; }

    void read(const decoding::TransportFrame &frame);
    // The key log has grown.
    void keysChanged();
    // Gives up connections past their time; cheap to call often.
    void expire();
    // The capture ended: every connection ends and is counted.
    void finish();

    // Something to hand back through Sink::undecrypted should the connection
    // of this client-to-server key end without being decrypted. False when
    // no such connection is followed.
    bool attach(const decoding::FlowKey &clientToServer, std::string attached);

    Counts counts() const
    {
        Counts counts = counts_;
        counts.differingOverlaps = tally_.differingOverlaps;
        return counts;
    }
    std::size_t connections() const { return table_.size(); }
    std::size_t heldBytes() const { return held_; }

private:
    struct Flow;
    enum class Ending : std::uint8_t { Normal, GivenUp };

    Flow *find(const decoding::FlowKey &key, tls::Direction &direction);
    Flow *start(const decoding::TransportFrame &frame, const decoding::FlowKey &key, bool plain);
    void feed(Flow &flow, tls::Direction direction, const decoding::TransportFrame &frame);
    void close(Flow &flow, Ending ending);
    void account(Flow &flow);

    // The connection of the last frame read, by the frame's own ends.
    struct Recent {
        Flow *match(const decoding::TransportFrame &frame, tls::Direction &direction) const;
        void remember(const decoding::TransportFrame &frame, Flow *found, tls::Direction as);
        void forget(const Flow *gone)
        {
            if (flow == gone)
                flow = nullptr;
        }
        Flow *flow = nullptr;
        tls::Direction direction = tls::Direction::ClientToServer; // of the frame remembered
        std::array<std::array<std::uint8_t, 16>, 2> ends{}; // its source and destination
        std::array<std::uint16_t, 2> ports{};
        std::uint8_t length = 0;
    };

    tls::KeyLog &keys_;
    Sink &sink_;
    Limits limits_;
    Clock clock_;
    Follow follow_;
    std::function<void()> secretsWanted_;
    const config::OwnConnections *own_ = nullptr;
    bool keyLogComplete_ = false;
    std::unordered_map<decoding::FlowKey, std::unique_ptr<Flow>> table_;
    std::list<Flow *> byAge_; // least recently seen first
    std::vector<std::uint16_t> followedPorts_ = std::vector<std::uint16_t>(65536);
    std::size_t held_ = 0;
    Counts counts_;
    ReassemblyTally tally_;
    std::int64_t lastExpiry_ = 0;
    std::int64_t now_ = 0; // the clock as last read (at a connection's start, and on expiry)
    Recent recent_;
};

} // namespace traffic
