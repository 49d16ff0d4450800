#include "traffic/stream_prefix.h"

#include <algorithm>
#include <cstring>

namespace traffic {

bool StreamPrefix::add(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (givenUp_)
        return false;
    if (offset >= limit_ || bytes.empty())
        return true;
    const std::size_t begin = static_cast<std::size_t>(offset);
    const std::size_t end = std::min<std::size_t>(limit_, begin + std::min<std::size_t>(bytes.size(), limit_));
    if (bytes_.size() < end) {
        if (bytes_.capacity() < end) // never past the limit, as resize alone might
            bytes_.reserve(std::min(limit_, std::max(end, 2 * bytes_.capacity())));
        bytes_.resize(end);
    }
    std::memcpy(bytes_.data() + begin, bytes.data(), end - begin);

    // Merge [begin, end) into the filled ranges.
    auto first = std::lower_bound(filled_.begin(), filled_.end(), begin,
                                  [](const auto &range, std::size_t at) { return range.second < at; });
    std::size_t mergedBegin = begin, mergedEnd = end;
    auto last = first;
    while (last != filled_.end() && last->first <= end) {
        mergedBegin = std::min(mergedBegin, last->first);
        mergedEnd = std::max(mergedEnd, last->second);
        ++last;
    }
    first = filled_.erase(first, last);
    filled_.insert(first, {mergedBegin, mergedEnd});
    if (filled_.size() > kMostPieces) {
        givenUp_ = true;
        release();
        return false;
    }
    return true;
}

std::span<const std::uint8_t> StreamPrefix::contiguous() const
{
    if (filled_.empty() || filled_.front().first != 0)
        return {};
    return {bytes_.data(), filled_.front().second};
}

void StreamPrefix::release()
{
    std::vector<std::uint8_t>().swap(bytes_);
    filled_.clear();
    filled_.shrink_to_fit();
}

} // namespace traffic
