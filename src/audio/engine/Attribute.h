#pragma once
// One slidable channel attribute (volume, pan or tempo) with its running slide.
//
// A slide started at frame 0 over T frames gives frame k the value interp(min(k, T) / T): the start value
// at frame 0 and exactly the target at frame T. Linear slides interpolate the value; logarithmic slides
// interpolate its logarithm, with silence taken as -100 dB while sliding and landing exactly on 0.
//
// Threads: owned by whoever renders the channel (see Channel).
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace audio {

class Attribute {
  public:
    static constexpr float kLogFloor = 1e-5f;

    explicit Attribute(float v = 0) : value_(v) {}

    float Value() const { return value_; }
    bool Sliding() const { return sliding_; }
    float Target() const { return to_; }
    bool EndsChannel() const { return endAfter_; }

    void Set(float v) {
        value_ = v;
        sliding_ = false;
    }

    // target -1 on the volume slides to silence and then ends the channel (endAfter).
    void StartSlide(float target, std::int64_t frames, bool logarithmic, bool endAfter) {
        from_ = value_;
        to_ = target;
        total_ = std::max<std::int64_t>(0, frames);
        done_ = 0;
        log_ = logarithmic;
        endAfter_ = endAfter;
        sliding_ = true;
        if (log_) {
            logFrom_ = std::log(std::max(from_, kLogFloor));
            logTo_ = std::log(std::max(to_, kLogFloor));
        }
    }

    // Frames until the slide lands (0 when it lands now); meaningful while sliding.
    std::int64_t FramesLeft() const { return total_ - done_; }

    // Value at `k` frames from now (k <= FramesLeft()).
    float ValueAhead(std::int64_t k) const {
        const std::int64_t pos = done_ + k;
        if (!sliding_) return value_;
        if (pos >= total_) return to_;
        const double x = static_cast<double>(pos) / static_cast<double>(total_);
        if (log_) return static_cast<float>(std::exp(logFrom_ + (logTo_ - logFrom_) * x));
        return static_cast<float>(from_ + (to_ - from_) * x);
    }

    // Moves the slide on by n frames; returns true when it landed within them.
    bool Advance(std::int64_t n) {
        if (!sliding_) return false;
        done_ += n;
        if (done_ >= total_) {
            value_ = to_;
            sliding_ = false;
            return true;
        }
        value_ = ValueAhead(0);
        return false;
    }

  private:
    float value_;
    bool sliding_ = false;
    float from_ = 0, to_ = 0;
    double logFrom_ = 0, logTo_ = 0;
    std::int64_t total_ = 0, done_ = 0;
    bool log_ = false;
    bool endAfter_ = false;
};

}  // namespace audio
