// The first bytes of a byte stream, put together from pieces that may come
// out of order, twice, or overlapping: TCP segments by sequence number, QUIC
// CRYPTO frames by offset. Bounded: bytes past the limit are not kept, and a
// stream cut into too many separate pieces is given up.
#pragma once

#include "traffic/reassembler.h"

#include <cstdint>
#include <span>
#include <vector>

namespace traffic {

class StreamPrefix {
public:
    explicit StreamPrefix(std::size_t limit, ReassemblyTally *tally = nullptr)
        : limit_(limit), pieces_({.heldBytes = limit, .pieces = kMostPieces}, tally)
    {
    }

    // Places the bytes at their offset from the stream's start. False once
    // the stream is given up: its gaps split it into too many pieces.
    bool add(std::uint64_t offset, std::span<const std::uint8_t> bytes);

    // The bytes from the start up to the first gap.
    std::span<const std::uint8_t> contiguous() const { return prefix_; }
    // No byte past the limit can ever arrive: what is contiguous is all
    // there will be.
    bool full() const { return prefix_.size() >= limit_; }

    // Memory the pieces hold.
    std::size_t heldBytes() const { return prefix_.capacity() + pieces_.heldBytes(); }
    void release();

    static constexpr std::size_t kMostPieces = 32;

private:
    std::size_t limit_;
    Reassembler pieces_; // those past the first gap
    std::vector<std::uint8_t> prefix_;
    bool givenUp_ = false;
};

} // namespace traffic
