#pragma once
// Colours the show paints into a row's colour strip to tell the operator what a cue is doing,
// as 0xRRGGBB.
#include <cstdint>

#include "support/Colors.h"

namespace nv::ShowColour {
inline constexpr std::uint32_t Running = 0x00FF00;  // lime: playing
inline constexpr std::uint32_t Ended = 0x0000FF;    // blue: played and finished
inline constexpr std::uint32_t Target = 0x008000;   // green: paused, or taken over by a control cue
inline constexpr std::uint32_t MainVideoReady = 0x800080;
inline const std::uint32_t SecondVideoReady = TColorToRgb(0xB000B0);
inline const std::uint32_t NetworkVideoDone = TColorToRgb(16741818);
inline const std::uint32_t DelayDone = TColorToRgb(30457);
inline const std::uint32_t Countdown = TColorToRgb(3117311);
}  // namespace nv::ShowColour
