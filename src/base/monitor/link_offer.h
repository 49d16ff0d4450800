// A found link as the monitor hands it out: what it is and what became
// known of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace monitor {

// How the request a text comes from travelled: in clear, or inside TLS
// (read with the key log). A link made of the request's own host and path
// takes the scheme it came by.
enum class Scheme : std::uint8_t { Http, Https };

// What a rule hands to the found-link registry. The label is UTF-8 (it comes
// from the program or its configuration); the link and the replay text are
// frame text, one byte per character (Latin-1).
struct LinkOffer {
    std::string label;
    std::string link;
    std::uint32_t colour = 0; // 0x00BBGGRR, 0 = the window's own colour
    std::optional<bool> mp3; // set by request and replay rules only
    std::optional<std::string> replay; // the whole request text, for replay rules
    // A stream or media file recognised from its response rather than by a
    // rule: its kind ("hls", "dash", "video", "audio") and what is known.
    std::string kind;
    std::optional<double> duration; // seconds
    bool durationEstimated = false; // in part made of a playlist's target duration
    bool live = false; // a stream still being made: no duration
    std::optional<std::uint64_t> size; // bytes
    std::string variant;
    std::string variantLink; // the playlist of the variant the browser played, once known
    std::string extension; // saved as; empty: ".flv", or ".mp3" for an MP3
    bool protectedStream = false; // DRM: cannot be saved
    // Not a new offer: news of the stream offered under `link` (its variant,
    // its duration).
    bool update = false;
    // When the frame it was found in was taken: microseconds since the epoch
    // (UTC); 0 when that is not known.
    std::int64_t seenAt = 0;

    bool operator==(const LinkOffer &) const = default;
};

// Takes what news of a stream (LinkOffer::update) tells into its offer: the
// variant the browser chose, its playlist, the duration, whether it is live.
inline void takeNews(LinkOffer &offer, const LinkOffer &news)
{
    if (!news.variant.empty())
        offer.variant = news.variant;
    if (!news.variantLink.empty())
        offer.variantLink = news.variantLink;
    if (news.duration) {
        offer.duration = news.duration;
        offer.durationEstimated = news.durationEstimated;
    }
    offer.live = news.live;
}

} // namespace monitor
