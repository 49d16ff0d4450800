// A DASH manifest read with Qt's XML reader: its adaptation sets and
// representations with their segment addresses (SegmentTemplate with
// $Number$ or $Time$ and SegmentTimeline, SegmentList with its media
// ranges, SegmentBase), BaseURLs resolved at every level, its duration, and
// whether its ContentProtection names a DRM system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct DashRepresentation {
    std::string id, mimeType, codecs;
    std::uint64_t bandwidth = 0;
    int width = 0, height = 0;
    std::string initialization;
    std::string initializationRange; // a SegmentList's or SegmentBase's byte range of it ("" for all)
    std::vector<std::string> segments;
    std::vector<std::string> mediaRanges; // beside segments, for a SegmentList's byte ranges ("" for none)
};

struct DashAdaptation {
    std::string contentType, mimeType, language;
    std::vector<DashRepresentation> representations;
};

struct DashManifest {
    bool dynamic = false; // live
    double updatePeriod = 0; // seconds between a live manifest's updates (minimumUpdatePeriod)
    double duration = 0; // seconds, from mediaPresentationDuration
    bool drm = false;
    std::vector<DashAdaptation> adaptations;

    // Segments made from one template at most: a hostile manifest cannot
    // expand without end.
    static constexpr std::size_t kMostSegments = 100'000;
};

std::optional<DashManifest> parseDash(std::string_view xml, std::string_view manifestUrl);

// "PT1H2M3.5S" -> 3723.5; 0 for what is not such a duration.
double isoDuration(std::string_view text);

} // namespace media
