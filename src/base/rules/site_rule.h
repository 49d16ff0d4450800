// One row of the rule table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rules {

enum class RuleKind { Request, Replay, Cut, Value };

// Request and replay rules recognise their request by markers and take the
// link from the "Host:" value and the request target (a replay rule also
// hands on the whole request). Cut and value rules check their own markers
// and cut the link between two positions of the text; a value rule's link
// is the cut alone, without the host.
struct SiteRule {
    int number = 0; // 1..26 for the site rules, 0 for the forced and the MP3 rule
    RuleKind kind = RuleKind::Request;
    std::string label;
    std::uint32_t colour = 0; // of the label, 0x00BBGGRR; 0 = the window's own
    bool mp3 = false;

    // Request and replay rules.
    std::string hostMarker;
    std::string extraMarker; // ignored when empty
    std::string pathMarker;

    // Cut and value rules.
    std::vector<std::string> markers; // all must occur
    bool mustBeginWithGet = false;
    std::string startMarker;
    std::size_t startOffset = 0;
    std::vector<std::string> endMarkers; // the first one present gives the end
    std::size_t endOffset = 0;
    bool endAtLineEnd = false; // the end is the first CR LF at or after the start
};

} // namespace rules
