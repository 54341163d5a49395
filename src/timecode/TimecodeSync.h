#pragma once
// One reading of an incoming time code: where the source was (in frames at its rate) at the
// moment the reading arrived, and whether it runs (quarter frames, LTC) or stands (a full-frame
// locate).
#include <cstdint>

#include "timecode/Timecode.h"

namespace nv {

struct TimecodeSync {
    double frames = 0;
    TimecodeRate rate = TimecodeRate::Fps25;
    std::int64_t atNs = 0;  // steady clock of the reader's host
    bool running = true;
};

}  // namespace nv
