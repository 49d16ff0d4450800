// The bytes of a frame, or of any piece of it, as every reader takes them:
// a view, never a copy.
#pragma once

#include <cstdint>
#include <span>

namespace decoding {

using ByteView = std::span<const std::uint8_t>;

} // namespace decoding
