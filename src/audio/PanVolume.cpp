/*
 * Converts between a left/right level pair and a pan and volume: the louder side sets the volume,
 * and the quieter side's share of it sets how far the pan leans toward the louder side.
 */
#include "audio/PanVolume.h"

#include <algorithm>
#include <cmath>

namespace nv {
namespace {
// std::nearbyint follows the current floating-point rounding mode, so rounding is half to even
// only under the default round-to-nearest mode.
int RoundEven(double v) {
    return static_cast<int>(std::nearbyint(v));
}
}  // namespace

PanAndVolume CalcPanAndVolume(int left, int right) {
    PanAndVolume p;
    p.volume = static_cast<float>(std::max(left, right)) / 100.0f;
    // Equal levels, including 0 and 0, take this branch, so the divisions below never divide by
    // zero.
    if (left == right) {
        p.pan = 0;
    } else if (right < left) {
        // Example: left 80, right 40 gives volume 0.8 and pan 40/80 - 1 = -0.5.
        p.pan = static_cast<float>(right) / static_cast<float>(left) - 1.0f;
    } else {
        p.pan = 1.0f - static_cast<float>(left) / static_cast<float>(right);
    }
    return p;
}

LeftRight CalcLRFromPanAndVolume(float pan, float volume) {
    const int c = RoundEven(static_cast<double>(volume) * 100.0);
    if (pan == 0) return {c, c};
    // Example: pan -0.5, volume 0.8 gives c = 80 and right = 0.5 * 80 = 40, which is {80, 40}
    // again.
    if (pan < 0) return {c, RoundEven((static_cast<double>(pan) + 1.0) * c)};
    return {RoundEven((1.0 - static_cast<double>(pan)) * c), c};
}

}  // namespace nv
