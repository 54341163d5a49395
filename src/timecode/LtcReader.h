#pragma once
// Linear time code in: audio samples decoded by libltc into readings of the time code. A frame of
// LTC names the time of the frame it is; when its last bit has been heard, the next frame begins,
// so the reading is that time plus one frame, placed at the sample after its end.
//
// The rate: a frame with the drop-frame bit is 29.97 drop frame; otherwise the rate the show is set
// to (24, 25 or 30; 30 when the show is set to 29.97 drop frame but the code does not drop).
// Frames played backwards are not readings (the show follows forward play). A frame is a reading
// only when it follows the frame heard before it: LTC carries no checksum, and a frame misread at
// the start of a signal or in a dropout would put the show's time anywhere.
//
// Threads: one reader per input, fed by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "timecode/TimecodeSync.h"

struct LTCDecoder;

namespace nv {

class LtcReader {
  public:
    // `rate`: the sample rate; `showRate`: see above.
    LtcReader(int sampleRate, TimecodeRate showRate);
    ~LtcReader();
    LtcReader(const LtcReader&) = delete;
    LtcReader& operator=(const LtcReader&) = delete;

    // Feeds mono samples whose first one entered at `firstNs`; calls `reading` for every frame
    // completed in them.
    void Feed(const float* samples, std::size_t count, std::int64_t firstNs,
              const std::function<void(const TimecodeSync&)>& reading);
    // Frames read forward so far, and frames heard backwards (ignored).
    std::int64_t Frames() const { return frames_; }
    std::int64_t Backwards() const { return backwards_; }

  private:
    int sampleRate_;
    TimecodeRate showRate_;
    LTCDecoder* decoder_ = nullptr;
    std::int64_t position_ = 0;  // samples fed so far
    std::int64_t frames_ = 0;
    std::int64_t backwards_ = 0;
    std::int64_t previous_ = -2;           // frame count of the frame heard last
    TimecodeRate previousRate_ = TimecodeRate::Fps25;
};

}  // namespace nv
