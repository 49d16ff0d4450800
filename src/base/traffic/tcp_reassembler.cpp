#include "traffic/tcp_reassembler.h"

namespace traffic {

void TcpReassembler::start(std::uint32_t sequence)
{
    started_ = true;
    base_ = sequence;
    next_ = 0;
    early_.clear();
    held_ = 0;
}

void TcpReassembler::abandon()
{
    lost_ = true;
    early_.clear();
    held_ = 0;
}

bool TcpReassembler::add(std::uint32_t sequence, decoding::ByteView payload, const Deliver &deliver)
{
    if (!started_ || lost_ || payload.empty())
        return true;
    // Where the segment lies, relative to the next byte expected: within
    // 2 GiB either way, as TCP's own windows are.
    const auto expected = static_cast<std::uint32_t>(base_ + next_);
    const auto offset = static_cast<std::int32_t>(sequence - expected);
    if (offset < 0 && static_cast<std::uint64_t>(-static_cast<std::int64_t>(offset)) > next_)
        return true; // from before the start
    const std::uint64_t at = next_ + static_cast<std::int64_t>(offset);
    const std::uint64_t end = at + payload.size();
    if (end <= next_)
        return true; // sent again, already handed on
    if (at > next_) {
        auto &slot = early_[at];
        if (payload.size() > slot.size()) {
            if (held_ - slot.size() + payload.size() > heldLimit_)
                return false;
            held_ = held_ - slot.size() + payload.size();
            slot.assign(payload.begin(), payload.end());
        }
        return true;
    }
    deliver(payload.subspan(static_cast<std::size_t>(next_ - at)));
    next_ = end;
    // Early bytes that now follow on.
    while (!early_.empty() && early_.begin()->first <= next_) {
        auto first = early_.begin();
        const std::uint64_t segmentEnd = first->first + first->second.size();
        if (segmentEnd > next_) {
            deliver(decoding::ByteView(first->second).subspan(static_cast<std::size_t>(next_ - first->first)));
            next_ = segmentEnd;
        }
        held_ -= first->second.size();
        early_.erase(first);
    }
    return true;
}

} // namespace traffic
