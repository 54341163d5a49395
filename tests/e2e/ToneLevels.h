#pragma once
// How loud one frequency is over time in a recording: its amplitude in consecutive windows
// (Goertzel), and the span in which it sounded. Tones whose frequencies are whole multiples of
// 1 / window length do not leak into each other's measure while they hold steady.
#include <cstddef>
#include <vector>

namespace nv::test {

// Amplitude (0..1 for a full-scale sine) of `hz` in each whole window of `window` samples.
std::vector<double> ToneLevels(const std::vector<float>& samples, int rate, double hz, int window);

struct ToneSpan {
    bool found = false;
    double peak = 0;   // highest window level
    double onset = 0;  // seconds: start of the first window above the threshold
    double end = 0;    // seconds: end of the last window above the threshold
};

// The span in which the tone stood above `fraction` of its peak; not found when the peak stays
// below `floor` (the tone never sounded).
ToneSpan FindSpan(const std::vector<double>& levels, double windowSeconds, double fraction, double floor);

// Start (seconds) of the first window from `after` on from which the level stays at or below
// `fraction` of `reference` for `holdWindows` windows; negative when it never does.
double FirstBelow(const std::vector<double>& levels, double windowSeconds, double after, double reference,
                  double fraction, std::size_t holdWindows = 3);

}  // namespace nv::test
