/*
 * Keeps the start and stop of a cue's section over a waveform box whose columns span the whole
 * file. Open sets the scale from the file's length and the box's width and clamps the editor's
 * times. A press picks which end a drag moves, Move writes it from a column, and the step buttons
 * move an end by StepSeconds. Every write goes through SetStart or SetStop, which hold 0 ≤ start ≤
 * stop ≤ StopLimit, mark the plot modified and call the callbacks, the start one only for mouse
 * writes.
 */
#include "editor/WaveformPlot.h"

#include <algorithm>
#include <cmath>

namespace nv {

void WaveformPlot::Open(double lengthSeconds, int width, double start, double stop) {
    length_ = std::max(lengthSeconds, 0.0);
    width_ = std::max(width, 1);
    // Width is at least 1, so the division is defined; an empty file gives 0 seconds per pixel.
    secondsPerPixel_ = length_ / width_;
    // A stop of zero or below means the file's end; a stop past it is cut to StopLimit.
    stop_ = stop > 0 ? std::min(stop, StopLimit()) : StopLimit();
    start_ = std::clamp(start, 0.0, stop_);
    mark_ = 0;
    modified_ = false;
    drag_ = Drag::None;
}

double WaveformPlot::StepSeconds() const {
    return std::max(secondsPerPixel_, kMinStepSeconds);
}

int WaveformPlot::Columns() const {
    return length_ > 0 ? width_ : 0;
}

double WaveformPlot::StopLimit() const {
    // A length of 12.347 s gives 12.34. The tiny allowance keeps a length already in hundredths,
    // whose product may land just below the whole number, from losing a hundredth.
    return std::floor(length_ * 100.0 + 1e-9) / 100.0;
}

int WaveformPlot::XOf(double seconds) const {
    // With no seconds per pixel (an empty file), every time is column 0.
    if (!(secondsPerPixel_ > 0)) return 0;
    // The allowance keeps a time that falls exactly on a column's edge (as SecondsAt gives it) in
    // that column despite rounding.
    const double x = std::floor(seconds / secondsPerPixel_ + 1e-9);
    return static_cast<int>(std::clamp(x, 0.0, static_cast<double>(width_ - 1)));
}

double WaveformPlot::SecondsAt(int x) const {
    // This returns the full length, not the hundredths limit; SetStop clamps it down afterwards.
    if (x >= width_ - 1) return length_;
    return std::max(x, 0) * secondsPerPixel_;
}

void WaveformPlot::Press(int x, bool right) {
    drag_ = right ? Drag::Stop : Drag::Start;
    Move(x);
}

void WaveformPlot::Move(int x) {
    if (drag_ == Drag::Start) SetStart(SecondsAt(x), true);
    if (drag_ == Drag::Stop) SetStop(SecondsAt(x));
}

void WaveformPlot::StepStart(int direction) {
    SetStart(std::max(start_ + direction * StepSeconds(), 0.0), false);
}

void WaveformPlot::StepStop(int direction) {
    SetStop(stop_ + direction * StepSeconds());
}

void WaveformPlot::SetStart(double seconds, bool fromMouse) {
    start_ = std::clamp(seconds, 0.0, stop_);
    modified_ = true;
    if (fromMouse && onStartWritten) onStartWritten(start_);
}

void WaveformPlot::SetStop(double seconds) {
    // The upper bound is never below start_, which keeps std::clamp's bounds in order.
    stop_ = std::clamp(seconds, start_, std::max(StopLimit(), start_));
    modified_ = true;
    if (onStopChanged) onStopChanged(stop_);
}

QString WaveformPlot::LengthText() const {
    return QLatin1Char('<') + SecondsText(stop_ - start_) + QLatin1Char('>');
}

QString WaveformPlot::SecondsText(double seconds) {
    return QString::asprintf("%4.2f", seconds);
}

}  // namespace nv
