/*
 * Decides which server names from TLS and QUIC client hellos are reported, and counts hellos by
 * protocol. The constructor lowercases and de-duplicates the patterns, and matches() tests each
 * name against them through registrableDomain(). count() tallies every hello, while report() also
 * remembers each protocol-and-host pair until reset() clears the set and the counts.
 */
#include "traffic/encrypted_hosts.h"

#include <algorithm>
#include <array>

namespace traffic {

EncryptedHostFilter::EncryptedHostFilter(const config::DeploymentConfig &config)
    : EncryptedHostFilter(
        [&config] {
            // Every rule but the first, so rules must hold at least one entry.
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
        // Patterns are trimmed and lowercased once here; an identical pattern is kept once.
        const std::string lower = pattern.trimmed().toLower().toStdString();
        // An empty pattern switches its rule off; it must not match every name.
        if (!lower.empty() && std::find(patterns_.begin(), patterns_.end(), lower) == patterns_.end())
            patterns_.push_back(lower);
    }
}

bool EncryptedHostFilter::matches(std::string_view host) const
{
    // ownHost_ is lowercased, and the comparison is exact, with no subdomains.
    if (host.empty() || host == ownHost_)
        return false;
    // The leading dot lets a pattern such as ".video.example" match only from a label boundary:
    // "cdn.video.example" gives ".video.example".
    const std::string domain = "." + std::string(registrableDomain(host));
    return std::any_of(patterns_.begin(), patterns_.end(), [&](const std::string &pattern) {
        if (domain.find(pattern) != std::string::npos)
            return true;
        // A pattern that names a host of its own ("static.site.example")
        // counts for that host and the names below it.
        const std::string_view name = std::string_view(pattern).substr(pattern.starts_with('.') ? 1 : 0);
        // The pattern must hold a dot to count as a host. ends_with plus host != name means host
        // is longer, so the index before name is valid: "a.static.site.example" passes,
        // "xstatic.site.example" does not.
        return name.find('.') != std::string_view::npos
               && (host == name || (host.ends_with(name) && host[host.size() - name.size() - 1] == '.'));
    });
}

std::string_view registrableDomain(std::string_view host)
{
    // Two-label public suffixes under which names are registered; the rest
    // register right under their last label.
    static const std::array<std::string_view, 39> kTwoLabelSuffixes = {
        "co.uk",  "org.uk", "ac.uk",  "gov.uk", "me.uk",  "net.uk", "ltd.uk", "plc.uk", "com.au", "net.au",
        "org.au", "edu.au", "co.jp",  "ne.jp",  "or.jp",  "ac.jp",  "co.kr",  "or.kr",  "com.br", "net.br",
        "com.cn", "net.cn", "org.cn", "com.tw", "com.hk", "com.sg", "co.in",  "co.nz",  "co.za",  "com.mx",
        "com.ar", "com.tr", "co.il",  "com.ua", "com.vn", "co.id",  "com.my", "com.ph", "co.th",
    };
    // Returns the host from the count-th dot from the end, or the whole host when it has fewer
    // dots: "a.b.co.uk" with 3 gives "b.co.uk", "uk" with 2 gives "uk".
    auto labelsFromEnd = [host](int count) {
        std::size_t at = host.size();
        for (int i = 0; i < count; ++i) {
            // The at == 0 check keeps at - 1 from wrapping.
            const std::size_t dot = at == 0 ? std::string_view::npos : host.rfind('.', at - 1);
            if (dot == std::string_view::npos)
                return host;
            at = dot;
        }
        return host.substr(at + 1);
    };
    const std::string_view lastTwo = labelsFromEnd(2);
    const bool publicSuffix =
        std::find(kTwoLabelSuffixes.begin(), kTwoLabelSuffixes.end(), lastTwo) != kTwoLabelSuffixes.end();
    return publicSuffix ? labelsFromEnd(3) : lastTwo;
}

void EncryptedHostFilter::count(const EncryptedHello &hello)
{
    const bool quic = hello.protocol == EncryptedProtocol::Quic;
    ++(quic ? counts_.quic : counts_.tls);
    if (matches(hello.hello.serverName))
        ++(quic ? counts_.quicMatched : counts_.tlsMatched);
}

bool EncryptedHostFilter::report(const EncryptedHello &hello)
{
    const bool quic = hello.protocol == EncryptedProtocol::Quic;
    if (!matches(hello.hello.serverName))
        return false;
    // The protocol letter keeps TLS and QUIC entries apart, so one host can be reported once over
    // each.
    return reported_.insert((quic ? "Q" : "T") + hello.hello.serverName);
}

void EncryptedHostFilter::reset()
{
    reported_.clear();
    counts_ = {};
}

} // namespace traffic
