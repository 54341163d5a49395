/*
 * Runs a seeded random walk of show-control actions over a ShowFixture on the offline engine. Run
 * builds the show with Fresh and calls Step until a failure or the action or time budget ends the
 * walk. Step draws a weighted action and Act performs it: transport calls, keys, list clicks, MIDI
 * messages, list edits, reloads and rendering through Advance, which also ticks the show's timers.
 * Every Stop All goes through CheckStopped, which checks that nothing counts as running, the
 * output is silent and the handle count is stable. CheckNothingLeft compares the engine's handles
 * with the count taken before the show was loaded. Fail keeps only the first failure, tagged with
 * the action count and the current_ label.
 */
#include "OfflineSoak.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

#include "EngineHandles.h"
#include "ShowFixture.h"
#include "SoakShow.h"
#include "editor/ListEdits.h"
#include "editor/ShowEdits.h"
#include "remote/midi/MidiInputHandler.h"
#include "remote/midi/MidiInputQueue.h"

namespace nv::test {
namespace {

// Each render step is 10 ms: 44100 × 10 / 1000 = 441 frames.
constexpr int kStepMs = 10;
constexpr int kFramesPerStep = ShowFixture::kRate * kStepMs / 1000;

// The enumerators index kWeights and kNames, so all three must keep the same order, and
// kActionCount sizes both arrays.
enum Action {
    PlayLine,
    GoSelected,
    PlayKey,
    StopCue,
    StopEverything,
    PauseLeft,
    PauseRight,
    ResumeCue,
    FadeCue,
    FadeEverything,
    GotoLine,
    NextLine,
    BackLine,
    Move,
    HotKey,
    OtherKey,
    ListClick,
    Render,
    ReloadShow,
    FreshEngine,
    Rewind,
    DeliverEvents,
    MidiMessage,
    ListEdit,
    kActionCount
};

// How often each action is drawn, relative to the others.
constexpr int kWeights[kActionCount] = {
    10, 6, 4, 5, 3, 4, 3, 5, 3, 2, 6, 4, 3, 3, 4, 4, 4, 24, 1, 1, 1, 2, 6, 3,
};

// Step writes these names into current_; Act overwrites the label with details such as a row or a
// duration where it has them.
constexpr const char* kNames[kActionCount] = {
    "play",           "go",   "play key",   "stop",   "stop all",    "pause (left)", "pause (right)",
    "resume",         "fade", "fade all",   "goto",   "next",        "back",         "move",
    "hot key",        "key",  "list click", "render", "reload show", "fresh engine", "rewind",
    "deliver events", "midi", "list edit",
};

// Keys the window forwards to the show control: the transport letters, the arrows, Escape, the
// Num Pad line entry.
const std::vector<int> kKeys = {Qt::Key_A,    Qt::Key_D,      Qt::Key_E,     Qt::Key_F,       Qt::Key_R,
                                Qt::Key_S,    Qt::Key_T,      Qt::Key_P,     Qt::Key_Right,   Qt::Key_Up,
                                Qt::Key_Down, Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageDown};

}  // namespace

// The generator is seeded from the options, so the same seed draws the same actions; a run limited
// by time may stop at a different point.
OfflineSoak::OfflineSoak(SoakOptions options) : options_(options), rng_(options.seed) {}

OfflineSoak::~OfflineSoak() = default;

// Only the first failure is recorded, so the message names the action where the walk first went
// wrong.
void OfflineSoak::Fail(const std::string& why) {
    if (failure_.empty())
        failure_ = "action " + std::to_string(actions_.load()) + " (" + current_ + "): " + why;
}

// The edits, the MIDI handler and the queue hold references into the old fixture, so they are
// released before it. The handle baseline is taken after the engine starts but before the show is
// loaded.
void OfflineSoak::Fresh() {
    edits_.reset();
    midi_.reset();
    midiQueue_.reset();
    show_.reset();
    show_ = std::make_unique<ShowFixture>(options_.lateQueueFrames);
    // Fade All waits its fade time on the wall clock; a short one keeps the walk moving.
    show_->show->Options().fadeDur = 3;
    handlesAtStart_ = LiveHandles();
    handlesAfterStopAll_.clear();
    std::fill(std::begin(timerElapsed_), std::end(timerElapsed_), 0);
    show_->Load(WriteSoakShow(show_->dir));
    edits_ = std::make_unique<ShowEdits>(show_->cues.File());
    midiQueue_ = std::make_unique<MidiInputQueue>();
    midi_ = std::make_unique<MidiInputHandler>(*show_->show, *midiQueue_, [this] { midiLater_ = true; });
    midiLater_ = false;
}

// Builds one random MIDI short message, pushes it on the queue and notifies the handler. The
// callback given in Fresh sets midiLater_ when the handler asks to be called again; DeliverEvents
// then calls it.
void OfflineSoak::MidiIn() {
    const int rows = show_->show->RowCount();
    auto n = [this](int lo, int hi) {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(lo, hi)(rng_));
    };
    // Notes and programs mostly on lines of the show, now and then past its end or 0.
    const auto line = [&] {
        // Nine times in ten a line from 1 to the row count, otherwise any value from 0 to 127.
        return n(0, 9) == 0 ? n(0, 127) : n(1, static_cast<std::uint8_t>(std::max(rows, 1)));
    };
    MidiShortMessage m;
    // Two cases in six send a note on, whose velocity may be 0.
    switch (n(0, 5)) {
        case 0:
        case 1:
            m = {0x90, line(), n(0, 127)};
            break;
        case 2:
            // A note off with velocity 0 one time in three.
            m = {0x80, line(), n(0, 2) == 0 ? std::uint8_t{0} : n(1, 127)};
            break;
        case 3:
            m = {0xC0, line(), 0};
            break;
        case 4:
            // Controller 123 (All Notes Off) one time in three, otherwise a random controller.
            m = {0xB0, n(0, 2) == 0 ? std::uint8_t{123} : n(0, 127), 0};
            break;
        default:
            // A note on on channels 2 to 16, the only case off the first channel.
            m = {static_cast<std::uint8_t>(0x90 | n(1, 15)), line(), 100};  // another channel
            break;
    }
    std::snprintf(current_, sizeof current_, "midi %02X %d %d", m.status, m.data1, m.data2);
    midiQueue_->Push(m);
    midiLater_ = false;
    midi_->Notification();
}

// Applies one random edit to the cue file through ShowEdits, reads the file back as the list
// commands do, and fails if the table's row count differs from the file's.
void OfflineSoak::EditList() {
    ShowControl& show = *show_->show;
    const int rows = show.RowCount();
    const int row = RandomRow();
    auto n = [this](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); };
    int what = n(0, 5);
    // The show keeps enough lines for the other actions, and does not grow without end.
    if (rows < 10 && (what == 0 || what == 5)) what = 1;
    if (rows > 40 && what == 1) what = 0;
    bool written = true;
    switch (what) {
        case 0:
            std::snprintf(current_, sizeof current_, "list edit: delete line %d", row + 1);
            // Every delete runs Stop All first. DeleteCue takes a 1-based line, while DeleteGroup
            // and PasteAfter take 0-based rows.
            show.Transports().btnStopAllClick();
            written = edits_->Apply("delete", [&](auto r) { return DeleteCue(std::move(r), row + 1); });
            break;
        case 1: {
            const int from = RandomRow();
            std::snprintf(current_, sizeof current_, "list edit: paste line %d after %d", from + 1, row + 1);
            written = edits_->Apply("paste", [&](auto r) {
                const CueRecord copy = r[static_cast<std::size_t>(from)];
                return PasteAfter(std::move(r), row, {copy});
            });
            break;
        }
        case 2: {
            // The renumber step is one of 1, 2, 5 or 10.
            const int step = std::array{1, 2, 5, 10}[static_cast<std::size_t>(n(0, 3))];
            std::snprintf(current_, sizeof current_, "list edit: renumber by %d", step);
            written = edits_->Apply("renumber", [&](auto r) { return Renumber(std::move(r), step); });
            break;
        }
        case 3:
            std::snprintf(current_, sizeof current_, "list edit: undo");
            // With nothing to undo or redo, written stays true and the read-back check still runs.
            if (edits_->CanUndo()) written = edits_->Undo();
            break;
        case 4:
            std::snprintf(current_, sizeof current_, "list edit: redo");
            if (edits_->CanRedo()) written = edits_->Redo();
            break;
        default: {
            // Clamped to the last row: for row 8 of 10 rows and a draw of 3, 11 becomes 9.
            const int last = std::min(row + n(1, 3), rows - 1);
            std::snprintf(current_, sizeof current_, "list edit: delete lines %d to %d", row + 1, last + 1);
            show.Transports().btnStopAllClick();
            written = edits_->Apply("group", [&](auto r) { return DeleteGroup(std::move(r), row, last); });
            break;
        }
    }
    if (!written) {
        Fail("the edit was not written");
        return;
    }
    // Read again as the list commands do, whatever is playing; then the table must be the file.
    show_->cues.ReadCues(show_->cues.CueFileName);
    // Rows may have moved, so the per-row handle counts of earlier Stop Alls no longer apply.
    handlesAfterStopAll_.clear();
    if (show.RowCount() != show_->cues.File().Count()) {
        Fail("the list shows " + std::to_string(show.RowCount()) + " rows, the file holds " +
             std::to_string(show_->cues.File().Count()));
        return;
    }
    // Reselects the same row, or the last one if the list shrank.
    if (show.RowCount() > 0) show.SelectAndPrepare(std::min(row, show.RowCount() - 1));
}

// A nonzero maxActions limits the run by count and ignores the time budget; otherwise wall-clock
// seconds limit it.
bool OfflineSoak::Run() {
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::duration<double>(options_.seconds);
    Fresh();
    while (failure_.empty()) {
        if (options_.maxActions && actions_ >= options_.maxActions) break;
        if (!options_.maxActions && std::chrono::steady_clock::now() - start >= budget) break;
        Step();
    }
    if (failure_.empty()) {
        std::snprintf(current_, sizeof current_, "final check");
        CheckNothingLeft("at the end");
    }
    // The fixture is destroyed before returning, which shuts the engine down.
    show_.reset();
    return failure_.empty();
}

int OfflineSoak::RandomRow() {
    const int rows = show_->show->RowCount();
    // An empty show yields row 0, so callers still get a row to act on.
    return rows > 0 ? std::uniform_int_distribution<int>(0, rows - 1)(rng_) : 0;
}

void OfflineSoak::Step() {
    static const std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
    // The shared distribution is const and drawing needs a mutable one, so it is copied. The
    // weights sum to 111, so a render is drawn about 24 times in 111.
    auto draw = pick;
    const int kind = draw(rng_);
    ++actions_;
    std::snprintf(current_, sizeof current_, "%s", kNames[kind]);
    Act(kind);
    if (options_.trace)
        std::printf("%llu %s (selected %d, handles %zu)\n", static_cast<unsigned long long>(actions_.load()),
                    current_, show_ ? show_->show->SelectedRow() + 1 : 0, show_ ? LiveHandles() : 0);
    // Operator messages are cleared after each action, so a later check sees only what its own
    // action produced.
    show_->op.Clear();
}

void OfflineSoak::Act(int kind) {
    ShowControl& show = *show_->show;
    Transport& t = show.Transports();
    KeyControl& keys = show.Keys();
    auto coin = [this] { return std::bernoulli_distribution(0.5)(rng_); };
    switch (kind) {
        case PlayLine: {
            const int row = RandomRow();
            std::snprintf(current_, sizeof current_, "play %d", row + 1);
            show.SelectAndPrepare(row);
            show.GoRemote();
            break;
        }
        case GoSelected:
            show.GoRemote();
            break;
        case PlayKey:
            keys.FormKeyDown(Qt::Key_Return, Qt::NoModifier, false);
            keys.FormKeyUp(Qt::Key_Return);
            break;
        case StopCue:
            show.Stop();
            break;
        case StopEverything:
            StopAll();
            break;
        case PauseLeft:
            t.btnPauseMouseDown(Qt::LeftButton);
            // A left press is followed by its click; a right press gets no click.
            t.btnPauseClick();
            t.btnPauseMouseUp(Qt::LeftButton);
            break;
        case PauseRight:
            t.btnPauseMouseDown(Qt::RightButton);
            t.btnPauseMouseUp(Qt::RightButton);
            break;
        case ResumeCue:
            show.Resume();
            break;
        case FadeCue:
            show.Fade();
            break;
        case FadeEverything:
            show.FadeAll();
            break;
        case GotoLine: {
            const int row = RandomRow();
            std::snprintf(current_, sizeof current_, "goto %d", row + 1);
            show.SelectAndPrepare(row);
            break;
        }
        case NextLine:
            // Moves to the next row, clamped to the last one, and plays it.
            show.SelectAndPrepare(std::min(show.SelectedRow() + 1, show.RowCount() - 1));
            show.GoRemote();
            break;
        case BackLine:
            show.SelectAndPrepare(std::max(show.SelectedRow() - 1, 0));
            break;
        case Move: {
            const bool forward = coin();
            std::snprintf(current_, sizeof current_, "move%c", forward ? '+' : '-');
            show.MoveSound(forward);
            break;
        }
        case HotKey: {
            static const int hot[] = {1, 2, 3, 4, 5, 6, 7, 13, 9, 30};
            // Numbers above 12 are only played through PlayFkey; when the coin chooses the key
            // path they press nothing.
            const int key = hot[std::uniform_int_distribution<int>(0, std::size(hot) - 1)(rng_)];
            std::snprintf(current_, sizeof current_, "hot key %d", key);
            if (coin())
                show.PlayFkey(key);
            else if (key <= 12)
                keys.FormKeyDown(Qt::Key_F1 + key - 1, Qt::NoModifier, false);
            break;
        }
        case OtherKey: {
            if (coin()) {
                const int key = kKeys[std::uniform_int_distribution<std::size_t>(0, kKeys.size() - 1)(rng_)];
                std::snprintf(current_, sizeof current_, "key 0x%x", key);
                keys.FormKeyDown(key, Qt::NoModifier, false);
                keys.FormKeyUp(key);
            } else {
                // A line number typed on the Num Pad, then Enter.
                const int line = RandomRow() + 1;
                std::snprintf(current_, sizeof current_, "num pad %d", line);
                for (QChar c : QString::number(line))
                    keys.FormKeyDown(Qt::Key_0 + c.digitValue(), Qt::KeypadModifier, true);
                keys.FormKeyDown(Qt::Key_Enter, Qt::KeypadModifier, true);
                keys.FormKeyUp(Qt::Key_Enter);
            }
            break;
        }
        case ListClick: {
            const int row = RandomRow();
            const bool shift = std::bernoulli_distribution(0.2)(rng_);
            std::snprintf(current_, sizeof current_, "list click %d%s", row + 1, shift ? " (shift)" : "");
            keys.CuelistMouseDown(shift);
            keys.CuelistClickCell(row);
            keys.CuelistMouseDown(false);
            break;
        }
        case Render: {
            // Mostly short spans, so that actions land inside fades, loops and playlist changes.
            const double r = std::uniform_real_distribution<double>(0, 1)(rng_);
            // 40% of renders last 0–50 ms, 45% 50–500 ms and 15% 500–3000 ms.
            const int ms = r < 0.4    ? std::uniform_int_distribution<int>(0, 50)(rng_)
                           : r < 0.85 ? std::uniform_int_distribution<int>(50, 500)(rng_)
                                      : std::uniform_int_distribution<int>(500, 3000)(rng_);
            std::snprintf(current_, sizeof current_, "render %d ms", ms);
            Advance(ms);
            break;
        }
        case ReloadShow:
            // Loaded as the program loads it: the show control releases the old show's chains.
            show_->Load(WriteSoakShow(show_->dir));
            edits_ = std::make_unique<ShowEdits>(show_->cues.File());
            // The reloaded show builds new chains, so earlier handle counts per row no longer
            // apply.
            handlesAfterStopAll_.clear();
            break;
        case FreshEngine:
            // A failed check records the failure and ends the walk instead of building a new
            // engine.
            if (CheckNothingLeft("before a fresh engine")) Fresh();
            break;
        case Rewind:
            t.btnRewindClick();
            break;
        case DeliverEvents:
            audio::ProcessEvents();
            // Calls the handler again if it asked for a later call.
            if (midiLater_) {
                midiLater_ = false;
                midi_->Notification();
            }
            break;
        case MidiMessage:
            MidiIn();
            break;
        case ListEdit:
            EditList();
            break;
        default:
            break;
    }
}

// Renders in whole 10 ms steps, rounding up: 55 ms renders six steps, or 60 ms, and 0 ms renders
// nothing.
void OfflineSoak::Advance(int ms) {
    std::vector<float> out(static_cast<std::size_t>(kFramesPerStep) * 2);
    for (int done = 0; done < ms; done += kStepMs) {
        audio::OfflineAdvance(1, kFramesPerStep, out.data());
        renderedFrames_ += kFramesPerStep;
        audio::ProcessEvents();
        TickTimers(kStepMs);
    }
}

// The show's timers tick on the rendered clock, as they would on the wall clock beside a sound
// card. (Their own threads still tick inside the show's waits, as in the program.)
void OfflineSoak::TickTimers(int ms) {
    ShowControl& show = *show_->show;
    // timerElapsed_ is indexed by a timer's place in this array, so the order must stay fixed.
    TSVATimer* timers[] = {&show.RunTimerT, &show.TDelay, &show.LoopTimer, &show.AdvTimer1, &show.FadeT};
    for (std::size_t i = 0; i < std::size(timers); ++i) {
        TSVATimer& t = *timers[i];
        // A disabled timer, or one with no interval, loses its count.
        if (!t.Enabled() || t.Interval() <= 0) {
            timerElapsed_[i] = 0;
            continue;
        }
        timerElapsed_[i] += ms;
        // Fires once when the count reaches the interval and restarts from 0, dropping the
        // remainder: with a 45 ms interval and 10 ms steps it fires every 50 ms of rendered time.
        if (timerElapsed_[i] < t.Interval()) continue;
        timerElapsed_[i] = 0;
        if (t.OnTimer) t.OnTimer(t);
    }
}

void OfflineSoak::StopAll() {
    // stopAlls_ counts every Stop All this walk presses.
    ++stopAlls_;
    show_->show->StopAll();
    CheckStopped();
}

bool OfflineSoak::CheckStopped() {
    ShowControl& show = *show_->show;
    // Whatever the stopped cues still had queued is delivered now; none of it may start a cue.
    for (int i = 0; i < 4 && audio::ProcessEvents() > 0; ++i) {
    }
    const auto& rt = show_->cues.Runtime();
    for (int r = 0; r < show.RowCount(); ++r) {
        const auto i = static_cast<std::size_t>(r);
        if (rt.CueRunning[i])
            Fail("line " + std::to_string(r + 1) + " still counts as running after Stop All");
        if (rt.CueMixer[i] && audio::ChannelIsActive(rt.CueMixer[i]) == audio::ACTIVE_PLAYING)
            Fail("line " + std::to_string(r + 1) + " still plays after Stop All");
    }
    std::vector<float> out(static_cast<std::size_t>(kFramesPerStep) * 2);
    // Mixed late, Stop All lands a few hundred frames after what was played: from the next step on all
    // is silent.
    const int from = options_.lateQueueFrames > 0 ? 1 : 0;
    // Three checked steps of 441 frames, or 30 ms of output, must all be exactly zero.
    for (int step = 0; step < 3 + from; ++step) {
        audio::OfflineAdvance(1, kFramesPerStep, out.data());
        renderedFrames_ += kFramesPerStep;
        audio::ProcessEvents();
        if (step < from) continue;
        for (float v : out)
            if (v != 0.0f) {
                Fail("the output is not silent after Stop All");
                return false;
            }
    }
    // The same selection after Stop All holds the same chain: any growth is a leaked handle.
    const std::size_t handles = LiveHandles();
    // The first Stop All with a row selected records its handle count; each later one with that
    // row selected must match it.
    const auto [it, first] = handlesAfterStopAll_.emplace(show.SelectedRow(), handles);
    if (!first && it->second != handles)
        Fail("after Stop All with line " + std::to_string(show.SelectedRow() + 1) +
             " selected the engine holds " + std::to_string(handles) + " handles, " +
             std::to_string(it->second) + " the first time");
    return failure_.empty();
}

// Frees each row's mixer and stream and zeroes the entries so nothing later uses them, then
// delivers events as the main loop would before handles are counted.
void OfflineSoak::FreeAllChains() {
    auto& rt = show_->cues.Runtime();
    for (std::size_t i = 0; i < rt.CueStream.size(); ++i) {
        if (rt.CueMixer[i]) audio::StreamFree(rt.CueMixer[i]);
        if (rt.CueStream[i]) audio::StreamFree(rt.CueStream[i]);
        rt.CueMixer[i] = rt.CueStream[i] = 0;
    }
    audio::ProcessEvents();
}

// Stop All leaves the selected row's chain ready, so all chains are freed before the count is
// compared with the baseline from Fresh.
bool OfflineSoak::CheckNothingLeft(const char* when) {
    StopAll();
    if (!failure_.empty()) return false;
    // Stop All keeps the selected row's chain ready; freeing it must leave the engine as it was.
    FreeAllChains();
    std::string kinds;
    const std::size_t live = LiveHandles(&kinds);
    if (live == handlesAtStart_) return true;
    Fail(std::string(when) + ": " + std::to_string(live) + " handles in use after every chain was freed, " +
         std::to_string(handlesAtStart_) + " before the show was loaded (kinds:" + kinds + ")");
    return false;
}

}  // namespace nv::test
