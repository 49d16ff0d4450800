#include "http/chunked_decoder.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace http {

ChunkedDecoder::Result ChunkedDecoder::fail(const char *problem)
{
    state_ = State::Malformed;
    problem_ = problem;
    return Result::Malformed;
}

bool ChunkedDecoder::takeLine(decoding::ByteView in, std::size_t &at)
{
    const auto from = in.begin() + static_cast<std::ptrdiff_t>(at);
    const auto lf = std::find(from, in.end(), '\n');
    const auto end = lf == in.end() ? lf : lf + 1;
    line_.append(from, end);
    at = static_cast<std::size_t>(end - in.begin());
    return lf != in.end();
}

bool ChunkedDecoder::lineEnded() const
{
    return line_.ends_with("\r\n") || (rules_.lenient && line_.ends_with('\n'));
}

bool ChunkedDecoder::emptyLine() const
{
    return line_ == "\r\n" || (rules_.lenient && line_ == "\n");
}

bool ChunkedDecoder::parseSize(std::uint64_t &size) const
{
    if (rules_.lenient) {
        std::string_view digits(line_);
        digits = digits.substr(0, digits.find_first_of(";\r\n"));
        while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
            digits.remove_suffix(1);
        const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
        return !digits.empty() && error == std::errc() && at == digits.data() + digits.size()
               && size <= rules_.largestChunk;
    }
    // 1*HEXDIG, then optional white space and ";" extensions.
    std::size_t digits = 0;
    size = 0;
    while (digits < line_.size() && std::isxdigit(static_cast<unsigned char>(line_[digits]))) {
        if (digits == 14) // 16^14 is past any bound already
            return false;
        const char c = line_[digits];
        size = size * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        ++digits;
    }
    const char next = line_[digits];
    return digits > 0 && size <= rules_.largestChunk && (next == '\r' || next == ';' || next == ' ' || next == '\t');
}

ChunkedDecoder::Result ChunkedDecoder::feed(decoding::ByteView in, std::size_t &used, const Body &body)
{
    std::size_t &at = used;
    at = 0;
    for (;;) {
        switch (state_) {
        case State::Done:
            return Result::Done;
        case State::Malformed:
            return Result::Malformed;
        default:
            break;
        }
        if (at >= in.size())
            return Result::NeedMore;
        switch (state_) {
        case State::SizeLine: {
            const bool whole = takeLine(in, at);
            if (line_.size() > rules_.longestLine)
                return fail("line too long");
            if (!whole)
                return Result::NeedMore;
            if (!lineEnded())
                return fail("no line end after a chunk size");
            std::uint64_t size = 0;
            if (!parseSize(size))
                return fail("chunk size");
            line_.clear();
            chunkLeft_ = size;
            state_ = size == 0 ? State::Trailer : State::Data;
            break;
        }
        case State::Data: {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, in.size() - at));
            body(in.subspan(at, n));
            at += n;
            chunkLeft_ -= n;
            if (chunkLeft_ == 0)
                state_ = State::DataEnd;
            break;
        }
        case State::DataEnd: {
            if (rules_.lenient) {
                const bool whole = takeLine(in, at);
                if (line_.size() > rules_.longestLine)
                    return fail("line too long");
                if (!whole)
                    return Result::NeedMore;
            } else {
                line_ += static_cast<char>(in[at++]);
                if (line_.size() < 2)
                    break;
            }
            if (!emptyLine())
                return fail("no line end after a chunk");
            line_.clear();
            state_ = State::SizeLine;
            break;
        }
        case State::Trailer: {
            const std::size_t before = line_.size();
            const bool whole = takeLine(in, at);
            trailerBytes_ += line_.size() - before;
            if (line_.size() > rules_.longestLine || trailerBytes_ > rules_.largestTrailer)
                return fail("trailer too large");
            if (!whole)
                return Result::NeedMore;
            if (!lineEnded())
                return fail("no line end in the trailer");
            const bool last = emptyLine();
            line_.clear();
            if (last)
                state_ = State::Done;
            break;
        }
        case State::Done:
        case State::Malformed:
            break;
        }
    }
}

} // namespace http
