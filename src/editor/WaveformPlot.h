#pragma once
// The section a sound cue plays, as the waveform window sets it: start and stop in seconds, moved
// by the mouse (left button the start, right button the stop, dragging repeats) or by one-pixel
// steps, never crossed over and never past the file's end; a mark; the length label.
//
// The file, however short or long, is spread over the whole width of the box, and every time of
// it has a column inside the box: the file's end is on the last column, not one past it.
//
// What reaches the cue editor at once: a start set by the mouse, and every stop. A start moved
// with the step buttons reaches it only when the window is closed with "&Close".
//
// Threads: main thread only; a plain model.
#include <QString>
#include <functional>

namespace nv {

class WaveformPlot {
  public:
    // The editor keeps times in hundredths: a step finer than that would move nothing it stores.
    static constexpr double kMinStepSeconds = 0.01;

    // A file of `lengthSeconds` drawn over `width` pixels; the editor's start and stop times (an
    // empty or zero stop stands for the file's end).
    void Open(double lengthSeconds, int width, double start, double stop);

    double Length() const { return length_; }
    int Width() const { return width_; }
    // The file's length over the box's width (0 for an empty file).
    double SecondsPerPixel() const { return secondsPerPixel_; }
    // What one press of a step button moves: a pixel, but never less than a hundredth.
    double StepSeconds() const;
    // The columns the file fills: the whole box, or none for an empty file.
    int Columns() const;
    double Start() const { return start_; }
    double Stop() const { return stop_; }
    double Mark() const { return mark_; }
    bool HasMark() const { return mark_ > 0; }
    bool Modified() const { return modified_; }

    // The column of a time, always inside the box (0 .. width - 1).
    int XOf(double seconds) const;
    // The time at a column; the last column and beyond stand for the file's end, so a drag to the
    // box's right edge reaches it.
    double SecondsAt(int x) const;

    // Mouse: a press of the left (start) or right (stop) button at x, moves while held, release.
    void Press(int x, bool right);
    void Move(int x);
    void Release() { drag_ = Drag::None; }
    // The step buttons: one step (StepSeconds) left (-1) or right (+1).
    void StepStart(int direction);
    void StepStop(int direction);
    void SetMark(double seconds) { mark_ = seconds; }
    void ClearMark() { mark_ = 0; }
    void SetModified() { modified_ = true; }

    // "<" + the section's length in seconds ("%4.2f") + ">".
    QString LengthText() const;
    // A time as the editor's fields hold it ("%4.2f").
    static QString SecondsText(double seconds);

    // The start or stop the editor takes at once (see above); the window's own stop sync follows
    // onStopChanged too.
    std::function<void(double)> onStartWritten;
    std::function<void(double)> onStopChanged;

  private:
    enum class Drag { None, Start, Stop };
    void SetStart(double seconds, bool fromMouse);
    void SetStop(double seconds);
    // The file's length truncated to hundredths: the furthest a stop may go.
    double StopLimit() const;

    double length_ = 0;
    int width_ = 0;
    double secondsPerPixel_ = 0;
    double start_ = 0, stop_ = 0, mark_ = 0;
    bool modified_ = false;
    Drag drag_ = Drag::None;
};

}  // namespace nv
