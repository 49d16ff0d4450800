// Which server names of encrypted connections are worth telling the user
// about: those of video and audio hosts, whose links the monitor cannot see
// inside TLS or QUIC. Each is told once per host and protocol in a run.
#pragma once

#include "config/deployment_config.h"
#include "traffic/hello_reader.h"

#include <QMetaType>
#include <QString>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace traffic {

// What the front ends are told: a host reached over an encrypted connection.
struct EncryptedHost {
    EncryptedProtocol protocol = EncryptedProtocol::Tls;
    QString name;
};

// Client hellos read, and those whose name matched, by protocol.
struct EncryptedCounts {
    std::uint64_t tls = 0, tlsMatched = 0;
    std::uint64_t quic = 0, quicMatched = 0;
};

class EncryptedHostFilter {
public:
    // The site rules' host patterns and the deployment's list of video
    // hosts; the own update host never counts.
    explicit EncryptedHostFilter(const config::DeploymentConfig &config);
    EncryptedHostFilter(const std::vector<QString> &patterns, const QString &ownHost);

    // A name matches when it contains one of the patterns (letter case
    // aside) and is not the own update host.
    bool matches(std::string_view host) const;

    // Counts the hello; true when its name matches and was not yet reported
    // over this protocol since the last reset.
    bool report(const EncryptedHello &hello);
    // A new run: every host may be reported again, and counting starts over.
    void reset();

    EncryptedCounts counts() const { return counts_; }

    // Distinct hosts remembered per run; past them, new names are counted
    // but no longer reported, so that a stream of invented names cannot
    // grow the set.
    static constexpr std::size_t kMostReported = 4096;

private:
    std::vector<std::string> patterns_;
    std::string ownHost_;
    std::unordered_set<std::string> reported_; // protocol letter + host
    EncryptedCounts counts_;
};

} // namespace traffic

Q_DECLARE_METATYPE(traffic::EncryptedHost)
