/*
 * Reads HTTP/1.x heads as CR LF separated text: field lookups skip the start line, compare names
 * with case ignored and trim the value, while canonical names, media types and the request target
 * are derived from the same text. Every string_view returned points into the caller's text, so
 * that text must outlive it.
 */
#include "http/message_head.h"

#include "http/exchange.h"

#include <algorithm>
#include <cctype>

namespace http {

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // Different lengths fail before any letter is compared; the cast to unsigned char keeps
    // tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmedBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> nextFieldValue(std::string_view head, std::string_view name, std::size_t &at)
{
    if (at >= head.size())
        return std::nullopt;
    // The first call skips the start line by jumping to its CR LF; later calls find in `at` the CR
    // LF that ended the last match. For "GET / HTTP/1.1\r\nA: 1\r\nA: 2\r\n", name "A" gives "1"
    // with at 20, then "2" with at 26, then none.
    std::size_t lineEnd = at == 0 ? head.find("\r\n") : at;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? head.npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        // The name must be the whole text before the first colon; a line without a colon, such as
        // the empty line ending a head, is passed over.
        if (colon != std::string_view::npos && equalIgnoringCase(line.substr(0, colon), name)) {
            at = lineEnd == std::string_view::npos ? head.size() : lineEnd;
            return trimmedBlanks(line.substr(colon + 1));
        }
    }
    // At the end, so any further call returns none at once.
    at = head.size();
    return std::nullopt;
}

std::optional<std::string_view> fieldValue(std::string_view head, std::string_view name)
{
    std::size_t at = 0;
    return nextFieldValue(head, name, at);
}

std::string canonicalName(std::string_view name)
{
    std::string out(name);
    bool wordStart = true;
    // The first letter and each letter after a hyphen become upper case, the rest lower:
    // "x-FORWARDED-for" -> "X-Forwarded-For".
    for (char &c : out) {
        c = static_cast<char>(wordStart ? std::toupper(static_cast<unsigned char>(c))
                                        : std::tolower(static_cast<unsigned char>(c)));
        wordStart = c == '-';
    }
    return out;
}

std::string mediaType(std::string_view contentType)
{
    contentType = trimmedBlanks(contentType.substr(0, contentType.find(';')));
    std::string out(contentType);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view requestTarget(std::string_view requestText)
{
    const std::size_t start = requestText.find(' ');
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = requestText.find(' ', start + 1);
    const std::size_t lineEnd = requestText.find("\r\n");
    // No second space, or one past the first line's CR LF, means no target, and the empty view is
    // returned.
    if (end == std::string_view::npos || end > lineEnd)
        return {};
    return requestText.substr(start + 1, end - start - 1);
}

bool mayBeManifest(std::string_view requestText, std::string_view contentType)
{
    const std::string_view target = requestTarget(requestText);
    const std::string_view path = target.substr(0, target.find('?'));
    const auto endsWith = [&](std::string_view suffix) {
        return path.size() >= suffix.size() && equalIgnoringCase(path.substr(path.size() - suffix.size()), suffix);
    };
    // The type is searched as written, case kept, while the path's suffix is compared with case
    // ignored and without the query: "/live/INDEX.M3U8?t=1" counts.
    return contentType.find("mpegurl") != std::string_view::npos
           || contentType.find("dash+xml") != std::string_view::npos || endsWith(".m3u8") || endsWith(".mpd");
}

} // namespace http
