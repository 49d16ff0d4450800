#include "media/classification.h"

#include "http/content_coding.h"
#include "http/message_head.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace media {

namespace {

// A progressive file this large is no segment, whoever fetched it.
constexpr std::uint64_t kLargestSegment = 10u << 20;

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The path's extension in lower case, without the query.
std::string extensionOf(std::string_view requestText)
{
    std::string_view path = http::requestTarget(requestText);
    path = path.substr(0, path.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return lower(path.substr(dot + 1));
}

// The first element of an XML text: its local name ("MPD" for <mpd:MPD ...>).
std::string_view rootElement(std::string_view xml)
{
    std::size_t at = 0;
    while (at < xml.size()) {
        at = xml.find('<', at);
        if (at == std::string_view::npos || at + 1 >= xml.size())
            return {};
        const char next = xml[at + 1];
        if (next == '?' || next == '!') { // a declaration, a comment, a doctype
            at = xml.find('>', at);
            if (at == std::string_view::npos)
                return {};
            continue;
        }
        std::size_t end = at + 1;
        while (end < xml.size() && !std::isspace(static_cast<unsigned char>(xml[end])) && xml[end] != '>'
               && xml[end] != '/')
            ++end;
        std::string_view name = xml.substr(at + 1, end - at - 1);
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    return {};
}

std::optional<std::uint64_t> number(std::string_view text)
{
    std::uint64_t value = 0;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

// "bytes 0-99/1234" -> 1234; "*" or nothing -> none.
std::optional<std::uint64_t> rangeTotal(std::string_view contentRange)
{
    const std::size_t slash = contentRange.rfind('/');
    return slash == std::string_view::npos ? std::nullopt : number(contentRange.substr(slash + 1));
}

bool oneOf(const std::string &value, std::initializer_list<const char *> values)
{
    return std::any_of(values.begin(), values.end(), [&](const char *v) { return value == v; });
}

bool declaredNotMedia(const std::string &type)
{
    return startsWith(type, "image/") || startsWith(type, "font/") || startsWith(type, "application/font-")
           || startsWith(type, "application/x-font-")
           || oneOf(type, {"text/html", "text/plain", "text/css", "text/javascript", "text/json", "text/xml",
                           "application/javascript", "application/x-javascript", "application/ecmascript",
                           "application/json", "application/xhtml+xml", "application/vnd.ms-fontobject"});
}

} // namespace

Container sniff(std::string_view body)
{
    std::string_view text = body;
    if (startsWith(text, "\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    if (startsWith(text, "#EXTM3U"))
        return Container::Hls;
    if (startsWith(text, "<") && rootElement(text) == "MPD")
        return Container::Dash;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(body[i]); };
    if (body.size() >= 8) {
        const std::string_view box = body.substr(4, 4);
        if (box == "ftyp" || box == "styp" || box == "moof" || box == "sidx" || box == "moov")
            return Container::Mp4;
    }
    if (body.size() >= 4 && byte(0) == 0x1A && byte(1) == 0x45 && byte(2) == 0xDF && byte(3) == 0xA3)
        return Container::WebM;
    if (body.size() >= 4 && byte(0) == 0x1F && byte(1) == 0x43 && byte(2) == 0xB6 && byte(3) == 0x75)
        return Container::WebM; // a Cluster on its own: a WebM segment
    if (body.size() > 376 && byte(0) == 0x47 && byte(188) == 0x47 && byte(376) == 0x47)
        return Container::MpegTs;
    if (startsWith(body, "ID3"))
        return Container::MpegAudio;
    if (body.size() >= 2 && byte(0) == 0xFF && (byte(1) & 0xF6) == 0xF0)
        return Container::Adts;
    if (body.size() >= 2 && byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0)
        return Container::MpegAudio;
    return Container::Unknown;
}

Classified classify(const http::Response &response)
{
    Classified c;
    if (const auto length = number(response.contentLength))
        c.size = *length;
    if (const auto total = rangeTotal(response.contentRange))
        c.size = *total;

    std::string body = response.body;
    if (!response.contentEncoding.empty()) {
        const std::size_t limit = response.wholeBody ? http::kLargestManifest : http::kBodyPrefix * 16;
        if (std::optional<std::string> decoded = http::decodeContent(response.contentEncoding, response.body, limit))
            body = std::move(*decoded);
        else {
            body.clear();
            c.bodyDecoded = false;
        }
    }
    c.container = sniff(body);
    c.body = body;

    const std::string type = response.contentType;
    const std::string extension = extensionOf(response.request);
    const std::string destination = lower(http::fieldValue(response.request, "Sec-Fetch-Dest").value_or(""));
    const bool mediaElement = destination == "video" || destination == "audio";
    const bool success = response.status == 200 || response.status == 206;
    if (!success)
        return c;

    // Manifests: the body says so, or (when there is no body to read) the
    // type and the extension agree.
    const bool hlsType =
        oneOf(type, {"application/vnd.apple.mpegurl", "application/x-mpegurl", "audio/mpegurl", "audio/x-mpegurl"});
    const bool dashType = type == "application/dash+xml";
    if (c.container == Container::Hls || (body.empty() && hlsType && extension == "m3u8")) {
        c.kind = MediaClass::HlsManifest;
        return c;
    }
    if (c.container == Container::Dash || (body.empty() && dashType && extension == "mpd")) {
        c.kind = MediaClass::DashManifest;
        return c;
    }

    // A page, script, style sheet, image, font or JSON declared as such is
    // that, whatever its first bytes look like: browsers sniff media only
    // for a missing or generic type, and two bytes of an audio frame's sync
    // turn up at the start of many a script. (Debian's type for .ts files,
    // a translation file's, is no such declaration.)
    if (declaredNotMedia(type))
        return c;

    const bool mediaType = startsWith(type, "video/") || startsWith(type, "audio/");
    const bool mediaExtension = oneOf(
        extension, {"mp4", "m4v", "m4a", "mov", "webm", "mkv", "mp3", "aac", "opus", "ogg", "oga", "flac", "wav"});
    const bool segmentExtension = oneOf(extension, {"ts", "m4s", "m4f", "cmfv", "cmfa", "mp4a"});
    const bool large = c.size && *c.size >= kLargestSegment;
    switch (c.container) {
    case Container::MpegTs:
        // Transport streams come as segments of a playlist, unless a media
        // element plays a whole file.
        c.kind = mediaElement && !segmentExtension ? MediaClass::ProgressiveMedia : MediaClass::Segment;
        return c;
    case Container::Mp4: {
        const std::string_view box = std::string_view(body).substr(4, 4);
        const bool fragment = box == "styp" || box == "moof" || box == "sidx";
        // A media element, a range of a whole file, or a file too large to
        // be a piece: the file itself. Otherwise an init segment or a
        // fragment a script's player fetched.
        const bool whole = mediaElement || !response.contentRange.empty() || large;
        c.kind = !fragment && whole && !segmentExtension ? MediaClass::ProgressiveMedia : MediaClass::Segment;
        return c;
    }
    case Container::WebM: {
        const bool cluster = static_cast<std::uint8_t>(body[0]) == 0x1F;
        const bool whole = mediaElement || !response.contentRange.empty() || large;
        c.kind = !cluster && whole ? MediaClass::ProgressiveMedia : MediaClass::Segment;
        return c;
    }
    case Container::MpegAudio:
    case Container::Adts:
        c.kind = segmentExtension || (extension == "aac" && !mediaElement) ? MediaClass::Segment
                                                                           : MediaClass::ProgressiveMedia;
        return c;
    default:
        break;
    }
    // No body to go by: what the browser fetched it for, with the type or the
    // extension.
    const bool fetchedAsMedia = mediaElement && (mediaType || mediaExtension);
    if (!fetchedAsMedia && body.empty() && mediaType && segmentExtension)
        c.kind = MediaClass::Segment;
    else if (fetchedAsMedia || (body.empty() && mediaType && mediaExtension))
        c.kind = MediaClass::ProgressiveMedia;
    return c;
}

} // namespace media
