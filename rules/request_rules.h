// The request matchers most site rules use.
#pragma once

#include "rules/link_offer.h"
#include "rules/site_rule.h"

#include <optional>
#include <string_view>

namespace rules {

struct MatchResult {
    bool fired = false;
    std::optional<LinkOffer> offer; // a fired rule whose cut has no value offers nothing
};

// Fires when the text begins with "GET" and holds the rule's host, path and
// (when given) extra markers; the link is the "Host:" value followed by the
// request target, offered with the rule's label, colour and MP3 flag.
MatchResult MatchRequestRule(std::string_view text, const SiteRule &rule);

// The same; the offer carries the request text for the downloader to replay.
MatchResult MatchReplayRule(std::string_view text, const SiteRule &rule);

} // namespace rules
