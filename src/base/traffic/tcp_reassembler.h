// One direction of a TCP connection put back in order: bytes are handed on
// as soon as they follow what came before; bytes that arrive early wait,
// within a bound; repeated and overlapping bytes are handed on once.
// Sequence numbers wrap around: positions are counted in 64 bits from the
// first byte.
#pragma once

#include "decoding/byte_view.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace traffic {

class TcpReassembler {
public:
    using Deliver = std::function<void(decoding::ByteView)>;

    explicit TcpReassembler(std::size_t heldLimit) : heldLimit_(heldLimit) {}

    // The sequence number of the direction's first byte.
    void start(std::uint32_t sequence);
    bool started() const { return started_; }

    // False when early bytes would pass the bound: a segment is lost for
    // good, and the direction cannot go on.
    bool add(std::uint32_t sequence, decoding::ByteView payload, const Deliver &deliver);

    // A segment is lost for good: later bytes are not looked at.
    void abandon();
    bool lost() const { return lost_; }

    std::size_t heldBytes() const { return held_; }
    std::uint64_t position() const { return next_; }

private:
    std::size_t heldLimit_;
    bool started_ = false;
    bool lost_ = false;
    std::uint32_t base_ = 0; // sequence number of position 0
    std::uint64_t next_ = 0; // position of the next byte to hand on
    std::map<std::uint64_t, std::vector<std::uint8_t>> early_; // by position
    std::size_t held_ = 0;
};

} // namespace traffic
