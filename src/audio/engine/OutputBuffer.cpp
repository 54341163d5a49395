#include "audio/engine/OutputBuffer.h"

#include <algorithm>
#include <cmath>

namespace audio {

OutputBuffer ChooseOutputBuffer(unsigned bufferMs, unsigned periodMs, int rate, double deviceHighLatency) {
    OutputBuffer b;
    double ms = bufferMs;
    if (bufferMs == 0) ms = std::max<double>(kAutomaticBufferMs, std::round(deviceHighLatency * 1000.0));
    ms = std::clamp(ms, 10.0, 5000.0);
    const double period = std::clamp<double>(periodMs == 0 ? 5 : periodMs, 1.0, 100.0);
    // At least two periods in the queue: one being played while the next is mixed.
    const double periodUsed = std::min(period, ms / 2.0);
    b.periodFrames = static_cast<unsigned long>(std::max(32.0, std::round(rate * periodUsed / 1000.0)));
    b.latencySeconds = ms / 1000.0;
    return b;
}

}  // namespace audio
