// One byte stream put back in order from pieces at 64-bit offsets: TCP
// segments, QUIC CRYPTO frames, and any other stream cut into ranges. Bytes
// that follow what came before are handed on at once, without a copy;
// early ones wait, within their owner's bounds on bytes and pieces. Bytes
// that come again are handed on once: the first that arrived win, and
// those that differ from what waits are counted, as a peer that sends two
// versions of the same bytes is either broken or hiding something.
#pragma once

#include "decoding/byte_view.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace traffic {

// What the reassemblers of one owner share: counted across all of them.
struct ReassemblyTally {
    std::uint64_t differingOverlaps = 0; // pieces whose bytes differ from those waiting at the same offsets
};

class Reassembler {
public:
    using Deliver = std::function<void(decoding::ByteView)>;
    struct Limits {
        std::size_t heldBytes; // early bytes waiting
        std::size_t pieces; // separate waiting ranges: each costs a node and a search
    };

    explicit Reassembler(Limits limits, ReassemblyTally *tally = nullptr) : limits_(limits), tally_(tally) {}

    // False when keeping early bytes would pass a bound: the stream cannot
    // go on (its owner gives it up). Bytes past the bytes bound are not kept.
    bool add(std::uint64_t offset, decoding::ByteView bytes, const Deliver &deliver);

    // Nothing held, nothing handed on yet, from offset 0.
    void restart();
    // A piece is lost for good: later bytes are not looked at.
    void abandon();
    bool lost() const { return lost_; }

    std::uint64_t position() const { return next_; } // offset of the next byte to hand on
    std::size_t heldBytes() const { return held_; }
    std::size_t pieces() const { return early_.size(); }

private:
    void keep(std::uint64_t at, decoding::ByteView bytes);

    Limits limits_;
    ReassemblyTally *tally_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> early_; // by offset; none overlaps another
    std::uint64_t next_ = 0;
    std::size_t held_ = 0;
    bool lost_ = false;
};

} // namespace traffic
