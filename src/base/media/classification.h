// What a response is, for the offers: a playlist or manifest of a stream, a
// file a player plays as it loads, a piece of a stream, or something else.
// Read from the response's head, its path, the first bytes of its body (its
// content coding undone first) and what the browser said it fetched for;
// no one of these is trusted alone (Content-Type least: Debian's own
// mime.types calls .ts a translation file).
#pragma once

#include "http/exchange.h"

#include <cstdint>
#include <optional>
#include <string>

namespace media {

enum class MediaClass : std::uint8_t { HlsManifest, DashManifest, ProgressiveMedia, Segment, Other };

// What the first bytes say, when they say anything.
enum class Container : std::uint8_t { Unknown, Hls, Dash, Mp4, MpegTs, WebM, MpegAudio, Adts };

struct Classified {
    MediaClass kind = MediaClass::Other;
    Container container = Container::Unknown;
    std::optional<std::uint64_t> size; // Content-Length, or the total of Content-Range
    bool bodyDecoded = true; // false: its coding could not be undone, the head alone decided
    std::string body; // the body (or its prefix) with its coding undone
};

Container sniff(std::string_view body);
Classified classify(const http::Response &response);

} // namespace media
