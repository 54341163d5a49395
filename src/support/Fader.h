#pragma once
// A fader the show logic moves and the window shows: an integer position within a range, with
// one listener that the view (or the audio side's level code) installs.
//
// Threads: main thread only.
#include <algorithm>
#include <functional>

namespace nv {

class Fader {
  public:
    Fader(int min, int max, int position) : min_(min), max_(max), position_(std::clamp(position, min, max)) {}

    int Position() const { return position_; }
    int Min() const { return min_; }
    int Max() const { return max_; }

    // Clamped to the range; listeners hear only real changes.
    void SetPosition(int p) {
        p = std::clamp(p, min_, max_);
        if (p == position_) return;
        position_ = p;
        if (onChange) onChange(position_);
    }

    std::function<void(int)> onChange;

  private:
    int min_;
    int max_;
    int position_;
};

}  // namespace nv
