#pragma once
// The two DSP procedures a cue's channel carries, and the small context each one reads.
//
// Balance (stereo cues): the cue's pan (-100..100) turns down the opposite side of every
// left/right pair, so a cue panned hard left loses its right side completely, independently of
// the channel's pan attribute. Mono (mono cues): each left/right pair becomes silence on the left
// and the average of both on the right, which the mono matrix then sends to the chosen outputs.
//
// Threads: the procedures run inside a device's mix. They touch only their buffer and their
// context, which the main thread updates through atomics. A context is owned by CueChannels and
// outlives every channel it was attached to.
#include <atomic>

#include "audio/engine/Types.h"

namespace nv {

struct CueDspContext {
    std::atomic<int> pan{0};       // -100..100; 0 leaves the buffer alone
    std::atomic<int> channels{2};  // interleaved channels of the buffers the DSP gets
};

// `user` is the CueDspContext of the cue.
void BalanceDsp(audio::HDSP handle, audio::DWORD channel, void* buffer, audio::DWORD length, void* user);
void MonoDsp(audio::HDSP handle, audio::DWORD channel, void* buffer, audio::DWORD length, void* user);

}  // namespace nv
