#include "capture/ring_reader.h"

#include <cstring>

namespace pktwell {

bool RingReader::written(std::uint64_t position)
{
    // Backwards, or more than the ring holds beyond what was read: not the
    // helper's count.
    if (position < written_ || position - read_ > size_) {
        malformed("a written position of " + std::to_string(position));
        return false;
    }
    written_ = position;
    return true;
}

RingReader::Next RingReader::malformed(std::string why)
{
    problem_ = std::move(why);
    return Next::Malformed;
}

RingReader::Next RingReader::next(Record &record)
{
    if (!problem_.empty())
        return Next::Malformed;
    // The record handed on last is done with. The count lies on a line the
    // helper's processor reads: it is stored a sixteenth of the ring at a
    // time, and whenever everything written has been read.
    if (read_ - released_ >= size_ / 16 || read_ == written_) {
        header_->consumed.store(read_, std::memory_order_release);
        released_ = read_;
    }
    while (true) {
        if (read_ == written_)
            return Next::NeedMore;
        const std::size_t at = read_ % size_;
        // The end of the ring is skipped only where the helper has written
        // past it: a count that stops in the skipped stretch is no count.
        const bool tooLittleRoom = size_ - at < ring::kRecordHeader;
        if (tooLittleRoom || written_ - read_ < ring::kRecordHeader) {
            if (!tooLittleRoom || written_ - read_ < size_ - at)
                return malformed(tooLittleRoom ? "a count inside the end of the ring" : "a record header cut short");
            read_ += size_ - at;
            continue;
        }
        std::uint32_t head[4];
        std::memcpy(head, data_ + at, sizeof head);
        if (head[2] == ring::kWrap) {
            if (written_ - read_ < size_ - at)
                return malformed("a count inside the end of the ring");
            read_ += size_ - at;
            continue;
        }
        const std::uint64_t whole = ring::kRecordHeader + std::uint64_t{head[2]};
        if (head[2] > largest_ || at + whole > size_ || whole > written_ - read_)
            return malformed("a record of " + std::to_string(head[2]) + " bytes");
        record.seconds = head[0];
        record.microseconds = head[1];
        record.length = head[3];
        record.bytes = {data_ + at + ring::kRecordHeader, head[2]};
        read_ += whole;
        return Next::Record;
    }
}

} // namespace pktwell
