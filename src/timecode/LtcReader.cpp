/*
 * Decodes LTC audio with libltc and turns each forward frame into a reading of the frame that
 * starts next. position_ counts samples across calls and is handed to libltc, so a frame's end
 * offset maps back to a time within the block that held it. A frame gives a reading only when it
 * directly follows the last valid frame at the same rate.
 */
#include "timecode/LtcReader.h"

#include <ltc.h>

#include <vector>

namespace nv {

LtcReader::LtcReader(int sampleRate, TimecodeRate showRate) : sampleRate_(sampleRate), showRate_(showRate) {
    // libltc starts from the audio frames per video frame it expects and follows the signal.
    decoder_ = ltc_decoder_create(static_cast<int>(sampleRate / RealFps(showRate)), 32);
}

LtcReader::~LtcReader() {
    if (decoder_) ltc_decoder_free(decoder_);
}

void LtcReader::Feed(const float* samples, std::size_t count, std::int64_t firstNs,
                     const std::function<void(const TimecodeSync&)>& reading) {
    if (!decoder_ || count == 0) return;
    const std::int64_t blockStart = position_;
    // libltc takes a mutable buffer.
    std::vector<float> copy(samples, samples + count);
    ltc_decoder_write_float(decoder_, copy.data(), copy.size(), blockStart);
    position_ += static_cast<std::int64_t>(count);
    LTCFrameExt frame;
    while (ltc_decoder_read(decoder_, &frame)) {
        if (frame.reverse) {
            ++backwards_;
            continue;
        }
        SMPTETimecode stime;
        ltc_frame_to_time(&stime, &frame.ltc, 0);
        TimecodeRate rate = showRate_;
        if (frame.ltc.dfbit)
            rate = TimecodeRate::Fps2997Drop;
        else if (rate == TimecodeRate::Fps2997Drop)
            rate = TimecodeRate::Fps30;
        const Timecode tc{stime.hours, stime.mins, stime.secs, stime.frame};
        if (!ValidTimecode(tc, rate)) continue;
        const std::int64_t number = FrameNumber(tc, rate);
        // previous_ starts at -2, so the first valid frame never follows; it is still recorded, so
        // the second frame in sequence gives the first reading.
        const bool follows = rate == previousRate_ && (number == previous_ + 1 || (number == 0 && previous_ == FramesPerDay(rate) - 1));
        previous_ = number;
        previousRate_ = rate;
        if (!follows) continue;
        ++frames_;
        const std::int64_t next = frame.off_end + 1;  // the sample where the next frame begins
        // For example, next lying 480 samples past blockStart at 48000 Hz places the reading 10 ms
        // after firstNs.
        const std::int64_t atNs = firstNs + (next - blockStart) * 1000000000 / sampleRate_;
        if (reading) reading(TimecodeSync{static_cast<double>(number + 1), rate, atNs, true});
    }
}

}  // namespace nv
