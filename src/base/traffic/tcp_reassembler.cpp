#include "traffic/tcp_reassembler.h"

namespace traffic {

void TcpReassembler::start(std::uint32_t sequence)
{
    started_ = true;
    base_ = sequence;
    bytes_.restart();
}

bool TcpReassembler::add(std::uint32_t sequence, decoding::ByteView payload, const Deliver &deliver)
{
    if (!started_ || payload.empty())
        return true;
    // Where the segment lies, relative to the next byte expected: within
    // 2 GiB either way, as TCP's own windows are.
    const std::uint64_t next = bytes_.position();
    const auto offset = static_cast<std::int32_t>(sequence - static_cast<std::uint32_t>(base_ + next));
    if (offset < 0 && static_cast<std::uint64_t>(-static_cast<std::int64_t>(offset)) > next)
        return true; // from before the start
    return bytes_.add(next + static_cast<std::int64_t>(offset), payload, deliver);
}

} // namespace traffic
