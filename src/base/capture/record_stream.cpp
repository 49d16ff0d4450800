/*
 * Buffers a pcap byte stream and cuts it into records. Bytes arrive through feed(), or through
 * room() followed by commit(), and are appended after end_. next() parses from start_: first the
 * 24-byte file header, once, then each 16-byte record header with its captured bytes. Handed-on
 * bytes stay in the buffer until more room is needed, when dropHandedOn() slides the unread tail
 * to the front. A malformed stream stays malformed, since next() checks problem_ first.
 */
#include "capture/record_stream.h"

#include <algorithm>
#include <cstring>

namespace pktwell {

namespace {

constexpr std::size_t kFileHeader = 24, kRecordHeader = 16;

// memcpy reads the field without needing alignment; swapped reverses the bytes of a stream written
// in the other byte order.
std::uint32_t word(const std::uint8_t *at, bool swapped)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return swapped ? __builtin_bswap32(value) : value;
}

} // namespace

void RecordStream::dropHandedOn()
{
    if (start_ == 0)
        return;
    // memmove, because source and destination overlap whenever the unread tail is longer than what
    // was handed on.
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
}

void RecordStream::feed(std::span<const std::uint8_t> bytes)
{
    const std::span<std::uint8_t> into = room(bytes.size());
    std::memcpy(into.data(), bytes.data(), bytes.size());
    commit(bytes.size());
}

std::span<std::uint8_t> RecordStream::room(std::size_t size)
{
    // Compacting may free enough room without growing: with a 100-byte buffer, start_ 60, end_ 90
    // and size 30, the move leaves end_ at 30 and 70 bytes free, so there is no resize.
    if (buffer_.size() - end_ < size) {
        dropHandedOn();
        if (buffer_.size() - end_ < size)
            buffer_.resize(end_ + size);
    }
    return {buffer_.data() + end_, buffer_.size() - end_};
}

void RecordStream::commit(std::size_t size)
{
    // Clamped, so a size larger than the room given cannot move end_ past the buffer.
    end_ += std::min(size, buffer_.size() - end_);
}

RecordStream::Next RecordStream::malformed(std::string why)
{
    problem_ = std::move(why);
    return Next::Malformed;
}

RecordStream::Next RecordStream::next(Record &record)
{
    if (!problem_.empty())
        return Next::Malformed;
    const std::uint8_t *at = buffer_.data() + start_;
    std::size_t have = end_ - start_;
    if (!headerRead_) {
        if (have < kFileHeader)
            return Next::NeedMore;
        const std::uint32_t magic = word(at, false);
        // The magic is read unswapped; a byte-reversed form of either magic means every later
        // field must be swapped.
        swapped_ = magic == 0xd4c3b2a1 || magic == 0x4d3cb2a1;
        const std::uint32_t native = swapped_ ? __builtin_bswap32(magic) : magic;
        if (native != 0xa1b2c3d4 && native != 0xa1b23c4d)
            return malformed("not a pcap stream");
        nanoseconds_ = native == 0xa1b23c4d;
        snapLength_ = word(at + 16, swapped_);
        linkType_ = word(at + 20, swapped_) & 0x0FFFFFFF;
        if (snapLength_ == 0)
            return malformed("a snap length of 0");
        headerRead_ = true;
        start_ += kFileHeader;
        at += kFileHeader;
        have -= kFileHeader;
    }
    if (have < kRecordHeader)
        return Next::NeedMore;
    const std::uint32_t captured = word(at + 8, swapped_);
    // The limit is the larger of the snap length and 65535, capped at kLargestRecord. A snap
    // length of 100 allows 65535 bytes; a snap length of 1000000 allows 262144.
    if (captured > std::min(std::max(snapLength_, std::uint32_t{65535}), kLargestRecord))
        return malformed("a record of " + std::to_string(captured) + " bytes");
    if (have < kRecordHeader + captured)
        return Next::NeedMore;
    record.seconds = word(at, swapped_);
    const std::uint32_t fraction = word(at + 4, swapped_);
    // Nanosecond fractions are cut down to microseconds: 123456789 becomes 123456.
    record.microseconds = static_cast<std::int32_t>(nanoseconds_ ? fraction / 1000 : fraction);
    record.length = word(at + 12, swapped_);
    record.bytes = {at + kRecordHeader, captured};
    // Only start_ moves, so record.bytes still points into bytes that are kept.
    start_ += kRecordHeader + captured;
    return Next::Record;
}

} // namespace pktwell
