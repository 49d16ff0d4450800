/*
 * Decides which server names from TLS and QUIC client hellos get reported. Patterns are trimmed,
 * lowercased and deduplicated once, and a name matches by containing one of them. The report
 * method counts every hello and remembers each matching name per protocol until a reset or until
 * the cap is reached.
 */
#include "traffic/encrypted_hosts.h"

#include <algorithm>

namespace traffic {

// Joins the rules from the second one on with the deployment's encrypted host list, then delegates
// to the pattern constructor.
EncryptedHostFilter::EncryptedHostFilter(const config::DeploymentConfig &config)
    : EncryptedHostFilter(
        [&config] {
            std::vector<QString> patterns(config.rules.begin() + 1, config.rules.end());
            patterns.insert(patterns.end(), config.encryptedHosts.begin(), config.encryptedHosts.end());
            return patterns;
        }(),
        config.updateHostName())
{
}

EncryptedHostFilter::EncryptedHostFilter(const std::vector<QString> &patterns, const QString &ownHost)
    : ownHost_(ownHost.toLower().toStdString())
{
    for (const QString &pattern : patterns) {
        const std::string lower = pattern.trimmed().toLower().toStdString();
        // An empty pattern switches its rule off; it must not match every name.
        if (!lower.empty() && std::find(patterns_.begin(), patterns_.end(), lower) == patterns_.end())
            patterns_.push_back(lower);
    }
}

bool EncryptedHostFilter::matches(std::string_view host) const
{
    if (host.empty() || host == ownHost_)
        return false;
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [host](const std::string &pattern) { return host.find(pattern) != std::string_view::npos; });
}

bool EncryptedHostFilter::report(const EncryptedHello &hello)
{
    const bool quic = hello.protocol == EncryptedProtocol::Quic;
    ++(quic ? counts_.quic : counts_.tls);
    if (!matches(hello.hello.serverName))
        return false;
    ++(quic ? counts_.quicMatched : counts_.tlsMatched);
    // At the cap, matched hellos are still counted but never reported, even for a name already in
    // the set.
    if (reported_.size() >= kMostReported)
        return false;
    // The protocol letter makes one host two separate entries, one for TLS and one for QUIC.
    // Insert's second member is false for a repeat.
    return reported_.insert((quic ? "Q" : "T") + hello.hello.serverName).second;
}

void EncryptedHostFilter::reset()
{
    reported_.clear();
    counts_ = {};
}

} // namespace traffic
