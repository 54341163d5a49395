#pragma once
// MIDI time code in: quarter-frame messages (F1 0nnn dddd, eight pieces make one time) and
// full-frame messages (F0 7F <device> 01 01 hr mn sc fr F7, a locate). The eight pieces describe
// the frame at which piece 0 was sent and take two frames to arrive, so piece k of a running
// code arrives k/4 of a frame later than that frame began: once one whole time was read, every
// further piece in order is a reading of its own, a quarter frame apart. Pieces out of order
// (backwards play, a lost byte) start the reading again.
//
// Threads: one reader per input, used by one thread at a time; no allocation.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "timecode/TimecodeSync.h"

namespace nv {

class MtcReader {
  public:
    // The data byte of one quarter-frame message and when it arrived.
    std::optional<TimecodeSync> QuarterFrame(std::uint8_t data, std::int64_t atNs);
    // A whole SysEx; nothing when it is no full-frame message.
    std::optional<TimecodeSync> FullFrame(const std::uint8_t* bytes, std::size_t size, std::int64_t atNs);
    void Reset();

  private:
    std::uint8_t nibbles_[8] = {};
    int next_ = 0;      // the piece expected next
    int inOrder_ = 0;   // pieces received in order since the last break
    bool haveCycle_ = false;
    double cycleStart_ = 0;  // frame at which the current cycle's piece 0 was sent
    TimecodeRate rate_ = TimecodeRate::Fps25;
};

// The rate coded in two bits (0 24, 1 25, 2 29.97 drop frame, 3 30), as both message kinds carry it.
TimecodeRate MtcRate(int bits);
int MtcRateBits(TimecodeRate rate);

}  // namespace nv
