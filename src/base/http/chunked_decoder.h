// The chunked transfer coding (RFC 9112, section 7.1) undone: sizes in
// hexadecimal, every chunk followed by a line end, a last chunk of size 0
// and an optional trailer section. Bytes may arrive in any pieces. One
// decoder for the passive reader, which follows what any sender writes,
// and the download client, which takes only well-formed replies: the bounds
// and the strictness are the caller's, so that neither changes the other.
#pragma once

#include "decoding/byte_view.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace http {

class ChunkedDecoder {
public:
    struct Rules {
        std::size_t longestLine = 4096 + 2; // a size line with its extensions, or a trailer line, with its end
        std::size_t largestTrailer = 65536; // the whole trailer section
        std::uint64_t largestChunk = std::uint64_t{1} << 53;
        // Lenient: a lone LF ends a line, a size line is read up to ";" or
        // its end with spaces trimmed, and any number fitting 64 bits goes.
        // Strict: CR LF only, and the size is digits followed by CR, ";",
        // a space or a tab.
        bool lenient = false;
    };
    // The own client: well-formed framing only, a few kilobytes of it held.
    static const Rules kStrict;
    // The passive reader: what senders write, lines of 1 KiB.
    static const Rules kLenient;

    enum class Result : std::uint8_t { NeedMore, Done, Malformed };
    using Body = std::function<void(decoding::ByteView)>;

    explicit ChunkedDecoder(Rules rules = kStrict) : rules_(rules) {}

    // Decodes what it can of `in`, handing body bytes to `body` as they
    // come; `used` is how much of `in` it took (after Done, what follows is
    // the next message's). Malformed: problem() says what.
    Result feed(decoding::ByteView in, std::size_t &used, const Body &body);
    const std::string &problem() const { return problem_; }
    bool done() const { return state_ == State::Done; }

private:
    enum class State : std::uint8_t {
        SizeLine, // hexadecimal size [; extensions] and a line end
        Data, // the chunk's bytes
        DataEnd, // the line end after them
        Trailer, // field lines up to an empty line
        Done,
        Malformed,
    };
    Result fail(const char *problem);
    // Takes bytes up to a LF into line_; true when the line is whole.
    bool takeLine(decoding::ByteView in, std::size_t &at);
    bool lineEnded() const;
    bool emptyLine() const;
    bool parseSize(std::uint64_t &size) const;

    Rules rules_;
    State state_ = State::SizeLine;
    std::string line_;
    std::uint64_t chunkLeft_ = 0;
    std::size_t trailerBytes_ = 0;
    std::string problem_;
};

inline constexpr ChunkedDecoder::Rules ChunkedDecoder::kStrict{};
inline constexpr ChunkedDecoder::Rules ChunkedDecoder::kLenient{
    .longestLine = 1024,
    .largestTrailer = std::numeric_limits<std::size_t>::max(),
    .largestChunk = std::numeric_limits<std::uint64_t>::max(),
    .lenient = true};

} // namespace http
