#include "traffic/stream_prefix.h"

#include <algorithm>

namespace traffic {

bool StreamPrefix::add(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (givenUp_)
        return false;
    if (offset >= limit_ || bytes.empty())
        return true;
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), limit_ - static_cast<std::size_t>(offset)));
    const bool kept = pieces_.add(offset, bytes, [&](decoding::ByteView more) {
        const std::size_t size = prefix_.size() + more.size();
        if (prefix_.capacity() < size) // never past the limit, as growing alone might
            prefix_.reserve(std::min(limit_, std::max(size, 2 * prefix_.capacity())));
        prefix_.insert(prefix_.end(), more.begin(), more.end());
    });
    if (!kept) {
        givenUp_ = true;
        release();
    }
    return kept;
}

void StreamPrefix::release()
{
    pieces_.abandon();
    std::vector<std::uint8_t>().swap(prefix_);
}

} // namespace traffic
