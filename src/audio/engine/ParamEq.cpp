/*
 * One peaking-EQ band. `Prepare` and `Apply` store the parameters, and `Design` turns them into
 * normalised biquad coefficients. `Process` filters interleaved frames in place, keeping each
 * channel's history across calls.
 */
#include "audio/engine/ParamEq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

ParamEq::ParamEq(int priority) : Effect(Kind::Fx, priority) {
    type = FX_PARAMEQ;
    params = {1000.0f, 12.0f, 0.0f, 0.0f};
}

// Finite values only: centre 20..22000 Hz, bandwidth 1..36 semitones, gain -15..15 dB.
bool ParamEq::Valid(const ParamBlock& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && p[0] >= 20.0f &&
           p[0] <= 22000.0f && p[1] >= 1.0f && p[1] <= 36.0f && p[2] >= -15.0f && p[2] <= 15.0f;
}

void ParamEq::Prepare(int chans, int rate) {
    rate_ = rate;
    Apply(params);
}

void ParamEq::Apply(const ParamBlock& p) {
    center_ = p[0];
    bandwidth_ = p[1];
    gain_ = p[2];
    Design();
}

void ParamEq::Design() {
    // At 0 dB, `Process` returns at once, but the coefficients are still computed.
    bypass_ = gain_ == 0.0f;
    // Keep the centre below Nyquist: a band above it has nothing to act on.
    const double f0 = std::min<double>(center_, rate_ * 0.45);
    // At 44100 Hz the centre is capped at 19845 Hz.
    const double w0 = 2.0 * std::numbers::pi * f0 / rate_;
    // Semitones to octaves: 12 gives 1 octave.
    const double octaves = bandwidth_ / 12.0;
    const double sinw = std::sin(w0);
    const double alpha = sinw * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / sinw);
    // Amplitude factor from dB over 40: +6 dB gives A ≈ 1.413.
    const double A = std::pow(10.0, gain_ / 40.0);
    const double a0 = 1.0 + alpha / A;
    b0_ = (1.0 + alpha * A) / a0;
    b1_ = -2.0 * std::cos(w0) / a0;
    b2_ = (1.0 - alpha * A) / a0;
    // Both b1 and a1 are -2cos(w0)/a0 in a peaking biquad.
    a1_ = b1_;
    a2_ = (1.0 - alpha / A) / a0;
}

void ParamEq::Process(float* buffer, int frames, int chans) {
    if (bypass_) return;
    // At most 32 channels have state; any further channels pass through unfiltered.
    const int n = std::min<int>(chans, static_cast<int>(state_.size()));
    for (int c = 0; c < n; ++c) {
        State s = state_[c];
        for (int i = 0; i < frames; ++i) {
            float& x = buffer[static_cast<std::size_t>(i) * chans + c];
            const double y = b0_ * x + b1_ * s.x1 + b2_ * s.x2 - a1_ * s.y1 - a2_ * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            s.y1 = y;
            x = static_cast<float>(y);
        }
        // Flush denormals that a decaying tail would otherwise leave behind.
        if (std::fabs(s.y1) < 1e-20) s.y1 = 0;
        if (std::fabs(s.y2) < 1e-20) s.y2 = 0;
        state_[c] = s;
    }
}

}  // namespace audio
