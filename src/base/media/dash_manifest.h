// A DASH manifest read with Qt's XML reader: its adaptation sets and
// representations, BaseURLs resolved at every level, its duration, and
// whether its ContentProtection names a DRM system. A representation's
// segments (SegmentTemplate with $Number$ or $Time$ and SegmentTimeline,
// SegmentList with its media ranges, SegmentBase) are made only when asked
// for: a page can list hundreds of representations of 100,000 segments each,
// and a reader needs the segments of one or two of them at most.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct DashSegment {
    std::string address;
    std::string range; // a SegmentList's byte range ("" for the whole file)
    bool operator==(const DashSegment &) const = default;
};

struct DashSegmentTemplate; // a SegmentTemplate as read, resolved against its base

struct DashRepresentation {
    std::string id, mimeType, codecs;
    std::uint64_t bandwidth = 0;
    int width = 0, height = 0;
    std::string initialization;
    std::string initializationRange; // a SegmentList's or SegmentBase's byte range of it ("" for all)
    // One of these three: a template made into segments when asked, a
    // SegmentList's own segments, or (neither) the one file at `base`.
    std::shared_ptr<const DashSegmentTemplate> segmentTemplate;
    std::vector<DashSegment> listed;
    std::string base;
};

struct DashAdaptation {
    std::string contentType, mimeType, language;
    std::vector<DashRepresentation> representations;
    int width = 0, height = 0; // what its representations inherit
};

struct DashManifest {
    bool dynamic = false; // live
    double updatePeriod = 0; // seconds between a live manifest's updates (minimumUpdatePeriod)
    double duration = 0; // seconds, from mediaPresentationDuration
    bool drm = false;
    std::vector<DashAdaptation> adaptations;

    // What one manifest may hold, so that its cost is fixed whatever it
    // says: segments made for one representation, and, for the whole
    // manifest, representations, SegmentTimeline entries and SegmentList
    // entries. What lies past a bound is left out.
    static constexpr std::size_t kMostSegments = 100'000;
    static constexpr std::size_t kMostRepresentations = 512;
    static constexpr std::size_t kMostTimelineEntries = 100'000;
    static constexpr std::size_t kMostListed = 100'000;
};

std::optional<DashManifest> parseDash(std::string_view xml, std::string_view manifestUrl);

// The representation of this kind ("video", "audio") a save takes: the
// one of the highest bandwidth. Null when there is none. The offer shows
// the same one.
const DashRepresentation *bestRepresentation(const DashManifest &manifest, const std::string &kind);

// A representation's segments in order, at most `most` of them.
std::vector<DashSegment> dashSegments(const DashRepresentation &representation,
                                      std::size_t most = DashManifest::kMostSegments);

// What every segment address a representation's template makes starts and
// ends with (its number or time lies between), so that a segment can be
// known as one without making them all. Empty when it has no template.
struct DashSegmentPattern {
    std::string prefix, suffix;
    bool matches(std::string_view address) const
    {
        return !prefix.empty() && address.size() >= prefix.size() + suffix.size() && address.starts_with(prefix)
               && address.ends_with(suffix);
    }
};
DashSegmentPattern dashSegmentPattern(const DashRepresentation &representation);

// Segments made from templates by this thread so far: how tests and fuzzers
// hold a manifest's work to its bound by counting, not timing.
std::uint64_t dashSegmentsMade();

// "PT1H2M3.5S" -> 3723.5; 0 for what is not such a duration.
double isoDuration(std::string_view text);

} // namespace media
