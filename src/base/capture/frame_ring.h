// The memory the capture helper writes frames into and the library reads
// them from in place: one copy of each frame instead of three through a
// pipe (into the pipe, out of it, into the reader's buffer). The library
// makes it (a sealed memfd that cannot shrink) and hands it to the helper
// as a descriptor; the helper's standard output then says how far it has
// written, the library's store of `consumed` how far it has read.
//
// Layout: one page of header, then the ring. Positions are byte counts
// since the start, never wrapping; a position's place in the ring is
// position % size. Each record is the pcap record's 16-byte header (host
// order) and the captured bytes, whole within the ring: one that would
// cross the end is put at its start, after a header whose captured length
// is kWrap (or, with under 16 bytes left, after nothing).
//
// Header-only and without Qt: the helper includes it too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pktwell::ring {

struct Header {
    // Written by the reader only: everything before it may be overwritten.
    std::atomic<std::uint64_t> consumed;
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

constexpr std::size_t kHeaderBytes = 4096;
constexpr std::size_t kRecordHeader = 16;
constexpr std::uint32_t kWrap = 0xFFFFFFFF;
constexpr std::size_t kSmallest = 1 << 20, kLargest = 1 << 28;
// What the library makes: a few blocks of the kernel's own ring.
constexpr std::size_t kDefault = 8 << 20;

// Where the record that starts at `position` lies, once the end of the
// ring is skipped; `needed` is its size. Returns the position it starts at.
inline std::uint64_t placeFor(std::uint64_t position, std::size_t needed, std::size_t size)
{
    const std::size_t at = position % size;
    return at + needed <= size ? position : position + (size - at);
}

} // namespace pktwell::ring
