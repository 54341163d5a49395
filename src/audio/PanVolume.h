#pragma once
// Converting between a left/right level pair (0..100 each) and the pan (-1..1, negative = left)
// and volume (0..1) the engine takes. Rounding is half to even throughout.

namespace nv {

struct PanAndVolume {
    float pan = 0;
    float volume = 0;
};

struct LeftRight {
    int left = 0;
    int right = 0;
};

PanAndVolume CalcPanAndVolume(int left, int right);
LeftRight CalcLRFromPanAndVolume(float pan, float volume);

}  // namespace nv
