#pragma once
// MIDI time code out: the full-frame message that locates a receiver, and the quarter-frame
// messages of a running code, piece by piece. Piece k of the time of frame F goes out k/4 of a
// frame after F began, and a new time starts every second frame (F, F + 2, …).
//
// Threads: any; pure.
#include <array>
#include <cstdint>

#include "timecode/Timecode.h"

namespace nv {

// F0 7F <device> 01 01 hr mn sc fr F7; hr carries the rate in bits 5 and 6.
std::array<std::uint8_t, 10> MtcFullFrame(const Timecode& tc, TimecodeRate rate, std::uint8_t device = 0x7F);
// The data byte of piece `piece` (0..7) of the time `tc`.
std::uint8_t MtcQuarterFrame(const Timecode& tc, TimecodeRate rate, int piece);

}  // namespace nv
