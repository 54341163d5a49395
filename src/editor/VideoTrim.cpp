/*
 * Keeps the trim window's state for both modes. ShowTiming or ShowShape loads the markers and
 * handles from the editor's fields, and the controls move start, end, position and playback on the
 * preview. The preview's events come back through Opened and PositionReported. Markers and
 * positions are whole tenths of a second, clamped to state_.VideoDuration, and are turned into
 * microseconds only at the preview. The form is written only by Close, and every visible change
 * ends in onChanged.
 */
#include "editor/VideoTrim.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/CueEditor.h"
#include "editor/TrimPreview.h"
#include "show/CueEditorFields.h"
#include "show/FileKinds.h"
#include "support/Conversions.h"
#include "support/Delay.h"

namespace nv {

namespace {

// The whole tenths of a field ("12.7" is 12).
int Tenths(const QString& text) {
    const double v = StrToFloatSafe(text.trimmed());
    // Values at or below 0 give 0 and values at or above INT_MAX give INT_MAX, so the cast cannot
    // overflow.
    return v <= 0 ? 0 : v >= INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace

VideoTrim::VideoTrim(CueEditorFields& form, EditorState& state, TrimPreview& preview)
    : waitUntil([](const std::function<bool()>& done, int ms) { return DelayUntil(done, ms); }),
      form_(form),
      state_(state),
      preview_(preview) {
    // The destructor clears these again, so a preview that outlives this object no longer calls
    // into it.
    preview_.onOpened = [this](long long us) { Opened(us); };
    preview_.onPosition = [this](long long us) { PositionReported(us); };
}

VideoTrim::~VideoTrim() {
    preview_.onOpened = nullptr;
    preview_.onPosition = nullptr;
}

int VideoTrim::Duration() const {
    return static_cast<int>(std::clamp(state_.VideoDuration, 0LL, static_cast<long long>(INT_MAX)));
}

QString VideoTrim::DurationText() const {
    return mode_ == TrimMode::Shape ? QStringLiteral("0") : QString::number(Duration());
}

int VideoTrim::Clamp(int tenths) const {
    return std::clamp(tenths, 0, Duration());
}

void VideoTrim::Changed() {
    if (onChanged) onChanged();
}

void VideoTrim::Send(const QString& command) {
    if (playerCommand) playerCommand(command);
}

void VideoTrim::Common(int panelWidth, int panelHeight) {
    // Only the part before ';' names the file, because Close appends ";start,end" after it.
    const QString file = form_.Edit2.section(QLatin1Char(';'), 0, 0).trimmed();
    playable_ = IsVideo(file) && !IsPicture(file);
    pauseCaption_ = QStringLiteral("&Pause");
    trimPlaying_ = stepPending_ = false;
    handles_.SetPanel(panelWidth, panelHeight);
    // Xvsize and Yvsize go in as the right and bottom edges, not as a width and height.
    handles_.Place(StrToIntSafe(form_.Xvpos), StrToIntSafe(form_.Yvpos), StrToIntSafe(form_.Xvsize),
                   StrToIntSafe(form_.Yvsize));
    shown_ = true;
}

void VideoTrim::ShowTiming(const QString& file, int panelWidth, int panelHeight) {
    mode_ = TrimMode::Timing;
    Common(panelWidth, panelHeight);
    loop_ = form_.loop;
    opened_ = false;
    preview_.Open(file);
    // A file the preview does not open in time keeps the length the editor knew.
    waitUntil([this] { return opened_; }, kOpenWaitMs);
    // Set once the wait ends, whatever its outcome, so an Opened that arrives later sees shown_ &&
    // opened_ and is handled as late.
    opened_ = true;
    previewPos_ = 0;
    start_ = Clamp(Tenths(form_.starttime));
    const int stop = Tenths(form_.Stoptime);
    // A stop of 0 means the whole file: with a length of 300 tenths, stop "0" gives an end of 300,
    // and stop "450" clamps to 300.
    end_ = stop == 0 ? Duration() : Clamp(stop);
    position_ = start_;
    GoPosition(start_);
    // Cleared so that Close rewrites the file field and the rectangle only after the operator has
    // changed something.
    state_.TrimModified = false;
    Changed();
}

bool VideoTrim::ShowShape(const QString& currentVideo, int panelWidth, int panelHeight) {
    mode_ = TrimMode::Shape;
    if (currentVideo.isEmpty()) {
        shown_ = false;
        if (onMessage)
            onMessage(QStringLiteral("No cue selected"),
                      QStringLiteral("Please select a video cue line first."));
        return false;
    }
    Common(panelWidth, panelHeight);
    loop_ = false;
    nowText_.clear();
    state_.TrimModified = false;
    Changed();
    return true;
}

void VideoTrim::SetStart(int tenths) {
    start_ = Clamp(tenths);
    state_.TrimModified = true;
    // Keeps the position inside the markers: a start moved past the timeline drags the position
    // along with it.
    if (start_ > position_) SetPosition(start_);
    Changed();
}

void VideoTrim::SetEnd(int tenths) {
    end_ = Clamp(tenths);
    state_.TrimModified = true;
    if (end_ < position_) SetPosition(end_);
    Changed();
}

void VideoTrim::StepStart(int step) {
    SetStart(start_ + step);
}

void VideoTrim::StepEnd(int step) {
    SetEnd(end_ + step);
}

void VideoTrim::SetPosition(int tenths) {
    position_ = Clamp(tenths);
    // While the preview plays the timeline follows it; only the operator's moves seek.
    if (!trimPlaying_) GoPosition(position_);
    Changed();
}

void VideoTrim::GoPosition(int tenths) {
    stepPending_ = false;
    preview_.Seek(static_cast<long long>(tenths) * kMicrosecondsPerTenth);
    nowText_ = QString::number(tenths);
    Changed();
}

void VideoTrim::SetLoop(bool on) {
    loop_ = on;
    state_.TrimModified = true;
    Changed();
}

void VideoTrim::Test() {
    pauseCaption_ = QStringLiteral("&Pause");
    if (mode_ == TrimMode::Timing) {
        GoPosition(start_);
        // Replays the section from the start marker; PositionReported then loops or pauses when it
        // reaches the end marker.
        previewPos_ = start_;
        preview_.Resume();
        trimPlaying_ = true;
        Changed();
        return;
    }
    // The rectangle goes into the form first (when it was modified), so the editor's test plays
    // with the new rectangle.
    WriteRectangle();
    Changed();
    if (editorTest) editorTest();
}

void VideoTrim::PauseResume() {
    stepPending_ = false;
    if (pauseCaption_ == QLatin1String("&Pause")) {
        preview_.Pause();
        pauseCaption_ = QStringLiteral("&Resume");
        trimPlaying_ = false;
        if (mode_ == TrimMode::Shape) Send(QStringLiteral("pause"));
    } else {
        pauseCaption_ = QStringLiteral("&Pause");
        preview_.Resume();
        trimPlaying_ = true;
        if (mode_ == TrimMode::Shape) Send(QStringLiteral("resume"));
    }
    Changed();
}

void VideoTrim::Step() {
    trimPlaying_ = true;
    preview_.StepFrame();
    trimPlaying_ = false;
    // From here on PositionReported accepts reports while paused, until GoPosition or PauseResume
    // clears the flag.
    stepPending_ = true;
}

void VideoTrim::MoveHandle(int x, int y) {
    // Only a running drag marks the trim as changed, and that mark is what lets Close write the
    // rectangle.
    if (handles_.Move(x, y)) state_.TrimModified = true;
}

bool VideoTrim::TickHandles() {
    const bool active = handles_.Tick();
    if (active) Changed();
    return active;
}

void VideoTrim::WriteRectangle() {
    // An untouched window leaves the four fields as typed, instead of rewriting them with values
    // rounded through panel pixels.
    if (!state_.TrimModified) return;
    form_.Xvpos = QString::number(handles_.XPercent());
    form_.Yvpos = QString::number(handles_.YPercent());
    form_.Xvsize = QString::number(handles_.RightPercent());
    form_.Yvsize = QString::number(handles_.BottomPercent());
}

void VideoTrim::Close() {
    preview_.Stop();
    handles_.Release();
    if (mode_ == TrimMode::Shape) {
        Send(QStringLiteral("stop"));
    } else {
        trimPlaying_ = false;
        form_.starttime = QString::number(start_);
        form_.Stoptime = QString::number(end_);
        form_.loop = loop_;
        // The markers were never set in Set Shape: only Set Timing puts them into the file text.
        if (state_.TrimModified)
            form_.Edit2 = form_.Edit2.section(QLatin1Char(';'), 0, 0) + QLatin1Char(';') +
                          QString::number(start_) + QLatin1Char(',') + QString::number(end_);
    }
    WriteRectangle();
    shown_ = false;
}

void VideoTrim::Discard() {
    // The preview belongs to the window: it does not play on behind it.
    preview_.Stop();
    handles_.Release();
    trimPlaying_ = stepPending_ = false;
    shown_ = false;
}

void VideoTrim::Opened(long long durationMicroseconds) {
    // Microseconds to tenths, rounded down: 45,678,901 µs gives 456.
    state_.VideoDuration = std::max(0LL, durationMicroseconds / kMicrosecondsPerTenth);
    // During ShowTiming's wait opened_ is still false, so this event just ends the wait; the open
    // is late only once the wait has passed.
    const bool late = shown_ && opened_;
    opened_ = true;
    if (!late) return;
    // The preview came after the window gave up waiting: the markers were set against the
    // length known then (none, for a file never opened before). Unless the operator has moved
    // them since, they are set again from the cue against the real length, so that a stop of 0
    // still means the file's end and a stop beyond the old length is not cut short.
    if (mode_ == TrimMode::Timing && !state_.TrimModified) {
        start_ = Clamp(Tenths(form_.starttime));
        const int stop = Tenths(form_.Stoptime);
        end_ = stop == 0 ? Duration() : Clamp(stop);
        if (!trimPlaying_) {
            position_ = start_;
            GoPosition(start_);
        }
    }
    Changed();
}

void VideoTrim::PositionReported(long long microseconds) {
    if (microseconds < 0 || !shown_) return;
    // Reports that arrive while paused are ignored, so a late report from a seek cannot move the
    // timeline; the exception is after a Step.
    if (!trimPlaying_ && !stepPending_) return;
    const long long tenths = microseconds / kMicrosecondsPerTenth;
    // The timeline is clamped to 0..length, while nowText_ keeps the raw tenths the player
    // reported.
    position_ = Clamp(static_cast<int>(std::min<long long>(tenths, INT_MAX)));
    previewPos_ = position_;
    nowText_ = QString::number(tenths);
    if (trimPlaying_ && previewPos_ >= end_) {
        if (loop_) {
            GoPosition(start_);
            // At the file's end the player has paused by itself.
            preview_.Resume();
        } else {
            preview_.Pause();
            pauseCaption_ = QStringLiteral("Resume");
            trimPlaying_ = false;
        }
    }
    Changed();
}

}  // namespace nv
