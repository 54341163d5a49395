#pragma once
// Colours stored in cue files and settings are Windows colour values (0x00BBGGRR); the display
// works in 0xRRGGBB.
#include <cstdint>

namespace nv {

inline std::uint32_t TColorToRgb(std::int32_t tcolor) {
    const auto c = static_cast<std::uint32_t>(tcolor);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

inline std::int32_t RgbToTColor(std::uint32_t rgb) {
    return static_cast<std::int32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

}  // namespace nv
