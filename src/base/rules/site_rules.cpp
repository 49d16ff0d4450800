/*
 * Builds the ordered table of site rules from the configured host patterns and runs one request
 * text through it. Request and replay rules go to the matchers in request_rules. Cut and value
 * rules are handled here, by cutting between a start and an end position. processRequestText reads
 * the switches on every call and runs the site rules, then the forced rule and then the MP3 rule.
 * It can stop early after any of them.
 */
#include "rules/site_rules.h"

#include "rules/text_ops.h"

namespace rules {

namespace {

// Label colours, 0x00BBGGRR.
constexpr std::uint32_t kForcedColour = 0x0000FF; // pure red
constexpr std::uint32_t kMp3Colour = 0x00FF00; // pure green

// The end marker is searched from the text's start, not from `start`, and the first listed marker
// that occurs wins. An end before the start makes Cut give no value. With ".flv" at 30 and
// endOffset 4, the end is 34, so the cut keeps ".flv".
std::size_t endPosition(std::string_view text, const SiteRule &rule, std::size_t start)
{
    // With no CR LF at or after the start, Pos gives 0 and the cut has no value.
    if (rule.endAtLineEnd)
        return Pos(text, "\r\n", start);
    for (const std::string &marker : rule.endMarkers)
        if (const std::size_t at = Pos(text, marker))
            return at + rule.endOffset;
    return 0;
}

RuleOutcome evaluateCutRule(const SiteRule &c, std::string_view text, monitor::FoundLinkRegistry &registry,
                            monitor::Scheme scheme)
{
    if (c.mustBeginWithGet && !text.starts_with("GET"))
        return {};
    for (const std::string &marker : c.markers)
        if (!Contains(text, marker))
            return {};

    // For example, "playfiles=" at 50 with startOffset 10 gives 60, the first character after "=".
    // A missing start marker with offset 0 gives 0, so the cut has no value and the rule fires
    // without an offer.
    const std::size_t start = Pos(text, c.startMarker) + c.startOffset;
    const auto piece = Cut(text, start, endPosition(text, c, start));
    if (!piece)
        return {true, false};
    std::string link = *piece;
    // A value rule's link is an address the text carries, as it stands.
    const monitor::Scheme linkScheme = c.kind == RuleKind::Cut ? scheme : monitor::Scheme::Http;
    if (c.kind == RuleKind::Cut) {
        const auto host = HostValue(text);
        if (!host)
            return {true, false};
        // The piece is a path, appended to the Host value; NormaliseLink later drops the value's
        // leading space.
        link = *host + link;
    }
    const monitor::LinkOffer offer{c.label, NormaliseLink(link, linkScheme), 0, std::nullopt, std::nullopt};
    // Only a link that is already open ends the frame; a new offer lets the remaining rules run.
    return {true, monitor::OfferFoundLink(registry, offer) == monitor::OfferResult::AlreadyOpen};
}

} // namespace

RuleTable::RuleTable(const SitePatterns &p)
{
    const auto &h = p.rules;
    using K = RuleKind;
    // Each rule reads its own pattern by its number, and the list order is the evaluation order.
    // Rules 11 and 25 build their marker only from a non-empty pattern, so an empty one stays
    // empty. Rule 25 reads a 303 response: offset 9 skips "Location:", and the link runs to that
    // line's CR LF.
    const std::vector<SiteRule> all = {
        {.number = 1,
         .kind = K::Cut,
         .label = "Mega Porn FLV URL",
         .markers = {"files/", h[1]},
         .startMarker = "/files/",
         .endMarkers = {"HTTP"}},
        {.number = 2,
         .kind = K::Replay,
         .label = "Youtube",
         .hostMarker = h[2],
         .extraMarker = "videoplayback?",
         .pathMarker = " HTTP/1.1"},
        {.number = 3,
         .kind = K::Replay,
         .label = "Youtube",
         .hostMarker = h[3],
         .extraMarker = "cache",
         .pathMarker = " HTTP/1.1"},
        {.number = 4,
         .kind = K::Request,
         .label = "Spank Wire",
         .hostMarker = "Host:",
         .extraMarker = h[4],
         .pathMarker = ".flv"},
        {.number = 5, .kind = K::Request, .label = "MY Space FLV", .hostMarker = h[5], .pathMarker = ".flv HTTP"},
        {.number = 6, .kind = K::Request, .label = "MYSpace Movies", .hostMarker = h[6], .pathMarker = ".flv HTTP"},
        {.number = 7,
         .kind = K::Request,
         .label = p.rule7Label + " [CBS TV]",
         .hostMarker = h[7],
         .pathMarker = ".flv HTTP"},
        {.number = 8, .kind = K::Request, .label = "Game Spot", .hostMarker = h[8], .pathMarker = ".flv HTTP"},
        {.number = 9, .kind = K::Request, .label = "ROO TV", .hostMarker = h[9], .pathMarker = ".flv"},
        {.number = 10, .kind = K::Request, .label = p.rule10Label, .hostMarker = h[10], .pathMarker = ".flv"},
        {.number = 11,
         .kind = K::Request,
         .label = "IFLIM VIDEO",
         .hostMarker = h[11].empty() ? "" : "Host: " + h[11],
         .pathMarker = ".flv"},
        {.number = 12, .kind = K::Request, .label = "MSN VIDEO", .hostMarker = h[12], .pathMarker = ".flv HTTP"},
        {.number = 13, .kind = K::Request, .label = "UNCUT VIDEO [AOL]", .hostMarker = h[13], .pathMarker = ".flv"},
        {.number = 14, .kind = K::Request, .label = "VISION AMEBA", .hostMarker = h[14], .pathMarker = ".flv"},
        {.number = 15, .kind = K::Request, .label = "REVVER FLV", .hostMarker = h[15], .pathMarker = ".flv"},
        {.number = 16, .kind = K::Request, .label = "MOFILE FLV", .hostMarker = h[16], .pathMarker = ".flv"},
        {.number = 17, .kind = K::Request, .label = "Super Nova Tube", .hostMarker = h[17], .pathMarker = ".flv"},
        {.number = 18,
         .kind = K::Cut,
         .label = "VEOH FLV URL",
         .markers = {"GET ", h[18], "/Vpreview"},
         .startMarker = "/Vpreview",
         .endMarkers = {"HTTP/1.1", "HTTP/1.0"}},
        {.number = 19,
         .kind = K::Cut,
         .label = "You Porn FLV Link",
         .markers = {h[19], ".flv", "/e"},
         .mustBeginWithGet = true,
         .startMarker = "/e",
         .endMarkers = {".flv"},
         .endOffset = 4},
        {.number = 20,
         .kind = K::Value,
         .label = "Daily Motion Video FLV Link",
         .markers = {h[20], ".flv&"},
         .mustBeginWithGet = true,
         .startMarker = "playfiles=",
         .startOffset = 10,
         .endMarkers = {".flv&"},
         .endOffset = 4},
        {.number = 21,
         .kind = K::Cut,
         .label = "Daily Motion Video FLV Link",
         .markers = {h[21], "/get/"},
         .mustBeginWithGet = true,
         .startMarker = "/get/",
         .endMarkers = {"HTTP"}},
        {.number = 22,
         .kind = K::Cut,
         .label = "Guba Video FLV Link",
         .markers = {h[22], "/download/flash/"},
         .mustBeginWithGet = true,
         .startMarker = "/download/flash/",
         .endMarkers = {"HTTP"}},
        {.number = 23,
         .kind = K::Cut,
         .label = "Redtube Video FLV Link",
         .markers = {h[23], ".flv"},
         .mustBeginWithGet = true,
         .startMarker = "GET ",
         .startOffset = 4,
         .endMarkers = {"HTTP"}},
        {.number = 24,
         .kind = K::Cut,
         .label = "Mega Rotic FLV URL",
         .markers = {h[24], "/Site2/Display/StatsRecorder.php?"},
         .startMarker = "/Site2/Display/StatsRecorder.php?",
         .endMarkers = {"HTTP"}},
        {.number = 25,
         .kind = K::Value,
         .label = "Google Video FLV Link",
         .markers = {"HTTP/1.1 303", h[25].empty() ? "" : h[25] + "/", "get_video?video_id="},
         .startMarker = "Location:",
         .startOffset = 9,
         .endAtLineEnd = true},
        {.number = 26,
         .kind = K::Cut,
         .label = "Mega Video FLV URL",
         .markers = {"files/", h[26]},
         .startMarker = "/files/",
         .endMarkers = {"HTTP"}},
    };
    // A rule with an empty pattern is left out. The forced and MP3 rules are built separately
    // below and are not filtered.
    for (const SiteRule &rule : all)
        if (!h[static_cast<std::size_t>(rule.number)].empty())
            siteRules_.push_back(rule);

    // Matches any GET in which both "Host:" and ".flv HTTP" occur, whatever the host.
    forced_ = {.kind = K::Request,
               .label = "Forced Mode !",
               .colour = kForcedColour,
               .hostMarker = "Host:",
               .pathMarker = ".flv HTTP"};
    // Same shape for ".mp3 HTTP", with the MP3 flag set on its offer.
    mp3_ = {.kind = K::Request,
            .label = "MP3 Stream",
            .colour = kMp3Colour,
            .mp3 = true,
            .hostMarker = "Host:",
            .pathMarker = ".mp3 HTTP"};
}

RuleOutcome evaluateRule(const SiteRule &rule, std::string_view text, monitor::FoundLinkRegistry &registry,
                         monitor::Scheme scheme)
{
    if (rule.kind == RuleKind::Cut || rule.kind == RuleKind::Value)
        return evaluateCutRule(rule, text, registry, scheme);
    // Request and replay rules offer what they match but never end the frame, whatever the
    // registry answers.
    const MatchResult match =
        rule.kind == RuleKind::Replay ? MatchReplayRule(text, rule, scheme) : MatchRequestRule(text, rule, scheme);
    if (match.offer)
        monitor::OfferFoundLink(registry, *match.offer);
    return {match.fired, false};
}

void processRequestText(std::string_view text, const RuleTable &rules, MonitorSwitches &switches,
                        monitor::FoundLinkRegistry &registry, monitor::Scheme scheme)
{
    bool anyFired = false;
    // The switches are doubles compared with 1 exactly, so 0, 2 or 0.5 all mean off.
    if (switches.flv() == 1) {
        for (const SiteRule &rule : rules.siteRules()) {
            const RuleOutcome outcome = evaluateRule(rule, text, registry, scheme);
            // A cut or value rule whose link was already open stops all further work on this text,
            // including the forced and MP3 rules.
            if (outcome.endsFrame)
                return;
            anyFired |= outcome.fired;
        }
        if (switches.useForce() == 1) {
            // When the forced rule or any site rule fired, the MP3 rule is skipped. Without forced
            // mode, the MP3 rule still runs after a site rule fired.
            anyFired |= evaluateRule(rules.forcedRule(), text, registry, scheme).fired;
            if (anyFired)
                return;
        }
    }
    if (switches.mp3() == 1)
        evaluateRule(rules.mp3Rule(), text, registry, scheme);
}

} // namespace rules
