// The request matchers most site rules use.
#pragma once

#include "monitor/link_offer.h"
#include "rules/site_rule.h"

#include <optional>
#include <string_view>

namespace rules {

struct MatchResult {
    bool fired = false;
    std::optional<monitor::LinkOffer> offer; // a fired rule whose cut has no value offers nothing
};

// Fires when the text begins with "GET" and holds the rule's host, path and
// (when given) extra markers; the link is the "Host:" value followed by the
// request target, offered with the rule's label, colour and MP3 flag.
// A request read inside TLS gives an https link, and its offer carries the
// request text for the download to replay (its cookies and referer).
MatchResult MatchRequestRule(std::string_view text, const SiteRule &rule,
                             monitor::Scheme scheme = monitor::Scheme::Http);

// The same; the offer carries the request text for the downloader to replay.
MatchResult MatchReplayRule(std::string_view text, const SiteRule &rule,
                            monitor::Scheme scheme = monitor::Scheme::Http);

} // namespace rules
