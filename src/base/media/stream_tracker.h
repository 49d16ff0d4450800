// One offer per stream: manifests, the playlists under them and their
// segments are tied together as they pass, so that a stream is offered once
// (its master playlist, or a lone media playlist, or its DASH manifest), a
// file fetched in ranges once, and a segment never. Bounded tables: what
// was seen longest ago is forgotten first.
#pragma once

#include "http/exchange.h"
#include "media/classification.h"
#include "media/dash_manifest.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace media {

enum class StreamKind : std::uint8_t { Hls, Dash, Video, Audio };

struct StreamOffer {
    StreamKind kind = StreamKind::Video;
    std::string label; // "HLS Stream", "DASH Stream", "MP4 Video", ...
    std::string link; // the manifest's address, or the file's without its range
    std::string extension; // what it is saved as: "mp4" for a stream, a file's container's own
    std::optional<double> duration; // seconds, when a manifest says
    bool durationEstimated = false; // made of target durations where segments gave none
    bool live = false; // a playlist without its end, a dynamic manifest
    std::optional<std::uint64_t> size; // bytes, for a file
    std::string variant; // "1280x720, 2000 kbit/s" for a master or manifest
    std::string variantLink; // in an update: the playlist of the variant the browser chose
    bool drm = false; // "protected: cannot be saved"
    std::string request; // the browser's request for it, for replay
    // Not a new offer: what the browser's choice of a variant tells of the
    // stream offered under `link` (the variant, and the duration when known).
    bool update = false;
};

class StreamTracker {
public:
    static constexpr std::size_t kMostAddresses = 200'000;
    // DASH segment patterns: every progressive-looking response is held
    // against each, so there are few.
    static constexpr std::size_t kMostPatterns = 256;

    // The address of the request a response answers: https:// when it was
    // read inside TLS.
    static std::string addressOf(const http::Response &response, bool tls);

    // What this response adds: at most one new offer, or one update of an
    // offer made before.
    std::optional<StreamOffer> read(const http::Response &response, bool tls);

private:
    struct Variant {
        std::string master, text;
    };
    void rememberVariant(const std::string &playlist, Variant variant);
    void rememberPattern(const DashSegmentPattern &pattern);
    bool remember(std::unordered_set<std::string> &set, std::deque<std::string> &age, const std::string &address);

    std::unordered_set<std::string> offered_, belongs_; // offered streams; playlists and segments of one
    std::deque<std::string> offeredAge_, belongsAge_;
    std::unordered_map<std::string, Variant> variantOf_; // a master's variant playlists
    std::deque<std::string> variantAge_;
    std::deque<DashSegmentPattern> patterns_; // of DASH representations' segments
};

} // namespace media
