// The parts of an HTTP/1.x head that say what follows it: the status line
// of a reply and how the body ends. One reading for the passive reader and
// the program's own client; each gives the rules its use needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

// "HTTP/1.1 404 Not Found": three digits after the version, then a space
// or the line's end.
struct StatusLine {
    int code = 0;
    std::string_view reason; // as the server wrote it; may be empty
};
std::optional<StatusLine> statusLineOf(std::string_view head);

// Every item of every field of this name (any case), in order: "3, 3" and
// two fields of 3 are the same list.
std::vector<std::string_view> fieldItems(std::string_view head, std::string_view name);

// How a body ends (RFC 9112, section 6.3).
struct BodyFraming {
    enum class Kind : std::uint8_t { Length, Chunked, UntilClose, Invalid };
    enum class Problem : std::uint8_t { None, TransferCoding, Length };
    Kind kind = Kind::UntilClose;
    std::uint64_t length = 0; // Kind::Length
    Problem problem = Problem::None; // Kind::Invalid
    std::string values; // Kind::Invalid: the field's values, joined by ", "
};

enum class FramingRules : std::uint8_t {
    // What a watcher of others' traffic takes: "chunked" anywhere in the
    // first Transfer-Encoding, else the first Content-Length as any decimal.
    Lenient,
    // What a client that writes the body to a file takes: only "chunked"
    // as the one coding, and Content-Length values that are plain decimals
    // up to 2^53 and all the same. Anything else is invalid, never
    // "until close", or a cut reply would pass as whole.
    Strict,
};

BodyFraming bodyFramingOf(std::string_view head, FramingRules rules);

// The largest length the strict rules take: every size up to 2^53 is exact
// in a double, and no real file comes near it.
inline constexpr std::uint64_t kLargestStrictLength = std::uint64_t{1} << 53;

} // namespace http
