#include "traffic/reassembler.h"

#include <algorithm>

namespace traffic {

void Reassembler::restart()
{
    early_.clear();
    next_ = 0;
    held_ = 0;
    lost_ = false;
}

void Reassembler::abandon()
{
    lost_ = true;
    early_.clear();
    held_ = 0;
}

bool Reassembler::add(std::uint64_t offset, decoding::ByteView bytes, const Deliver &deliver)
{
    if (lost_ || bytes.empty())
        return true;
    const std::uint64_t end = offset + bytes.size();
    if (end <= next_)
        return true; // sent again, already handed on
    if (offset < next_) {
        bytes = bytes.subspan(static_cast<std::size_t>(next_ - offset));
        offset = next_;
    }
    // The first waiting piece that may overlap: the last one starting at or
    // before the offset when it reaches past it, else the next one.
    auto piece = early_.upper_bound(offset);
    if (piece != early_.begin()) {
        const auto before = std::prev(piece);
        if (before->first + before->second.size() > offset)
            piece = before;
    }
    const auto overlapOf = [&](auto it) {
        const std::uint64_t from = std::max(offset, it->first);
        const std::uint64_t to = std::min(end, it->first + it->second.size());
        return to > from ? to - from : 0;
    };
    if (offset > next_) {
        // Early: only the bytes no waiting piece holds are kept, and only
        // within the bound.
        std::uint64_t fresh = bytes.size();
        for (auto it = piece; it != early_.end() && it->first < end; ++it)
            fresh -= overlapOf(it);
        if (held_ + fresh > limits_.heldBytes)
            return false;
    }

    std::uint64_t at = offset;
    while (at < end) {
        const std::uint64_t gapEnd = piece == early_.end() ? end : std::min(end, piece->first);
        if (at < gapEnd) {
            // Bytes no piece holds: handed on when they follow, else kept.
            const decoding::ByteView fresh =
                bytes.subspan(static_cast<std::size_t>(at - offset), static_cast<std::size_t>(gapEnd - at));
            if (at == next_) {
                deliver(fresh);
                next_ = gapEnd;
            } else {
                keep(at, fresh);
            }
            at = gapEnd;
            continue;
        }
        // Bytes a waiting piece already holds: its bytes stand.
        const std::uint64_t pieceEnd = piece->first + piece->second.size();
        const std::uint64_t overlapEnd = std::min(end, pieceEnd);
        const auto held = piece->second.begin() + static_cast<std::ptrdiff_t>(at - piece->first);
        if (tally_
            && !std::equal(held, held + static_cast<std::ptrdiff_t>(overlapEnd - at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at - offset)))
            ++tally_->differingOverlaps;
        at = overlapEnd;
        if (piece->first == next_) {
            deliver(piece->second);
            next_ = pieceEnd;
            held_ -= piece->second.size();
            piece = early_.erase(piece);
        } else {
            ++piece;
        }
    }
    // Waiting pieces the new bytes have reached.
    while (!early_.empty() && early_.begin()->first == next_) {
        const auto first = early_.begin();
        deliver(first->second);
        next_ += first->second.size();
        held_ -= first->second.size();
        early_.erase(first);
    }
    return early_.size() <= limits_.pieces;
}

// Joined to the piece it continues, if any: bytes that arrive in order after
// a gap make one piece, not one per segment.
void Reassembler::keep(std::uint64_t at, decoding::ByteView bytes)
{
    held_ += bytes.size();
    auto next = early_.lower_bound(at);
    if (next != early_.begin()) {
        const auto before = std::prev(next);
        if (before->first + before->second.size() == at) {
            before->second.insert(before->second.end(), bytes.begin(), bytes.end());
            return;
        }
    }
    early_.emplace_hint(next, at, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace traffic
