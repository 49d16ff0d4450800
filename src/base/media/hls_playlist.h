// An HLS playlist read line by line: a master's variants and renditions, a
// media playlist's segments, its map and its keys, every address resolved
// against the playlist's own. Whether its keys name a DRM system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct HlsVariant {
    std::string uri;
    std::uint64_t bandwidth = 0;
    std::string resolution, codecs, audioGroup;
};

struct HlsRendition {
    std::string type; // AUDIO, SUBTITLES, CLOSED-CAPTIONS, VIDEO
    std::string groupId, name, language, uri;
    bool isDefault = false;
};

struct HlsKey {
    std::string method, uri, keyFormat;
    std::string iv; // "0x..." as written, or empty: the segment's sequence number
};

// What a saver needs of each segment besides its address.
struct HlsSegmentInfo {
    std::uint64_t sequence = 0; // EXT-X-MEDIA-SEQUENCE counted on
    int key = -1; // index into keys, -1: in clear
    std::string byteRange; // "first-last" (inclusive), or empty: the whole resource
};

struct HlsPlaylist {
    bool master = false;
    std::vector<HlsVariant> variants;
    std::vector<HlsRendition> renditions;
    std::vector<std::string> segments;
    std::vector<HlsSegmentInfo> segmentInfo; // beside segments
    std::string map; // EXT-X-MAP's initialisation segment
    std::string mapByteRange; // its range, as for a segment
    std::vector<HlsKey> keys;
    double duration = 0; // the sum of the segments' EXTINF (the last before each), or the target duration
    bool durationEstimated = false; // some segment had no EXTINF
    double targetDuration = 0; // EXT-X-TARGETDURATION: how often a live playlist is worth asking again
    bool ended = false; // EXT-X-ENDLIST: not live
    bool drm = false; // a key of a DRM system: cannot be saved

    // Segments and variants kept at most: a hostile playlist cannot grow
    // the tables without end.
    static constexpr std::size_t kMostEntries = 100'000;
};

// Nothing when the text is no playlist (no #EXTM3U first).
std::optional<HlsPlaylist> parseHls(std::string_view text, std::string_view playlistUrl);

// "a" resolved against "https://h/p/x.m3u8"; an absolute address stays.
std::string resolveUrl(std::string_view base, std::string_view relative);

} // namespace media
