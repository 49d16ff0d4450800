// The library's side of the frame ring (see frame_ring.h): records read in
// place up to where the helper says it has written, each released when the
// next is asked for. Nothing in the ring is trusted: a record that does
// not fit where it lies, or runs past what was written, is malformed.
#pragma once

#include "capture/frame_ring.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pktwell {

class RingReader {
public:
    struct Record {
        std::uint32_t seconds = 0, microseconds = 0, length = 0;
        std::span<const std::uint8_t> bytes; // valid until the next call
    };
    enum class Next { Record, NeedMore, Malformed };

    // A mapping of kHeaderBytes + size bytes; largest: the longest record.
    RingReader(std::uint8_t *mapping, std::size_t size, std::uint32_t largest)
        : header_(reinterpret_cast<ring::Header *>(mapping)), data_(mapping + ring::kHeaderBytes), size_(size),
          largest_(largest)
    {
    }

    // The helper has written everything before this position.
    bool written(std::uint64_t position);
    Next next(Record &record);
    const std::string &problem() const { return problem_; }

private:
    Next malformed(std::string why);

    ring::Header *header_;
    std::uint8_t *data_;
    std::size_t size_;
    std::uint32_t largest_;
    std::uint64_t read_ = 0, written_ = 0;
    std::uint64_t released_ = 0; // the count last given to the helper
    std::string problem_;
};

} // namespace pktwell
