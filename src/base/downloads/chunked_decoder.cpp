/*
 * Undoes chunked transfer coding as a state machine. feed takes any slice of the input, and
 * partial lines in line_ and the unread chunk length in chunkLeft_ carry over between calls. Each
 * loop pass handles one state. feed returns NeedMore once the slice is used up. Done and Malformed
 * stick for all later calls, and input after Done is left unread.
 */
#include "downloads/chunked_decoder.h"

#include "downloads/http_reply.h"

#include <cctype>

namespace downloads {

namespace {

int hexValue(char c)
{
    // Called only on hex digits; OR with 0x20 lowers a letter, so 'B' and 'b' both give 11.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace

ChunkedDecoder::Result ChunkedDecoder::fail(const QString &problem)
{
    state_ = State::Malformed;
    problem_ = problem;
    return Result::Malformed;
}

bool ChunkedDecoder::takeLine(QByteArrayView in, qsizetype &at, qsizetype longest)
{
    const qsizetype lf = in.indexOf('\n', at);
    // Without a line feed, the rest of the slice is taken and the line waits for the next call.
    const qsizetype end = lf < 0 ? in.size() : lf + 1;
    line_.append(in.sliced(at, end - at));
    at = end;
    // The caller tells an overlong line from an unfinished one by the size of line_.
    if (line_.size() > longest)
        return false;
    return lf >= 0;
}

ChunkedDecoder::Result ChunkedDecoder::feed(QByteArrayView in, QByteArray &body)
{
    qsizetype at = 0;
    for (;;) {
        if (state_ == State::Done)
            return Result::Done;
        if (state_ == State::Malformed)
            return Result::Malformed;
        if (at >= in.size())
            return Result::NeedMore;
        switch (state_) {
        case State::SizeLine: {
            const bool whole = takeLine(in, at, kLongestLine + 2);
            if (line_.size() > kLongestLine + 2)
                return fail("line too long");
            if (!whole)
                return Result::NeedMore;
            if (!line_.endsWith("\r\n"))
                return fail("no line end after a chunk size");
            // 1*HEXDIG, then optional white space and ";" extensions.
            qsizetype digits = 0;
            qint64 size = 0;
            while (digits < line_.size() && std::isxdigit(static_cast<unsigned char>(line_[digits]))) {
                // At most 14 digits are read, so size cannot overflow.
                if (digits == 14) // 16^14 is past kLargestLength already
                    return fail("chunk size");
                size = size * 16 + hexValue(line_[digits]);
                ++digits;
            }
            // Always in range: the line ends in CR LF, and CR is no hex digit. "1a;ext\r\n" gives
            // size 26 and next ';'.
            const char next = line_[digits];
            if (digits == 0 || size > kLargestLength || (next != '\r' && next != ';' && next != ' ' && next != '\t'))
                return fail("chunk size");
            line_.clear();
            chunkLeft_ = size;
            // A chunk of size 0 is the last one, and the trailer follows it.
            state_ = size == 0 ? State::Trailer : State::Data;
            break;
        }
        case State::Data: {
            const qsizetype n = std::min<qint64>(chunkLeft_, in.size() - at);
            body.append(in.sliced(at, n));
            at += n;
            chunkLeft_ -= n;
            if (chunkLeft_ == 0)
                state_ = State::DataEnd;
            break;
        }
        case State::DataEnd: {
            // Taken one byte at a time, so the CR and the LF may arrive in different slices.
            line_.append(in[at++]);
            if (line_.size() < 2)
                break;
            if (line_ != "\r\n")
                return fail("no line end after a chunk");
            line_.clear();
            state_ = State::SizeLine;
            break;
        }
        case State::Trailer: {
            const qsizetype before = line_.size();
            const bool whole = takeLine(in, at, kLongestLine + 2);
            // Only the bytes this call appended are added to the trailer total.
            trailerBytes_ += line_.size() - before;
            if (line_.size() > kLongestLine + 2 || trailerBytes_ > kLargestTrailer)
                return fail("trailer too large");
            if (!whole)
                return Result::NeedMore;
            if (!line_.endsWith("\r\n"))
                return fail("no line end in the trailer");
            const bool last = line_ == "\r\n";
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

} // namespace downloads
