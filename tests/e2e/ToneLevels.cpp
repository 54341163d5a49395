/*
 * Measures one frequency's amplitude per window with the Goertzel recurrence, then reads times
 * from those levels: FindSpan the first and last windows reaching a fraction of the peak,
 * FirstBelow the first sustained fall.
 */
#include "ToneLevels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nv::test {

std::vector<double> ToneLevels(const std::vector<float>& samples, int rate, double hz, int window) {
    std::vector<double> levels;
    const double coeff = 2 * std::cos(2 * std::numbers::pi * hz / rate);
    // Only whole windows are measured; a short tail is dropped.
    for (std::size_t start = 0; start + static_cast<std::size_t>(window) <= samples.size();
         start += static_cast<std::size_t>(window)) {
        double s1 = 0, s2 = 0;
        for (int i = 0; i < window; ++i) {
            const double s0 = samples[start + static_cast<std::size_t>(i)] + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // Rounding can push the result slightly negative before sqrt; a steady full-scale sine
        // gives about (window/2)², so level about 1.
        const double power = std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2);
        levels.push_back(2 * std::sqrt(power) / window);
    }
    return levels;
}

ToneSpan FindSpan(const std::vector<double>& levels, double windowSeconds, double fraction, double floor) {
    ToneSpan span;
    if (levels.empty()) return span;
    span.peak = *std::max_element(levels.begin(), levels.end());
    if (span.peak < floor) return span;
    const double threshold = span.peak * fraction;
    // Low windows between first and last stay inside the span: levels {0.1,0.5,0.2,0.6}, fraction
    // 0.5 give threshold 0.3, first 1, last 3; with 0.05 s windows, onset 0.05, end 0.2.
    std::size_t first = levels.size(), last = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] < threshold) continue;
        first = std::min(first, i);
        last = i;
    }
    span.found = true;
    span.onset = static_cast<double>(first) * windowSeconds;
    span.end = static_cast<double>(last + 1) * windowSeconds;
    return span;
}

double FirstBelow(const std::vector<double>& levels, double windowSeconds, double after, double reference,
                  double fraction, std::size_t holdWindows) {
    const double limit = reference * fraction;
    for (std::size_t i = static_cast<std::size_t>(std::max(0.0, std::ceil(after / windowSeconds)));
         i < levels.size(); ++i) {
        // A single short dip (the loaded machine missing a period) is no fall.
        bool stays = true;
        // Near the end the hold shrinks to the windows left, so a last low window alone counts.
        for (std::size_t k = i; k < std::min(levels.size(), i + holdWindows) && stays; ++k)
            stays = levels[k] <= limit;
        if (stays) return static_cast<double>(i) * windowSeconds;
    }
    return -1;
}

}  // namespace nv::test
