#include "streams/stream_plan.h"

#include <algorithm>

namespace streams {

const media::HlsVariant *chooseVariant(const media::HlsPlaylist &master, const std::string &preferred)
{
    for (const media::HlsVariant &v : master.variants)
        if (!preferred.empty() && v.uri == preferred)
            return &v;
    const auto best = std::max_element(master.variants.begin(), master.variants.end(),
                                       [](const auto &a, const auto &b) { return a.bandwidth < b.bandwidth; });
    return best == master.variants.end() ? nullptr : &*best;
}

const media::HlsRendition *chooseAudio(const media::HlsPlaylist &master, const media::HlsVariant &variant)
{
    if (variant.audioGroup.empty())
        return nullptr;
    const media::HlsRendition *first = nullptr;
    for (const media::HlsRendition &r : master.renditions) {
        if (r.type != "AUDIO" || r.groupId != variant.audioGroup || r.uri.empty())
            continue;
        if (r.isDefault)
            return &r;
        if (!first)
            first = &r;
    }
    return first;
}

Track hlsTrack(const media::HlsPlaylist &playlist, const std::string &role)
{
    Track track{role, {}, playlist.keys};
    if (!playlist.map.empty()) {
        track.pieces.push_back({playlist.map, playlist.mapByteRange, -1, 0});
        track.startsWithInit = true;
    }
    for (std::size_t i = 0; i < playlist.segments.size(); ++i) {
        Piece piece{playlist.segments[i], {}, -1, 0};
        if (i < playlist.segmentInfo.size()) {
            const media::HlsSegmentInfo &info = playlist.segmentInfo[i];
            piece.range = info.byteRange;
            piece.key = info.key;
            piece.sequence = info.sequence;
        }
        track.pieces.push_back(std::move(piece));
    }
    return track;
}

std::vector<Track> dashTracks(const media::DashManifest &manifest)
{
    std::vector<Track> tracks;
    for (const std::string kind : {"video", "audio"}) {
        const media::DashRepresentation *best = media::bestRepresentation(manifest, kind);
        if (!best)
            continue;
        Track track{kind, {}, {}};
        if (!best->initialization.empty()) {
            track.pieces.push_back({best->initialization, best->initializationRange, -1, 0});
            track.startsWithInit = true;
        }
        for (media::DashSegment &segment : media::dashSegments(*best))
            track.pieces.push_back({std::move(segment.address), std::move(segment.range), -1, 0});
        tracks.push_back(std::move(track));
    }
    return tracks;
}

} // namespace streams
