/*
 * Two DSP procedures that rewrite interleaved float buffers in place, one left/right pair at a
 * time through ForEachPair, and read the pan and channel count from the cue's context. A null
 * context leaves the buffer untouched.
 */
#include "audio/CueDsp.h"

namespace nv {

namespace {

// Calls f(left, right) for every left/right pair of every frame. A single-channel buffer has no
// pairs; an odd last channel of a frame is left alone.
template <typename F>
void ForEachPair(void* buffer, audio::DWORD length, int chans, F f) {
    if (!buffer || chans < 2) return;
    auto* s = static_cast<float*>(buffer);
    // The length is in bytes. For example, 32 bytes of 2-channel float is 32 / 4 / 2 = 4 frames.
    // With 3 channels only channels 0 and 1 form a pair.
    const audio::DWORD frames = length / sizeof(float) / static_cast<audio::DWORD>(chans);
    for (audio::DWORD i = 0; i < frames; ++i, s += chans)
        for (int c = 0; c + 1 < chans; c += 2)
            f(s[c], s[c + 1]);
}

}  // namespace

void BalanceDsp(audio::HDSP, audio::DWORD, void* buffer, audio::DWORD length, void* user) {
    const auto* ctx = static_cast<const CueDspContext*>(user);
    if (!ctx) return;
    const int p = ctx->pan.load(std::memory_order_relaxed);
    if (p == 0) return;
    if (p < 0) {
        // A pan of -40 gives g = 0.6 on the right, and -100 gives 0, which silences it. A pan of
        // +25 scales the left side by 0.75 instead.
        const float g = 1.0f + static_cast<float>(p) / 100.0f;
        ForEachPair(buffer, length, ctx->channels.load(std::memory_order_relaxed),
                    [g](float&, float& right) { right *= g; });
    } else {
        const float g = 1.0f - static_cast<float>(p) / 100.0f;
        ForEachPair(buffer, length, ctx->channels.load(std::memory_order_relaxed),
                    [g](float& left, float&) { left *= g; });
    }
}

void MonoDsp(audio::HDSP, audio::DWORD, void* buffer, audio::DWORD length, void* user) {
    const auto* ctx = static_cast<const CueDspContext*>(user);
    if (!ctx) return;
    ForEachPair(buffer, length, ctx->channels.load(std::memory_order_relaxed), [](float& a, float& b) {
        // For example, left 0.2 and right 0.6 become left 0 and right 0.4.
        b = (a + b) / 2.0f;
        a = 0.0f;
    });
}

}  // namespace nv
