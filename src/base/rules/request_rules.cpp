/*
 * Turns a GET request that holds a rule's markers into a link offer, made of the Host value and
 * the request target and normalised for the scheme. The replay variant always attaches the whole
 * request text, whatever the scheme.
 */
#include "rules/request_rules.h"

#include "rules/text_ops.h"

namespace rules {

MatchResult MatchRequestRule(std::string_view text, const SiteRule &rule, monitor::Scheme scheme)
{
    const bool holds = text.starts_with("GET") && Contains(text, rule.hostMarker) && Contains(text, rule.pathMarker)
                       && (rule.extraMarker.empty() || Contains(text, rule.extraMarker));
    if (!holds)
        return {};
    MatchResult result{true, std::nullopt};
    const auto host = HostValue(text);
    const auto path = Cut(text, Pos(text, "GET ") + 4, Pos(text, "HTTP"));
    if (host && path)
        result.offer =
            monitor::LinkOffer{rule.label, NormaliseLink(*host + *path, scheme), rule.colour, rule.mp3,
                               scheme == monitor::Scheme::Https ? std::optional<std::string>(text) : std::nullopt};
    return result;
}

MatchResult MatchReplayRule(std::string_view text, const SiteRule &rule, monitor::Scheme scheme)
{
    MatchResult result = MatchRequestRule(text, rule, scheme);
    if (result.offer)
        result.offer->replay = std::string(text);
    return result;
}

} // namespace rules
