// One direction of a TCP connection put back in order: sequence numbers,
// which wrap around, turned into the reassembler's 64-bit offsets from the
// direction's first byte.
#pragma once

#include "traffic/reassembler.h"

#include <cstdint>

namespace traffic {

class TcpReassembler {
public:
    using Deliver = Reassembler::Deliver;

    // Early segments past the first gap: each is a piece unless it
    // continues the one before, so only a reordered or lossy window makes
    // many.
    static constexpr std::size_t kMostPieces = 1024;

    explicit TcpReassembler(std::size_t heldLimit, ReassemblyTally *tally = nullptr)
        : bytes_({.heldBytes = heldLimit, .pieces = kMostPieces}, tally)
    {
    }

    // The sequence number of the direction's first byte.
    void start(std::uint32_t sequence);
    bool started() const { return started_; }

    // False when early bytes would pass a bound: a segment is lost for
    // good, and the direction cannot go on.
    bool add(std::uint32_t sequence, decoding::ByteView payload, const Deliver &deliver);

    // A segment is lost for good: later bytes are not looked at.
    void abandon() { bytes_.abandon(); }
    bool lost() const { return bytes_.lost(); }

    std::size_t heldBytes() const { return bytes_.heldBytes(); }
    std::uint64_t position() const { return bytes_.position(); }

private:
    Reassembler bytes_;
    bool started_ = false;
    std::uint32_t base_ = 0; // sequence number of offset 0
};

} // namespace traffic
