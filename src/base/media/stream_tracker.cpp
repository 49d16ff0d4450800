/*
 * Turns each response into at most one stream offer, tying manifests, playlists and segments
 * together as they pass. read classifies the response and parses an HLS playlist or DASH manifest.
 * It records every address the parse names in belongs_, a master's variant playlists in variantOf_
 * and DASH segment templates in patterns_, so later responses for those addresses count as pieces
 * of a stream rather than new ones. A progressive file is offered unless it belongs to a stream or
 * matches a pattern. offered_ keeps each address to one offer, and a variant playlist of a master
 * already seen yields one update instead.
 */
#include "media/stream_tracker.h"

#include "http/message_head.h"
#include "media/dash_manifest.h"
#include "media/hls_playlist.h"

#include <algorithm>
#include <cctype>

namespace media {

namespace {

// Bandwidth is in bits per second and shown in whole kbit/s: "1280x720" with 2000000 gives
// "1280x720, 2000 kbit/s", an empty resolution gives "2000 kbit/s", and bandwidth 0 gives the
// resolution alone, which may be empty.
std::string variantText(const std::string &resolution, std::uint64_t bandwidth)
{
    std::string text = resolution;
    if (bandwidth > 0)
        text += (text.empty() ? "" : ", ") + std::to_string(bandwidth / 1000) + " kbit/s";
    return text;
}

// Both dimensions must be positive for a resolution to be shown; otherwise the text rests on the
// bandwidth alone.
std::string variantText(int width, int height, std::uint64_t bandwidth)
{
    return variantText(width > 0 && height > 0 ? std::to_string(width) + "x" + std::to_string(height) : std::string(),
                       bandwidth);
}

struct Progressive {
    std::string label, extension;
};

// What a media file is called, and the extension it is saved with: its
// container's, whatever its address ends in.
Progressive progressiveKind(const Classified &c, const std::string &contentType, const std::string &address)
{
    // The query is cut and the path lowercased, so "/a/Song.MP3?t=1" passes the ".mp3" test below.
    std::string path = address.substr(0, address.find('?'));
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // Audio is decided by content type or a common audio extension; only the Mp4 and WebM cases
    // and the fallback below use it.
    const bool audio = contentType.starts_with("audio/") || path.ends_with(".m4a") || path.ends_with(".mp3")
                       || path.ends_with(".opus") || path.ends_with(".aac") || path.ends_with(".ogg");
    switch (c.container) {
    case Container::Mp4:
        return audio ? Progressive{"M4A Audio", "m4a"} : Progressive{"MP4 Video", "mp4"};
    case Container::WebM:
        return {audio ? "WebM Audio" : "WebM Video", "webm"};
    case Container::MpegAudio:
        return {"MP3 Audio", "mp3"};
    case Container::Adts:
        return {"AAC Audio", "aac"};
    default:
        break;
    }
    // Known by what the browser fetched it as only: the address's own
    // extension when it is a plain one.
    const std::string last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    // For a last segment without a dot, rfind gives npos and the extension is empty; for
    // "clip.mkv" it is "mkv".
    std::string extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
    // Only 1 to 5 alphanumeric characters count as an extension, so "a.weird-ext" or "play" is
    // saved as "bin".
    const bool plain =
        !extension.empty() && extension.size() <= 5
        && std::all_of(extension.begin(), extension.end(), [](unsigned char ch) { return std::isalnum(ch); });
    if (!plain)
        extension = "bin";
    return {audio ? "Audio" : "Video", extension};
}

} // namespace

// A target that is already an absolute address is used as is; otherwise the scheme comes from tls
// and the host from the Host field, which is empty when the request has none.
std::string StreamTracker::addressOf(const http::Response &response, bool tls)
{
    const std::string_view target = http::requestTarget(response.request);
    const std::string host = std::string(http::fieldValue(response.request, "Host").value_or(""));
    if (target.starts_with("http://") || target.starts_with("https://"))
        return std::string(target);
    return (tls ? "https://" : "http://") + host + std::string(target);
}

// Returns true only for an address not already in the set; a repeat neither re-adds it nor
// refreshes its age. Past kMostAddresses the oldest is dropped from both containers, so they
// always hold the same addresses.
bool StreamTracker::remember(std::unordered_set<std::string> &set, std::deque<std::string> &age,
                             const std::string &address)
{
    if (!set.insert(address).second)
        return false;
    age.push_back(address);
    if (age.size() > kMostAddresses) {
        set.erase(age.front());
        age.pop_front();
    }
    return true;
}

// A pattern is known by its prefix and suffix alone; a repeat is ignored, and past kMostPatterns
// the oldest is dropped.
void StreamTracker::rememberPattern(const DashSegmentPattern &pattern)
{
    if (std::ranges::any_of(patterns_, [&](const DashSegmentPattern &p) {
            return p.prefix == pattern.prefix && p.suffix == pattern.suffix;
        }))
        return;
    patterns_.push_back(pattern);
    if (patterns_.size() > kMostPatterns)
        patterns_.pop_front();
}

void StreamTracker::rememberVariant(const std::string &playlist, Variant variant)
{
    // insert_or_assign updates the text of a playlist already known without queueing it again;
    // only a new key ages and may evict the oldest.
    if (!variantOf_.insert_or_assign(playlist, std::move(variant)).second)
        return;
    variantAge_.push_back(playlist);
    if (variantAge_.size() > kMostAddresses) {
        variantOf_.erase(variantAge_.front());
        variantAge_.pop_front();
    }
}

// Parsing and recording happen before the once-per-address check at the end, so a manifest fetched
// again still refreshes the tables even though it yields no second offer.
std::optional<StreamOffer> StreamTracker::read(const http::Response &response, bool tls)
{
    const Classified c = classify(response);
    const std::string address = addressOf(response, tls);
    StreamOffer offer;
    offer.link = address;
    offer.request = response.request;
    switch (c.kind) {
    case MediaClass::HlsManifest: {
        const std::optional<HlsPlaylist> p = parseHls(c.body, address);
        if (!p)
            return std::nullopt;
        // A master is offered itself; its variant and rendition playlists are recorded so that
        // fetching one of them produces an update rather than another offer.
        if (p->master) {
            // Its playlists are part of it, whichever the browser plays.
            for (const HlsVariant &v : p->variants) {
                remember(belongs_, belongsAge_, v.uri);
                rememberVariant(v.uri, {address, variantText(v.resolution, v.bandwidth)});
            }
            for (const HlsRendition &r : p->renditions)
                if (!r.uri.empty())
                    remember(belongs_, belongsAge_, r.uri);
            // max_element keeps the first of equal bandwidths; with no variants the offer's
            // variant text stays empty.
            const auto best =
                std::max_element(p->variants.begin(), p->variants.end(),
                                 [](const HlsVariant &a, const HlsVariant &b) { return a.bandwidth < b.bandwidth; });
            if (best != p->variants.end())
                offer.variant = variantText(best->resolution, best->bandwidth);
        } else {
            // The segments and the map of a media playlist are recorded so that they are never
            // offered as files.
            for (const std::string &segment : p->segments)
                remember(belongs_, belongsAge_, segment);
            if (!p->map.empty())
                remember(belongs_, belongsAge_, p->map);
            // This path returns on its own and skips the protection label and the final check
            // below. A rendition playlist belongs to a master but has no variantOf_ entry, so it
            // yields nothing. A variant playlist yields an update only the first time.
            if (belongs_.contains(address)) {
                // A playlist of a master already offered: the variant the
                // browser chose, and the stream's length, the first time.
                const auto variant = variantOf_.find(address);
                if (variant == variantOf_.end() || !remember(offered_, offeredAge_, address))
                    return std::nullopt;
                offer.link = variant->second.master;
                offer.variant = variant->second.text;
                offer.variantLink = address;
                offer.update = true;
                // The duration is given only once the playlist has ended; a live one's sum is
                // still growing.
                if (p->ended) {
                    offer.duration = p->duration;
                    offer.durationEstimated = p->durationEstimated;
                }
                offer.live = !p->ended;
                offer.kind = StreamKind::Hls;
                return offer;
            }
            // A media playlist belonging to no master is offered itself, as a whole stream.
            if (p->ended) {
                offer.duration = p->duration;
                offer.durationEstimated = p->durationEstimated;
            }
            offer.live = !p->ended;
        }
        offer.kind = StreamKind::Hls;
        offer.label = "HLS Stream";
        offer.extension = "mp4";
        offer.drm = p->drm;
        break;
    }
    case MediaClass::DashManifest: {
        const std::optional<DashManifest> m = parseDash(c.body, address);
        if (!m)
            return std::nullopt;
        for (const DashAdaptation &a : m->adaptations)
            for (const DashRepresentation &r : a.representations) {
                // Its segments are known by their template's pattern, or
                // are listed; none is made here.
                if (const DashSegmentPattern pattern = dashSegmentPattern(r); !pattern.prefix.empty())
                    rememberPattern(pattern);
                // Segments given as a list are recorded one by one; templated ones are matched by
                // the patterns above.
                for (const DashSegment &segment : r.listed)
                    remember(belongs_, belongsAge_, segment.address);
                // A representation with neither a template nor a list is one resource at its base
                // address.
                if (r.segmentTemplate == nullptr && r.listed.empty())
                    remember(belongs_, belongsAge_, r.base);
                if (!r.initialization.empty())
                    remember(belongs_, belongsAge_, r.initialization);
            }
        // The variant the save will take.
        if (const DashRepresentation *best = bestRepresentation(*m, "video"); best && best->width > 0)
            offer.variant = variantText(best->width, best->height, best->bandwidth);
        offer.kind = StreamKind::Dash;
        offer.label = "DASH Stream";
        offer.extension = "mp4";
        offer.drm = m->drm;
        // Only a static manifest with a positive duration gives one; a dynamic manifest is live.
        if (!m->dynamic && m->duration > 0)
            offer.duration = m->duration;
        offer.live = m->dynamic;
        break;
    }
    case MediaClass::ProgressiveMedia: {
        // Each pattern is tried in turn, which is why kMostPatterns is kept small.
        if (belongs_.contains(address)
            || std::ranges::any_of(patterns_, [&](const DashSegmentPattern &p) { return p.matches(address); }))
            return std::nullopt; // a piece of a stream that looked whole
        Progressive kind = progressiveKind(c, response.contentType, address);
        offer.label = std::move(kind.label);
        offer.extension = std::move(kind.extension);
        // Every audio label progressiveKind returns contains "Audio", so the kind follows the
        // label.
        offer.kind = offer.label.find("Audio") != std::string::npos ? StreamKind::Audio : StreamKind::Video;
        offer.size = c.size;
        break;
    }
    // Segments and other responses are never offered.
    case MediaClass::Segment:
    case MediaClass::Other:
        return std::nullopt;
    }
    // Only the HLS and DASH cases set drm, so only their labels can get this suffix.
    if (offer.drm)
        offer.label += " (protected: cannot be saved)";
    // Once per address: a file's ranges and a playlist fetched again are one.
    if (!remember(offered_, offeredAge_, address))
        return std::nullopt;
    return offer;
}

} // namespace media
