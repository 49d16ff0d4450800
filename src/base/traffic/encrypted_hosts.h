// Which server names of encrypted connections are worth telling the user
// about: those of video and audio hosts, whose links the monitor cannot see
// inside TLS or QUIC. Each is told once per host and protocol in a run.
#pragma once

#include "config/deployment_config.h"
#include "traffic/hello_reader.h"
#include "traffic/recent_names.h"

#include <QMetaType>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace traffic {

// What the front ends are told: a host reached over an encrypted connection.
struct EncryptedHost {
    EncryptedProtocol protocol = EncryptedProtocol::Tls;
    QString name;
    std::int64_t seenAt = 0; // the frame's stamp, microseconds since the epoch (UTC); 0: not known
};

// Client hellos read, and those whose name matched, by protocol.
struct EncryptedCounts {
    std::uint64_t tls = 0, tlsMatched = 0;
    std::uint64_t quic = 0, quicMatched = 0;
};

// The part of a host name under which it is registered: its last two labels,
// or three where the last two form a public suffix such as "co.uk".
std::string_view registrableDomain(std::string_view host);

class EncryptedHostFilter {
public:
    // The site rules' host patterns and the deployment's list of video
    // hosts; the own update host never counts.
    explicit EncryptedHostFilter(const config::DeploymentConfig &config);
    EncryptedHostFilter(const std::vector<QString> &patterns, const QString &ownHost);

    // A name matches when one of the patterns (letter case aside) occurs in
    // "." + its registrable domain, or the pattern is a host name and the
    // name is that host or one below it; the own update host never matches.
    // A name that only contains a pattern elsewhere
    // ("youtube.com.phish.example") does not count: any page can make the
    // browser reach any name.
    bool matches(std::string_view host) const;

    // Counts the hello, and whether its name matches, whatever becomes of
    // its connection (decrypted or told).
    void count(const EncryptedHello &hello);
    // True when its name matches and was not yet reported over this
    // protocol since the last reset.
    bool report(const EncryptedHello &hello);
    // A new run: every host may be reported again, and counting starts over.
    void reset();

    EncryptedCounts counts() const { return counts_; }

    // Distinct hosts remembered per run, the least recently seen forgotten
    // first: a stream of invented names can neither grow the set nor keep a
    // real host from being reported.
    static constexpr std::size_t kMostReported = 4096;
    std::size_t remembered() const { return reported_.size(); }

private:
    std::vector<std::string> patterns_;
    std::string ownHost_;
    RecentNames reported_{kMostReported}; // protocol letter + host
    EncryptedCounts counts_;
};

} // namespace traffic

Q_DECLARE_METATYPE(traffic::EncryptedHost)
