/*
 * Reads an HLS playlist, master or media, line by line into an HlsPlaylist. Tags set state that
 * applies to the next address line: a STREAM-INF makes it a variant, while a BYTERANGE, EXTINF and
 * the current key attach to a segment. Quoted attribute lists and byte ranges are parsed by the
 * local helpers. Every address is resolved against the playlist's own address with QUrl. Segments
 * with no length are added into the duration at the end, using the target duration.
 */
#include "media/hls_playlist.h"
#include "media/protection.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <utility>

namespace media {

namespace {

// "LENGTH[@OFFSET]" as "FIRST-LAST"; without an offset the range follows
// the one before. Empty for what is not such a range.
std::string byteRange(std::string_view text, std::uint64_t &next)
{
    // "1000@500" gives "500-1499" and sets `next` to 1500; a following "200" then gives
    // "1500-1699".
    const std::size_t at = text.find('@');
    std::uint64_t length = 0, offset = next;
    const std::string_view lengthText = text.substr(0, at);
    // Rejects a length that cannot be parsed, a length of 0, or one over 2^40. On any rejection
    // `next` is left unchanged.
    if (std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length).ec != std::errc()
        || length == 0 || length > (1ull << 40))
        return {};
    if (at != std::string_view::npos) {
        const std::string_view offsetText = text.substr(at + 1);
        if (std::from_chars(offsetText.data(), offsetText.data() + offsetText.size(), offset).ec != std::errc()
            || offset > (1ull << 40))
            return {};
    }
    next = offset + length;
    return std::to_string(offset) + "-" + std::to_string(offset + length - 1);
}

// KEY=VALUE,KEY="VALUE, with commas",...
std::map<std::string, std::string> attributes(std::string_view list)
{
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t equals = list.find('=', at);
        if (equals == std::string_view::npos)
            break;
        std::string name(list.substr(at, equals - at));
        // Spaces left after a comma are removed from the name.
        name.erase(0, name.find_first_not_of(' '));
        std::size_t end = equals + 1;
        std::string value;
        // A quoted value keeps its commas: CODECS="avc1,mp4a" gives avc1,mp4a. An unclosed quote
        // takes the rest of the line.
        if (end < list.size() && list[end] == '"') {
            const std::size_t close = list.find('"', end + 1);
            value = std::string(list.substr(end + 1, close == std::string_view::npos ? list.npos : close - end - 1));
            end = close == std::string_view::npos ? list.size() : close + 1;
        } else {
            const std::size_t comma = list.find(',', end);
            value = std::string(list.substr(end, comma == std::string_view::npos ? list.npos : comma - end));
            end = comma == std::string_view::npos ? list.size() : comma;
        }
        // When a name appears twice, the later value wins.
        out[name] = value;
        at = list.find(',', end);
        if (at == std::string_view::npos)
            break;
        ++at;
    }
    return out;
}

std::string_view trimmed(std::string_view line)
{
    // This also removes the '\r' of CRLF line ends.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    return line;
}

} // namespace

std::string resolveUrl(std::string_view base, std::string_view relative)
{
    const QUrl resolved =
        QUrl(QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())))
            .resolved(QUrl(QString::fromUtf8(relative.data(), static_cast<qsizetype>(relative.size()))));
    // FullyEncoded gives an address with percent escapes wherever they are needed.
    return resolved.toString(QUrl::FullyEncoded).toStdString();
}

std::optional<HlsPlaylist> parseHls(std::string_view text, std::string_view playlistUrl)
{
    // A UTF-8 byte order mark is skipped, so it does not spoil the #EXTM3U check.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    HlsPlaylist p;
    bool first = true;
    bool expectVariantUri = false;
    HlsVariant pending;
    std::uint64_t sequence = 0;
    int currentKey = -1;
    std::string pendingRange;
    // The segment loop below reads it, then resets it to -1.
    double pendingLength = -1; // the last EXTINF since the last segment; < 0: none
    // Counted even when the segment itself is dropped past kMostEntries.
    std::uint64_t unmeasured = 0; // segments without one
    std::uint64_t nextRangeStart = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        if (line.empty())
            continue;
        if (first) {
            // The first non-empty line must be #EXTM3U, or the text is not read as a playlist at
            // all.
            if (line != "#EXTM3U")
                return std::nullopt;
            first = false;
            continue;
        }
        if (line.starts_with("#EXT-X-STREAM-INF:")) {
            p.master = true;
            const auto a = attributes(line.substr(18));
            // A second STREAM-INF before any address replaces the one waiting.
            pending = {};
            if (const auto it = a.find("BANDWIDTH"); it != a.end())
                std::from_chars(it->second.data(), it->second.data() + it->second.size(), pending.bandwidth);
            if (const auto it = a.find("RESOLUTION"); it != a.end())
                pending.resolution = it->second;
            if (const auto it = a.find("CODECS"); it != a.end())
                pending.codecs = it->second;
            if (const auto it = a.find("AUDIO"); it != a.end())
                pending.audioGroup = it->second;
            expectVariantUri = true;
        } else if (line.starts_with("#EXT-X-MEDIA:")) {
            p.master = true;
            const auto a = attributes(line.substr(13));
            HlsRendition r;
            r.type = a.contains("TYPE") ? a.at("TYPE") : "";
            r.groupId = a.contains("GROUP-ID") ? a.at("GROUP-ID") : "";
            r.name = a.contains("NAME") ? a.at("NAME") : "";
            r.language = a.contains("LANGUAGE") ? a.at("LANGUAGE") : "";
            r.uri = a.contains("URI") ? resolveUrl(playlistUrl, a.at("URI")) : "";
            r.isDefault = a.contains("DEFAULT") && a.at("DEFAULT") == "YES";
            if (p.renditions.size() < HlsPlaylist::kMostEntries)
                p.renditions.push_back(std::move(r));
        } else if (line.starts_with("#EXT-X-MAP:")) {
            const auto a = attributes(line.substr(11));
            if (a.contains("URI"))
                p.map = resolveUrl(playlistUrl, a.at("URI"));
            if (a.contains("BYTERANGE"))
                p.mapByteRange = byteRange(a.at("BYTERANGE"), nextRangeStart);
        } else if (line.starts_with("#EXT-X-TARGETDURATION:")) {
            const std::string_view value = line.substr(22);
            double seconds = 0;
            std::from_chars(value.data(), value.data() + value.size(), seconds);
            // A value that cannot be read or lies outside (0, 3600) leaves the target duration as
            // it was.
            if (seconds > 0 && seconds < 3600)
                p.targetDuration = seconds;
        } else if (line.starts_with("#EXT-X-MEDIA-SEQUENCE:")) {
            const std::string_view value = line.substr(22);
            std::from_chars(value.data(), value.data() + value.size(), sequence);
        } else if (line.starts_with("#EXT-X-BYTERANGE:")) {
            pendingRange = byteRange(line.substr(17), nextRangeStart);
        } else if (line.starts_with("#EXT-X-KEY:") || line.starts_with("#EXT-X-SESSION-KEY:")) {
            const bool session = line.starts_with("#EXT-X-SESSION-KEY:");
            const auto a = attributes(line.substr(line.find(':') + 1));
            HlsKey key{a.contains("METHOD") ? a.at("METHOD") : "",
                       a.contains("URI") ? resolveUrl(playlistUrl, a.at("URI")) : "",
                       a.contains("KEYFORMAT") ? a.at("KEYFORMAT") : "", a.contains("IV") ? a.at("IV") : ""};
            // Any key, even one past the bound, can mark the playlist as protected.
            p.drm |= hlsKeyProtects(key.method, key.keyFormat);
            if (p.keys.size() < HlsPlaylist::kMostEntries) {
                // A session key speaks for the master; only a playlist's own
                // keys apply to the segments that follow them.
                if (!session)
                    currentKey = key.method == "NONE" ? -1 : static_cast<int>(p.keys.size());
                p.keys.push_back(std::move(key));
            }
        } else if (line.starts_with("#EXTINF:")) {
            // The last one before a segment's address is its length.
            const std::string_view value = line.substr(8);
            double seconds = -1;
            // "10.0," reads as 10.0; from_chars stops at the comma.
            std::from_chars(value.data(), value.data() + value.size(), seconds);
            // A length that cannot be read is as if none were given.
            pendingLength = seconds >= 0 && seconds < 1e6 ? seconds : -1;
        } else if (line == "#EXT-X-ENDLIST") {
            p.ended = true;
        } else if (!line.starts_with('#')) {
            const bool segment = !expectVariantUri;
            if (expectVariantUri) {
                pending.uri = resolveUrl(playlistUrl, line);
                if (p.variants.size() < HlsPlaylist::kMostEntries)
                    p.variants.push_back(std::exchange(pending, {}));
                expectVariantUri = false;
            } else if (p.segments.size() < HlsPlaylist::kMostEntries) {
                p.segments.push_back(resolveUrl(playlistUrl, line));
                // The range is moved out and then cleared, because a moved-from string is not
                // certain to be empty.
                p.segmentInfo.push_back({sequence, currentKey, std::move(pendingRange)});
                pendingRange.clear();
            }
            if (segment) {
                // A segment without a length counts the target duration.
                if (pendingLength >= 0)
                    p.duration += pendingLength;
                else
                    ++unmeasured;
                pendingLength = -1;
            }
            // Every address line advances the sequence, variant addresses included.
            ++sequence;
        }
    }
    // Empty or blank text never saw #EXTM3U and is rejected.
    if (first)
        return std::nullopt;
    if (unmeasured > 0 && !p.master) {
        // For example, 3 segments without EXTINF and a target of 6 add 18 s, and the total is
        // marked as estimated.
        p.duration += static_cast<double>(unmeasured) * p.targetDuration;
        p.durationEstimated = true;
    }
    return p;
}

} // namespace media
