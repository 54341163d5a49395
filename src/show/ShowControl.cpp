/*
 * Builds the show control's parts, wires the five timers and the end-of-stream callback to them,
 * and offers the row, grid and mixer helpers that the parts share. Each part is given this object
 * and reaches the others and the shared state through its accessors. The remote commands mostly
 * check the row and then hand on to Transport, Fades, GoOperation, KeyControl or CueDispatch. A
 * new cue file reaches CueFileOpening through the cue list's observer list, which the constructor
 * joins and the destructor leaves.
 */
#include "show/ShowControl.h"

#include <cmath>

#include "audio/CueChannels.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "show/ControlCues.h"
#include "show/CueDispatch.h"
#include "show/EndProcedures.h"
#include "show/Fades.h"
#include "show/GoOperation.h"
#include "show/KeyControl.h"
#include "show/RunTimer.h"
#include "show/Transport.h"
#include "support/Delay.h"

namespace nv {
namespace {
// Timer periods in milliseconds; kWaitStepMs is the polling step of WaitForSelection.
constexpr int kRunTimerMs = 100;
constexpr int kLoopTimerMs = 10;
constexpr int kFadeTMs = 100;
constexpr int kSelectionWaitMs = 1000;
constexpr int kWaitStepMs = 10;
}  // namespace

ShowControl::ShowControl(OperatorPort& op, CueList& cues, CueChannels& channels, OutputDevices& devices,
                         LevelFaders& faders, Fader& RxSlider1, Fader& RxSlider2, Fader& Pan1,
                         ShowOptions options)
    : op_(op),
      cues_(cues),
      channels_(channels),
      devices_(devices),
      faders_(faders),
      RxSlider1_(RxSlider1),
      RxSlider2_(RxSlider2),
      Pan1_(Pan1),
      options_(options) {
    // The caption mode is copied into the shared state, where the parts read it.
    state_.PlayCaptionMode = options_.playCaptionMode;
    ends_ = std::make_unique<EndProcedures>(*this);
    fades_ = std::make_unique<Fades>(*this);
    dispatch_ = std::make_unique<CueDispatch>(*this);
    go_ = std::make_unique<GoOperation>(*this);
    control_ = std::make_unique<ControlCues>(*this);
    transport_ = std::make_unique<Transport>(*this);
    run_ = std::make_unique<RunTimer>(*this);
    keys_ = std::make_unique<KeyControl>(*this);

    RunTimerT.SetInterval(kRunTimerMs);
    RunTimerT.OnTimer = [this](TSVATimer&) { run_->RunTimerTimer(); };
    TDelay.OnTimer = [this](TSVATimer&) { run_->TDelayTimer(); };
    LoopTimer.SetInterval(kLoopTimerMs);
    LoopTimer.OnTimer = [this](TSVATimer&) { run_->LoopTimerTimer(); };
    // A bumpWait of zero or less falls back to a 1 ms interval; the default 16 stays 16.
    AdvTimer1.SetInterval(options_.bumpWait > 0 ? options_.bumpWait : 1);
    AdvTimer1.OnTimer = [this](TSVATimer&) { run_->ADVTimer1Timer(); };
    FadeT.SetInterval(kFadeTMs);
    FadeT.SetThreadPriority(TimerThreadPriority::Lower);
    FadeT.OnTimer = [this](TSVATimer&) { fades_->FadeTTimer(); };
    // Ends of streams reported by the cue channels are handed to EndProcedures.
    channels_.onCdEnd = [this](audio::HSTREAM s) { ends_->CdEnd(s); };
    cues_.AddObserver(this);
}

ShowControl::~ShowControl() {
    // The observer and the end callback are removed before the timers are switched off; the timer
    // handlers themselves stay set here.
    cues_.RemoveObserver(this);
    channels_.onCdEnd = nullptr;
    for (TSVATimer* t : {&RunTimerT, &TDelay, &LoopTimer, &AdvTimer1, &FadeT})
        t->SetEnabled(false);
}

void ShowControl::StopTimersForClose() {
    for (TSVATimer* t : {&RunTimerT, &TDelay, &LoopTimer, &AdvTimer1, &FadeT}) {
        t->SetEnabled(false);
        t->OnTimer = nullptr;
    }
}

int ShowControl::CurrentRow() const {
    return cues_.CurrentRow;
}

int ShowControl::LastRow() const {
    // -1 for an empty table, so loops up to LastRow run zero times.
    return cues_.Table().RowCount() - 1;
}

bool ShowControl::ValidRow(int row) const {
    // The row must exist both in the table and in the runtime arrays, so a row that passes can
    // index CueStream and the other runtime arrays.
    return row >= 0 && row < cues_.Table().RowCount() &&
           static_cast<std::size_t>(row) < cues_.Runtime().CueStream.size();
}

QString ShowControl::Cell(int col, int row) const {
    if (row < 0 || row >= cues_.Table().RowCount()) return {};
    return cues_.Table()[col][row];
}

void ShowControl::ColourRow(int row, std::uint32_t rgb) {
    if (row < 0 || row >= cues_.Grid().RowCount()) return;
    // Column 1 holds the colour strip; Changed tells the grid to redraw that cell.
    cues_.Grid().Cell(1, row).background = rgb;
    cues_.Grid().Changed(1, row);
}

void ShowControl::Repaint(int row) {
    cues_.Setrowcolor(row);
}

void ShowControl::SetGridText(int col, int row, const QString& text,
                              std::optional<std::uint32_t> foreground) {
    if (row < 0 || row >= cues_.Grid().RowCount()) return;
    GridCell& c = cues_.Grid().Cell(col, row);
    // Skips the write and the Changed notification when nothing would change; with no foreground
    // given, only the text is compared.
    if (c.text == text && (!foreground || c.foreground == foreground)) return;
    c.text = text;
    if (foreground) c.foreground = foreground;
    cues_.Grid().Changed(col, row);
}

unsigned ShowControl::MixerState(int row) const {
    if (!ValidRow(row)) return audio::ACTIVE_STOPPED;
    const audio::DWORD mixer = cues_.Runtime().CueMixer[static_cast<std::size_t>(row)];
    // A row without a mixer handle (0) counts as stopped and is not passed to the engine.
    return mixer ? audio::ChannelIsActive(mixer) : audio::ACTIVE_STOPPED;
}

bool ShowControl::MixerPlaying(int row) const {
    const unsigned s = MixerState(row);
    // Stalled counts as playing too.
    return s == audio::ACTIVE_PLAYING || s == audio::ACTIVE_STALLED;
}

bool ShowControl::MixerPaused(int row) const {
    return MixerState(row) == audio::ACTIVE_PAUSED;
}

void ShowControl::SelectRow(int row) {
    if (row < 0 || row >= cues_.Grid().RowCount()) return;
    cues_.CurrentRow = row;
    if (hooks_.rowSelected) hooks_.rowSelected(row);
}

void ShowControl::WaitForSelection(int ms) {
    // Delay runs events, so the selection can set SelectionDone while this waits. With ms = 1000
    // it makes at most 100 steps of 10 ms, and it returns at once if the selection is already
    // done.
    for (int waited = 0; !state_.SelectionDone && waited < ms; waited += kWaitStepMs)
        Delay(kWaitStepMs);
}

void ShowControl::ClearRowRuntime(int row) {
    if (!ValidRow(row)) return;
    auto& rt = cues_.Runtime();
    const auto i = static_cast<std::size_t>(row);
    // Only the run marks are cleared; handles and syncs are left to ReleaseRowChain.
    rt.CueRunning[i] = false;
    rt.CueLength[i] = 0;
    rt.CueFadeToPause[i] = false;
    rt.CueLoaded[i] = false;
}

void ShowControl::CueFileOpening() {
    RunTimerT.SetEnabled(false);
    state_.StopAllOnNextSelect = true;
    // -1 makes the next Go prepare its row first, instead of using state parsed from the old list.
    state_.PreparedRow = -1;
    // Until a cue of the new list is prepared, Play names none (no number left from the old list).
    panel_.PlayCaption = QStringLiteral("&Play");
    panel_.PlayEnabled = false;
    panel_.Changed();
    // The load clears the handle arrays, after which nothing could reach the old show's chains
    // any more: not Stop All, not a fade, and an end sync still set on one would act on a row of
    // the new show. So they are released now, as Stop All would.
    fades_->StopFadeT();
    // The loop runs over the runtime arrays, which hold the old show's chains, rather than over
    // the table.
    for (std::size_t i = 0; i < cues_.Runtime().CueStream.size(); ++i) {
        ReleaseRowChain(static_cast<int>(i));
        Repaint(static_cast<int>(i));
    }
}

// Precondition: row indexes the runtime arrays; unlike ClearRowRuntime, nothing here checks it.
void ShowControl::ReleaseRowChain(int row) {
    auto& rt = cues_.Runtime();
    const auto i = static_cast<std::size_t>(row);
    // Zero handles are skipped; the mixer is freed before its source stream.
    if (rt.CueMixer[i]) audio::StreamFree(rt.CueMixer[i]);
    if (rt.CueStream[i]) audio::StreamFree(rt.CueStream[i]);
    rt.CueStream[i] = 0;
    rt.CueMixer[i] = 0;
    rt.CueSync[i] = 0;
    rt.CueFadeSync[i] = 0;
    ClearRowRuntime(row);
}

// ---- remote commands

int ShowControl::SelectedRow() const {
    return cues_.CurrentRow;
}

int ShowControl::RowCount() const {
    return cues_.Table().RowCount();
}

int ShowControl::RowOfCueCall(const QString& call) const {
    const auto& keys = cues_.Runtime().CueCallKey;
    // Linear search: when calls repeat, the first matching row wins, and -1 means none matched.
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == call) return static_cast<int>(i);
    return -1;
}

int ShowControl::HotKeyRow(int key) const {
    // Keys outside 0..kHotKeySlots-1 give -1 instead of indexing HotKeyRows.
    if (key < 0 || key >= kHotKeySlots) return -1;
    return cues_.HotKeyRows[static_cast<std::size_t>(key)];
}

void ShowControl::SelectAndPrepare(int row) {
    // Out-of-range rows are ignored; otherwise the row is selected first, so that the dispatch
    // prepares that row.
    if (row < 0 || row >= RowCount()) return;
    SelectRow(row);
    dispatch_->ClickCueList();
}

void ShowControl::GoRemote() {
    // Remote Go is ignored on an empty list; the trigger name passed on is "Remote".
    if (RowCount() == 0) return;
    go_->GoWhenReady(QStringLiteral("Remote"), false);
}

void ShowControl::Stop() {
    transport_->btnStopClick();
}

void ShowControl::StopAll() {
    transport_->btnStopAllClick();
}

void ShowControl::Pause() {
    transport_->btnPauseClick();
}

void ShowControl::Resume() {
    transport_->btnNotClick();
}

void ShowControl::Fade() {
    fades_->btnQFadeClick();
}

void ShowControl::FadeAll() {
    fades_->FadeAllClick();
}

void ShowControl::PlayFkey(int key) {
    keys_->PlayFkey(key);
}

bool ShowControl::SelectedIsVideo() const {
    return state_.VideoCue;
}

void ShowControl::MoveSound(bool forward) {
    // Seeks the cue that was started last as a sound, which need not be the selected one.
    const int row = state_.LastSoundRow;
    if (!ValidRow(row)) return;
    const audio::DWORD ch = cues_.Runtime().CueStream[static_cast<std::size_t>(row)];
    if (!ch) return;
    const double pos = audio::ChannelBytes2Seconds(ch, audio::ChannelGetPosition(ch, audio::POS_BYTE));
    // A negative position leaves the cue where it is.
    if (pos < 0) return;
    // The target is whole seconds plus or minus 10, never below 0: at 23.7 s, back gives 13 s and
    // forward gives 33 s; at 4.2 s, back gives 0.
    const double target = std::max(0.0, std::trunc(pos) + (forward ? 10.0 : -10.0));
    audio::ChannelSetPosition(ch, audio::ChannelSeconds2Bytes(ch, target), audio::POS_BYTE);
}

void ShowControl::MoveVideo(bool forward) {
    // The video link seeks its own player; without one there is nothing to move.
    if (hooks_.videoMove) hooks_.videoMove(forward);
}

QString ShowControl::CueFilePath() const {
    return cues_.CueFileName;
}

bool ShowControl::ShowLoaded() const {
    // A show counts as loaded only when its file is ready and no longer being read.
    return cues_.CueFileReady && !cues_.Reading;
}

void ShowControl::SelectOnly(int row) {
    if (row < 0 || row >= RowCount()) return;
    // Unlike SelectAndPrepare, the row is not prepared.
    SelectRow(row);
}

void ShowControl::GoTriggered(const QString& trigger) {
    if (RowCount() == 0) return;
    go_->GoWhenReady(trigger, false);
}

void ShowControl::StopAndRewind(int row) {
    if (!ValidRow(row)) return;
    transport_->StopPlay(row);
    // The rewind works on the selected row and prepares it again only if that row's mixer is not
    // playing.
    transport_->btnRewindClick();
}

void ShowControl::PauseRow(int row) {
    if (!ValidRow(row)) return;
    // Resume acts on the cue paused last, whichever way it was paused.
    state_.LastSoundRow = row;
    // false pauses the mixer itself, not only its fade.
    transport_->PauseRow(row, false);
}

}  // namespace nv
