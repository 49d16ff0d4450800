/*
 * Turns classified HTTP responses into offers of saveable media: HLS and DASH manifests and
 * progressive files. Addresses that belong to a manifest, such as its segments, its init pieces
 * and its variant playlists, are kept in belongs_ so that later fetches of them are not offered on
 * their own. offered_ ensures each address is offered once. Both sets are bounded
 * first-in-first-out memories maintained by remember, so the oldest addresses are forgotten first.
 * Because of belongs_, the order in which responses arrive matters: a master playlist must be read
 * before its media playlists for them to be suppressed.
 */
#include "media/stream_tracker.h"

#include "http/message_head.h"
#include "media/dash_manifest.h"
#include "media/hls_playlist.h"

#include <algorithm>

namespace media {

namespace {

// 1280, 720 and 2500000 give "1280x720, 2500 kbit/s". A width of 0 gives "2500 kbit/s", and all
// zeros give "".
std::string variantText(int width, int height, std::uint64_t bandwidth)
{
    std::string text;
    if (width > 0 && height > 0)
        text = std::to_string(width) + "x" + std::to_string(height);
    if (bandwidth > 0)
        text += (text.empty() ? "" : ", ") + std::to_string(bandwidth / 1000) + " kbit/s";
    return text;
}

std::string progressiveLabel(const Classified &c, const std::string &contentType, const std::string &address)
{
    // The query is dropped and the path lowercased before checking extensions, so
    // ".../song.MP3?x=1" counts as audio.
    std::string path = address.substr(0, address.find('?'));
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const bool audio = contentType.starts_with("audio/") || path.ends_with(".m4a") || path.ends_with(".mp3")
                       || path.ends_with(".opus") || path.ends_with(".aac") || path.ends_with(".ogg");
    switch (c.container) {
    case Container::Mp4:
        // An Mp4 container whose path ends in ".mp3" is labelled "M4A Audio", because the
        // container decides the family and the audio test decides the word.
        return audio ? "M4A Audio" : "MP4 Video";
    case Container::WebM:
        return audio ? "WebM Audio" : "WebM Video";
    case Container::MpegAudio:
        return "MP3 Audio";
    case Container::Adts:
        return "AAC Audio";
    default:
        return audio ? "Audio" : "Video";
    }
}

} // namespace

std::string StreamTracker::addressOf(const http::Response &response, bool tls)
{
    const std::string_view target = http::requestTarget(response.request);
    const std::string host = std::string(http::fieldValue(response.request, "Host").value_or(""));
    if (target.starts_with("http://") || target.starts_with("https://"))
        return std::string(target);
    return (tls ? "https://" : "http://") + host + std::string(target);
}

bool StreamTracker::remember(std::unordered_set<std::string> &set, std::deque<std::string> &age,
                             const std::string &address)
{
    // A duplicate returns false and does not refresh its age, so a frequently seen address can
    // still be evicted first.
    if (!set.insert(address).second)
        return false;
    age.push_back(address);
    // The set and the deque hold the same addresses; one past kMostAddresses evicts the oldest
    // from both.
    if (age.size() > kMostAddresses) {
        set.erase(age.front());
        age.pop_front();
    }
    return true;
}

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
        // Variant and rendition addresses are matched later by exact string against addressOf
        // results. Only identical text suppresses a media playlist.
        if (p->master) {
            // Its playlists are part of it, whichever the browser plays.
            for (const HlsVariant &v : p->variants)
                remember(belongs_, belongsAge_, v.uri);
            for (const HlsRendition &r : p->renditions)
                if (!r.uri.empty())
                    remember(belongs_, belongsAge_, r.uri);
            // max_element keeps the first of equal bandwidths. Variants "640x360" at 800000 and ""
            // at 2500000 give "2500 kbit/s".
            const auto best =
                std::max_element(p->variants.begin(), p->variants.end(),
                                 [](const HlsVariant &a, const HlsVariant &b) { return a.bandwidth < b.bandwidth; });
            if (best != p->variants.end())
                offer.variant = (best->resolution.empty() ? "" : best->resolution + ", ")
                                + std::to_string(best->bandwidth / 1000) + " kbit/s";
        } else {
            // Segments are remembered before the belongs check, so they are still suppressed as
            // progressive files when the playlist itself is skipped.
            for (const std::string &segment : p->segments)
                remember(belongs_, belongsAge_, segment);
            if (!p->map.empty())
                remember(belongs_, belongsAge_, p->map);
            if (belongs_.contains(address))
                return std::nullopt; // a playlist of a master already offered
            // A duration is given only for a playlist marked ended; a live one has no final
            // length.
            if (p->ended)
                offer.duration = p->duration;
        }
        offer.kind = StreamKind::Hls;
        offer.label = "HLS Stream";
        offer.drm = p->drm;
        break;
    }
    case MediaClass::DashManifest: {
        const std::optional<DashManifest> m = parseDash(c.body, address);
        if (!m)
            return std::nullopt;
        for (const DashAdaptation &a : m->adaptations)
            for (const DashRepresentation &r : a.representations) {
                for (const std::string &segment : r.segments)
                    remember(belongs_, belongsAge_, segment);
                if (!r.initialization.empty())
                    remember(belongs_, belongsAge_, r.initialization);
                // The variant text comes from the first representation with a width, in document
                // order, not from the best one.
                if (r.width > 0 && offer.variant.empty())
                    offer.variant = variantText(r.width, r.height, r.bandwidth);
            }
        offer.kind = StreamKind::Dash;
        offer.label = "DASH Stream";
        offer.drm = m->drm;
        // Dynamic (live) manifests get no duration, even when one was parsed.
        if (!m->dynamic && m->duration > 0)
            offer.duration = m->duration;
        break;
    }
    case MediaClass::ProgressiveMedia: {
        if (belongs_.contains(address))
            return std::nullopt; // a piece of a stream that looked whole
        offer.label = progressiveLabel(c, response.contentType, address);
        // The kind follows the label, so every label containing "Audio" makes an audio offer.
        offer.kind = offer.label.find("Audio") != std::string::npos ? StreamKind::Audio : StreamKind::Video;
        offer.size = c.size;
        break;
    }
    case MediaClass::Segment:
    case MediaClass::Other:
        return std::nullopt;
    }
    // Protected streams are still offered, with a label saying they cannot be saved.
    if (offer.drm)
        offer.label += " (protected: cannot be saved)";
    // Once per address: a file's ranges and a playlist fetched again are one.
    if (!remember(offered_, offeredAge_, address))
        return std::nullopt;
    return offer;
}

} // namespace media
