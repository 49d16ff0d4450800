// Colours as the design gives them: 32-bit values in the 0x00BBGGRR form.
#pragma once

#include <QColor>

#include <cstdint>

namespace controls {

inline constexpr std::uint32_t kPureRed = 0x0000FF;

inline QColor colourOf(std::uint32_t bgr)
{
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

} // namespace controls
