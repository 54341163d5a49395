/*
 * Renders the reverb as two tails, each with six parallel comb filters feeding two all-pass
 * filters in series: one tail for even output channels and one for odd. Prepare sizes the delay
 * lines from the sample rate and then calls Apply. Apply turns the dB parameters into linear gains
 * and calls Design, which sets each comb's feedback and damping. Process mixes each frame's
 * channels into one input and adds the tail outputs on top of the dry signal.
 */
#include "audio/engine/Reverb.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {
// Mutually prime delay lengths in samples at 44.1 kHz; the second tail is offset for stereo width.
constexpr int kCombLengths[6] = {1116, 1188, 1277, 1356, 1422, 1491};
constexpr int kAllpassLengths[2] = {556, 441};
constexpr int kSpread = 23;
}  // namespace

Reverb::Reverb(int priority) : Effect(Kind::Fx, priority) {
    type = FX_REVERB;
    params = {0.0f, 0.0f, 1000.0f, 0.001f};
}

bool Reverb::Valid(const ParamBlock& p) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(p[i])) return false;
    return p[0] >= -96.0f && p[0] <= 0.0f && p[1] >= -96.0f && p[1] <= 0.0f && p[2] >= 0.001f &&
           p[2] <= 3000.0f && p[3] >= 0.001f && p[3] <= 0.999f;
}

void Reverb::Prepare(int chans, int rate) {
    rate_ = rate;
    const double scale = rate / 44100.0;
    for (int t = 0; t < 2; ++t) {
        for (int i = 0; i < kCombs; ++i) {
            Comb& c = tails_[t].combs[i];
            // Lengths scale with the rate and are truncated. At 48 kHz the first comb of tail 0
            // gets 1116 x 48000/44100 = 1214 samples, and the one of tail 1 gets (1116 + 23) x
            // 1.088 = 1239.
            c.length = std::max(1, static_cast<int>((kCombLengths[i] + t * kSpread) * scale));
            c.line.assign(c.length, 0.0f);
            c.index = 0;
            c.store = 0;
        }
        for (int i = 0; i < kAllpasses; ++i) {
            Allpass& a = tails_[t].allpasses[i];
            a.length = std::max(1, static_cast<int>((kAllpassLengths[i] + t * kSpread) * scale));
            a.line.assign(a.length, 0.0f);
            a.index = 0;
        }
    }
    // Design reads the new lengths and rate, so the coefficients have to be rebuilt after every
    // resize.
    Apply(params);
}

void Reverb::Apply(const ParamBlock& p) {
    inGain_ = std::pow(10.0f, p[0] / 20.0f);
    silent_ = p[1] <= -96.0f;
    mix_ = silent_ ? 0.0f : std::pow(10.0f, p[1] / 20.0f);
    timeMs_ = p[2];
    hfRatio_ = p[3];
    Design();
}

void Reverb::Design() {
    const double t = std::max(0.001, timeMs_ / 1000.0);
    for (auto& tail : tails_) {
        for (auto& c : tail.combs) {
            // Each pass through a comb of d samples must lose 60 dB x d / (t x rate).
            const double g = std::pow(10.0, -3.0 * c.length / (t * rate_));
            const double gHigh = std::pow(10.0, -3.0 * c.length / (t * hfRatio_ * rate_));
            // One-pole low-pass in the loop: unity at DC, gHigh/g at Nyquist.
            const double r = std::clamp(gHigh / g, 0.0, 1.0);
            // At 44.1 kHz with a 1000 ms time, the 1116-sample comb gets g = 10^(-3 x 1116/44100),
            // about 0.84. When r is 1, damp is 0 and the loop is unfiltered.
            c.feedback = static_cast<float>(g);
            c.damp = static_cast<float>((1.0 - r) / (1.0 + r));
        }
    }
}

float Reverb::RunTail(Tail& t, float in) {
    float out = 0;
    for (auto& c : t.combs) {
        const float y = c.line[c.index];
        c.store = y * (1.0f - c.damp) + c.store * c.damp;
        c.line[c.index] = in + c.store * c.feedback;
        if (++c.index >= c.length) c.index = 0;
        out += y;
    }
    // Averaging the six comb outputs keeps the tail's level independent of how many combs there
    // are.
    out *= 1.0f / kCombs;
    for (auto& a : t.allpasses) {
        const float b = a.line[a.index];
        const float y = -out + b;
        a.line[a.index] = out + b * 0.5f;
        if (++a.index >= a.length) a.index = 0;
        out = y;
    }
    return out;
}

void Reverb::Process(float* buffer, int frames, int chans) {
    if (silent_) return;
    // Dividing by chans turns the channel sum into their mean, already scaled by the input gain.
    const float inScale = inGain_ / chans;
    for (int i = 0; i < frames; ++i) {
        float* f = buffer + static_cast<std::size_t>(i) * chans;
        float sum = 0;
        for (int c = 0; c < chans; ++c)
            sum += f[c];
        const float in = sum * inScale;
        const float even = RunTail(tails_[0], in) * mix_;
        const float odd = chans > 1 ? RunTail(tails_[1], in) * mix_ : even;
        for (int c = 0; c < chans; ++c)
            f[c] += (c % 2 == 0) ? even : odd;
    }
    // Loop state this small is zeroed so the filters do not keep running on denormal values after
    // the input falls silent.
    for (auto& tail : tails_)
        for (auto& c : tail.combs)
            if (std::fabs(c.store) < 1e-20f) c.store = 0;
}

}  // namespace audio
