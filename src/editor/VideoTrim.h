#pragma once
// The video trim window without its widgets. Two modes:
// - Set Timing: the cue's file in a small preview, a timeline and start and end markers in tenths
//   of a second, optionally looping between them while the preview plays;
// - Set Shape: the picture rectangle the video player shows, set with four corner handles on a
//   panel that stands for the screen, while the cue itself plays on the video player.
// Nothing reaches the cue editor until "&Close" (Close); Escape (Discard) leaves it as it was.
// Close writes the markers and Loop into the editor's start, stop and Loop fields; when something
// was changed in the window it also writes the times into the file field ("file;start,end") and
// the rectangle into the four position fields.
//
// The window reads the values shown below after every change (onChanged) and forwards its
// controls here.
//
// Threads: main thread only. ShowTiming waits up to a second for the preview, with events running.
#include <QString>
#include <functional>

#include "editor/TrimHandles.h"

namespace nv {

struct CueEditorFields;
struct EditorState;
class TrimPreview;

enum class TrimMode { Timing, Shape };

class VideoTrim {
  public:
    static constexpr int kOpenWaitMs = 1000;
    static constexpr long long kMicrosecondsPerTenth = 100000;

    VideoTrim(CueEditorFields& form, EditorState& state, TrimPreview& preview);
    ~VideoTrim();
    VideoTrim(const VideoTrim&) = delete;
    VideoTrim& operator=(const VideoTrim&) = delete;

    // Set Timing over `file` (the editor's file field up to ";", as a full path) on a panel of
    // the given size: opens the preview paused, waits for it (see kOpenWaitMs), sets the markers
    // from the editor and the handles from its rectangle.
    void ShowTiming(const QString& file, int panelWidth, int panelHeight);
    // Set Shape: false, after telling the operator, when no video cue has played (`currentVideo`
    // is empty); the window then closes at once.
    bool ShowShape(const QString& currentVideo, int panelWidth, int panelHeight);

    // ---- the controls
    void SetStart(int tenths);     // start marker moved
    void SetEnd(int tenths);       // end marker moved
    void StepStart(int step);      // "<" / ">" of the start: -1 / +1
    void StepEnd(int step);        // of the end
    void SetPosition(int tenths);  // the timeline moved (by the operator)
    void GoPosition(int tenths);   // the timeline clicked, and every seek of the window
    void SetLoop(bool on);
    void Test();         // "&Test"
    void PauseResume();  // "&Pause" / "&Resume"
    void Step();         // "&Step"
    void Close();        // "&Close"
    void Discard();      // Escape
    // Handle dragging on the panel (pixels of the panel).
    void PressHandle(int handle) { handles_.Press(handle); }
    void MoveHandle(int x, int y);
    bool TickHandles();
    void ReleaseHandles() { handles_.Release(); }

    // ---- what the window shows
    TrimMode Mode() const { return mode_; }
    bool Shown() const { return shown_; }
    int Duration() const;  // the maximum of the three bars
    int Start() const { return start_; }
    int End() const { return end_; }
    int Position() const { return position_; }
    int PreviewPos() const { return previewPos_; }
    bool TrimPlaying() const { return trimPlaying_; }
    bool Loop() const { return loop_; }
    bool VideoOpened() const { return opened_; }
    const QString& PauseCaption() const { return pauseCaption_; }
    QString NowText() const { return nowText_; }                 // vidnow
    QString DurationText() const;                                // viddur
    static QString StartText() { return QStringLiteral(" 0"); }  // vidstart
    // "&Pause", "&Step" and "Loop" work only on a video file, not on a picture.
    bool PlayControlsEnabled() const { return playable_; }
    const TrimHandles& Handles() const { return handles_; }

    // ---- the preview player's events (forwarded by the window)
    void Opened(long long durationMicroseconds);
    void PositionReported(long long microseconds);

    // Runs the cue editor's test (Set Shape's "&Test" plays the cue on the video player).
    std::function<void()> editorTest;
    // A command for the local video player ("pause", "resume", "stop").
    std::function<void(const QString& command)> playerCommand;
    // A message for the operator (title, text).
    std::function<void(const QString& title, const QString& text)> onMessage;
    // Something the window shows changed.
    std::function<void()> onChanged;
    // Waits with events running until `done` or `ms` passed; replaceable for tests.
    std::function<bool(const std::function<bool()>& done, int ms)> waitUntil;

  private:
    void Common(int panelWidth, int panelHeight);
    void WriteRectangle();
    void Send(const QString& command);
    void Changed();
    int Clamp(int tenths) const;

    CueEditorFields& form_;
    EditorState& state_;
    TrimPreview& preview_;
    TrimHandles handles_;
    TrimMode mode_ = TrimMode::Timing;
    bool shown_ = false;
    bool opened_ = false;
    bool playable_ = false;
    bool trimPlaying_ = false;
    // After a step the preview's positions are shown like playing ones, though it stays paused,
    // until the window seeks or plays again: the step's own report may follow a late one of the
    // seek before it.
    bool stepPending_ = false;
    bool loop_ = false;
    int start_ = 0, end_ = 0, position_ = 0, previewPos_ = 0;
    QString nowText_;
    QString pauseCaption_ = QStringLiteral("&Pause");
};

}  // namespace nv
