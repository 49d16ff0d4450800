/*
 * Builds the table of site rules from the configured host patterns and runs each request text
 * through it. A rule either matches the request with MatchRequestRule or MatchReplayRule, or cuts
 * a link out of the text between markers, and any link found is offered to the FoundLinkRegistry.
 * processRequestText applies the switches: site rules and forced mode run only when flv is 1, and
 * the MP3 rule runs when mp3 is 1.
 */
#include "rules/site_rules.h"

#include "rules/text_ops.h"

namespace rules {

namespace {

// Label colours, 0x00BBGGRR.
constexpr std::uint32_t kForcedColour = 0x0000FF; // pure red
constexpr std::uint32_t kMp3Colour = 0x00FF00;    // pure green

// Colour starts at 0 and the MP3 flag at false; the constructor sets them afterwards for the
// forced and MP3 rules.
SiteRule requestRule(int number, RuleKind kind, std::string label, std::string host, std::string extra,
                     std::string path)
{
    SiteRule r;
    r.number = number;
    r.kind = kind;
    r.request = RequestRule{std::move(host), std::move(label), std::move(extra), std::move(path), 0, false};
    return r;
}

SiteRule cutRule(int number, RuleKind kind, CutRule cut)
{
    SiteRule r;
    r.number = number;
    r.kind = kind;
    r.cut = std::move(cut);
    return r;
}

// For line-end rules the end is the first CRLF from start. Otherwise it is the first end marker
// found plus endOffset, and 0 when none is found.
std::size_t endPosition(std::string_view text, const CutRule &rule, std::size_t start)
{
    if (rule.endAtLineEnd)
        return Pos(text, "\r\n", start);
    // Each marker is searched from the beginning of the text, not from start, and tried in order.
    // Rule 18 therefore tries "HTTP/1.1" before "HTTP/1.0", and a marker whose Pos is 0 is
    // skipped.
    for (const std::string &marker : rule.endMarkers)
        if (const std::size_t at = Pos(text, marker))
            return at + rule.endOffset;
    return 0;
}

RuleOutcome evaluateCutRule(const SiteRule &rule, std::string_view text, FoundLinkRegistry &registry)
{
    const CutRule &c = rule.cut;
    // An optional leading GET and every marker must be present; if any is missing, the rule has
    // not fired.
    if (c.mustBeginWithGet && !text.starts_with("GET"))
        return {};
    for (const std::string &marker : c.markers)
        if (!Contains(text, marker))
            return {};

    // For rule 20 "playfiles=" has 10 characters, so an offset of 10 starts the cut just past it.
    // For rule 23, "GET " with offset 4 starts at the request target.
    const std::size_t start = Pos(text, c.startMarker) + c.startOffset;
    const auto piece = Cut(text, start, endPosition(text, c, start));
    // A rule that fired but had nothing to cut reports fired without ending the frame.
    if (!piece)
        return {true, false};
    std::string link = *piece;
    // Cut rules prefix the Host value; Value rules use the piece alone.
    if (rule.kind == RuleKind::Cut) {
        const auto host = HostValue(text);
        if (!host)
            return {true, false};
        link = *host + link;
    }
    const LinkOffer offer{c.label, NormaliseLink(link), 0, std::nullopt, std::nullopt};
    // endsFrame is true only when the registry reports the link as already open, and then
    // processRequestText tries no further rules on this text.
    return {true, OfferFoundLink(registry, offer) == OfferResult::AlreadyOpen};
}

} // namespace

RuleTable::RuleTable(const SitePatterns &p)
{
    const auto &h = p.rules;
    using K = RuleKind;
    std::vector<SiteRule> all;

    all.push_back(cutRule(1, K::Cut, {"Mega Porn FLV URL", {"files/", h[1]}, false, "/files/", 0, {"HTTP"}, 0, false}));
    all.push_back(requestRule(2, K::Replay, "Youtube", h[2], "videoplayback?", " HTTP/1.1"));
    all.push_back(requestRule(3, K::Replay, "Youtube", h[3], "cache", " HTTP/1.1"));
    all.push_back(requestRule(4, K::Request, "Spank Wire", "Host:", h[4], ".flv"));
    all.push_back(requestRule(5, K::Request, "MY Space FLV", h[5], "", ".flv HTTP"));
    all.push_back(requestRule(6, K::Request, "MYSpace Movies", h[6], "", ".flv HTTP"));
    all.push_back(requestRule(7, K::Request, p.rule7Label + " [CBS TV]", h[7], "", ".flv HTTP"));
    all.push_back(requestRule(8, K::Request, "Game Spot", h[8], "", ".flv HTTP"));
    all.push_back(requestRule(9, K::Request, "ROO TV", h[9], "", ".flv"));
    all.push_back(requestRule(10, K::Request, p.rule10Label, h[10], "", ".flv"));
    // An empty pattern stays empty instead of becoming "Host: ", so the filter below still drops
    // rule 11; rule 25 does the same with its "/".
    all.push_back(requestRule(11, K::Request, "IFLIM VIDEO", h[11].empty() ? "" : "Host: " + h[11], "", ".flv"));
    all.push_back(requestRule(12, K::Request, "MSN VIDEO", h[12], "", ".flv HTTP"));
    all.push_back(requestRule(13, K::Request, "UNCUT VIDEO [AOL]", h[13], "", ".flv"));
    all.push_back(requestRule(14, K::Request, "VISION AMEBA", h[14], "", ".flv"));
    all.push_back(requestRule(15, K::Request, "REVVER FLV", h[15], "", ".flv"));
    all.push_back(requestRule(16, K::Request, "MOFILE FLV", h[16], "", ".flv"));
    all.push_back(requestRule(17, K::Request, "Super Nova Tube", h[17], "", ".flv"));
    all.push_back(cutRule(18, K::Cut,
                          {"VEOH FLV URL", {"GET ", h[18], "/Vpreview"}, false, "/Vpreview", 0,
                           {"HTTP/1.1", "HTTP/1.0"}, 0, false}));
    all.push_back(cutRule(19, K::Cut, {"You Porn FLV Link", {h[19], ".flv", "/e"}, true, "/e", 0, {".flv"}, 4, false}));
    all.push_back(cutRule(20, K::Value,
                          {"Daily Motion Video FLV Link", {h[20], ".flv&"}, true, "playfiles=", 10, {".flv&"}, 4,
                           false}));
    all.push_back(cutRule(21, K::Cut,
                          {"Daily Motion Video FLV Link", {h[21], "/get/"}, true, "/get/", 0, {"HTTP"}, 0, false}));
    all.push_back(cutRule(22, K::Cut,
                          {"Guba Video FLV Link", {h[22], "/download/flash/"}, true, "/download/flash/", 0, {"HTTP"},
                           0, false}));
    all.push_back(cutRule(23, K::Cut, {"Redtube Video FLV Link", {h[23], ".flv"}, true, "GET ", 4, {"HTTP"}, 0, false}));
    all.push_back(cutRule(24, K::Cut,
                          {"Mega Rotic FLV URL", {h[24], "/Site2/Display/StatsRecorder.php?"}, false,
                           "/Site2/Display/StatsRecorder.php?", 0, {"HTTP"}, 0, false}));
    all.push_back(cutRule(25, K::Value,
                          {"Google Video FLV Link",
                           {"HTTP/1.1 303", h[25].empty() ? "" : h[25] + "/", "get_video?video_id="}, false,
                           "Location:", 9, {}, 0, true}));
    all.push_back(cutRule(26, K::Cut, {"Mega Video FLV URL", {"files/", h[26]}, false, "/files/", 0, {"HTTP"}, 0, false}));

    // Only rules whose pattern is set are kept, in number order. The filter goes by h[number], so
    // rule 4, whose host is "Host:", is kept or dropped on its extra marker h[4].
    for (SiteRule &rule : all)
        if (!h[static_cast<std::size_t>(rule.number)].empty())
            siteRules_.push_back(std::move(rule));

    // The forced and MP3 rules have number 0 and match any Host. They stay outside siteRules_ so
    // that processRequestText can run them under their own switches.
    forced_ = requestRule(0, K::Request, "Forced Mode !", "Host:", "", ".flv HTTP");
    forced_.request.colour = kForcedColour;
    mp3_ = requestRule(0, K::Request, "MP3 Stream", "Host:", "", ".mp3 HTTP");
    mp3_.request.colour = kMp3Colour;
    mp3_.request.mp3 = true;
}

RuleOutcome evaluateRule(const SiteRule &rule, std::string_view text, FoundLinkRegistry &registry)
{
    if (rule.kind == RuleKind::Cut || rule.kind == RuleKind::Value)
        return evaluateCutRule(rule, text, registry);
    const MatchResult match =
        rule.kind == RuleKind::Replay ? MatchReplayRule(text, rule.request) : MatchRequestRule(text, rule.request);
    // The offer's result is ignored here, so request and replay rules never end the frame.
    if (match.offer)
        OfferFoundLink(registry, *match.offer);
    return {match.fired, false};
}

void processRequestText(std::string_view text, const RuleTable &rules, MonitorSwitches &switches,
                        FoundLinkRegistry &registry)
{
    bool anyFired = false;
    // Switches are compared with exactly 1: 1.0 enables, while 0, 2 or 0.5 disables.
    if (switches.flv() == 1) {
        for (const SiteRule &rule : rules.siteRules()) {
            const RuleOutcome outcome = evaluateRule(rule, text, registry);
            // An early return also skips the forced and MP3 rules.
            if (outcome.endsFrame)
                return;
            anyFired |= outcome.fired;
        }
        // When forced mode is on and any site or forced rule fired, the MP3 rule is skipped. With
        // forced mode off, the MP3 rule still runs after a site rule fired.
        if (switches.useForce() == 1) {
            anyFired |= evaluateRule(rules.forcedRule(), text, registry).fired;
            if (anyFired)
                return;
        }
    }
    if (switches.mp3() == 1)
        evaluateRule(rules.mp3Rule(), text, registry);
}

} // namespace rules
