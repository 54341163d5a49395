#pragma once
// The show control: selection, Go, the transport, fades, the end of cues, the run timer and the
// keys, built over the cue list, the cue channels and the level faders. Each concern is its own
// class (CueDispatch, GoOperation, ControlCues, Transport, Fades, EndProcedures, RunTimer,
// KeyControl); this object owns them with the state they share and is what the window, the
// headless program and the remote inputs talk to.
//
// Threads: main thread only. Sync procedures reach it through the engine's event delivery on the
// main thread (audio::ProcessEvents); the two that run inside the mix (loop jump, second stage of
// an extended fade) read only contexts owned by EndProcedures and Fades. Destroy this object only
// after the engine was freed (or every chain it built was stopped).
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "cuelist/CueList.h"
#include "remote/ShowCommands.h"
#include "show/CueEditorFields.h"
#include "show/EditorKinds.h"
#include "show/ShowPanel.h"
#include "show/ShowState.h"
#include "support/TSVATimer.h"

namespace nv {

class OperatorPort;
class CueList;
class CueChannels;
class OutputDevices;
class LevelFaders;
class Fader;
class CueDispatch;
class GoOperation;
class ControlCues;
class Transport;
class Fades;
class EndProcedures;
class RunTimer;
class KeyControl;

struct ShowOptions {
    int bumpWait = 16;                     // ms before an advance that waits
    int fadeDur = 10;                      // global fade time, tenths of a second
    std::uint32_t clockColour = 0xFFFF00;  // 0xRRGGBB, the clock's font colour
    int playCaptionMode = 0;               // 0 line number, 1 cue call
    int playKey = 13;                      // 13 Enter, 32 Space
    bool pageDownPlays = false;
    bool darkBlack = false;  // the Black list scheme (editor colours)
    int goGuardMs = 0;       // a second Play within this time is ignored; 0 = off
};

// What the later subsystems plug into the dispatch; unset ones are left out of the show.
struct ShowHooks {
    // Kind "9": send the cue's OSC command text.
    std::function<void(const QString& command)> oscCue;
    // Kinds "3", "7": the cue's action on DMX, the lighting program. False when the selection must
    // not move on now (the DMX cue did not run; the lighting cue waits for its "done" and moves the
    // selection on itself, or was not sent again).
    std::function<bool(int row)> dmxCue, lightingCue;
    // Kind "7" is selected outside the cue editor: tells the operator when the lighting program is
    // not connected.
    std::function<void(int row)> lightingSelected;
    // Stop All ran: waits of the links for their peers end without moving the selection.
    std::function<void()> allStopped;
    // Kinds "6", "10": sends the MIDI message or the mixer commands the selection parsed; false when
    // nothing was sent (the selection then stays).
    std::function<bool(int row)> midiCue, mixerCue;
    // Kinds "6" and "10": the selection parses the cue's command text (the parsers tell the
    // operator what is wrong with it); false when it is not valid.
    std::function<bool(const QString&command)> midiParse, mixerParse;
    // The cue editor's check of a mixer cue's channel list: like mixerParse, but on channel states
    // of its own, so checking a cue never changes what the next mixer cue sends.
    std::function<bool(const QString& command)> mixerCheck;
    // Video cues: selection, Go and the transport's commands ("stop", "cpause", "pause",
    // "outfade1000", "resume", "stopall") belong to the video link; `forward` seeks.
    std::function<void(int row)> videoSelected, videoGo;
    // Video cues: read the cue's times and prepare its player while the selection parses the
    // cue; may mark the cue unplayable.
    std::function<void(int row)> videoParse;
    // Whether the player of the row's video cue is paused.
    std::function<bool(int row)> videoPlayerPaused;
    std::function<void(int row, const QString& command)> videoCommand;
    std::function<void(bool forward)> videoMove;
    // The cue editor's test of a raw player command ("!" and the command).
    std::function<void(const QString& command)> videoRaw;
    // Resets the local video player 1 (main) or 2 (secondary); false for another number.
    std::function<bool(int player)> videoReset;
    // Play-button sync: "play", "stop", "goto N" for the second machine.
    std::function<void(const QString& text)> syncEcho;
    // Written at the end of every preparation (the Stream Deck file).
    std::function<void()> streamDeck;
    // The web remote hears the new selection.
    std::function<void(int row)> remoteNext;
    // The view moves the list's selection (and its highlight) to the row.
    std::function<void(int row)> rowSelected;
    // End: the main window goes behind the other windows.
    std::function<void()> sendBehind;
    // Ctrl+T: the show timer's direction.
    std::function<void()> timerDirection;
    // The main window is asked to take the keyboard focus.
    std::function<void()> focusList;
};

class ShowControl : public ShowCommands, private CueLoadObserver {
  public:
    ShowControl(OperatorPort& op, CueList& cues, CueChannels& channels, OutputDevices& devices,
                LevelFaders& faders, Fader& RxSlider1, Fader& RxSlider2, Fader& Pan1, ShowOptions options);
    ~ShowControl() override;
    ShowControl(const ShowControl&) = delete;
    ShowControl& operator=(const ShowControl&) = delete;

    // ---- the parts
    CueDispatch& Dispatch() { return *dispatch_; }
    GoOperation& Go() { return *go_; }
    ControlCues& Control() { return *control_; }
    Transport& Transports() { return *transport_; }
    Fades& Fading() { return *fades_; }
    EndProcedures& Ends() { return *ends_; }
    RunTimer& Runs() { return *run_; }
    KeyControl& Keys() { return *keys_; }

    // ---- what they share
    OperatorPort& Op() { return op_; }
    CueList& Cues() { return cues_; }
    CueChannels& Channels() { return channels_; }
    OutputDevices& Devices() { return devices_; }
    LevelFaders& Faders() { return faders_; }
    Fader& Left() { return RxSlider1_; }
    Fader& Right() { return RxSlider2_; }
    Fader& Pan() { return Pan1_; }
    ShowState& State() { return state_; }
    ShowPanel& Panel() { return panel_; }
    ShowOptions& Options() { return options_; }
    ShowHooks& Hooks() { return hooks_; }
    CueEditorFields& Editor() { return editor_; }
    // The cue editor's list of cue kinds.
    EditorKinds& Kinds() { return kinds_; }

    // The threaded timers of the main window.
    TSVATimer RunTimerT;
    TSVATimer TDelay;
    TSVATimer LoopTimer;
    TSVATimer AdvTimer1;
    TSVATimer FadeT;
    // The program is closing: the five timers stop and lose their handlers, so a tick (even of a
    // timer that something switches on again while the show is torn down) reaches nothing.
    void StopTimersForClose();

    // ---- helpers for the parts
    int CurrentRow() const;
    int LastRow() const;
    bool ValidRow(int row) const;
    QString Cell(int col, int row) const;
    // The selected row's cell.
    QString Sel(int col) const { return Cell(col, CurrentRow()); }
    // Paints the row's colour strip.
    void ColourRow(int row, std::uint32_t rgb);
    // Gives the row its kind colour back and clears its time cells.
    void Repaint(int row);
    void SetGridText(int col, int row, const QString& text, std::optional<std::uint32_t> foreground = {});
    // The engine's state of the row's mixer.
    unsigned MixerState(int row) const;
    bool MixerPlaying(int row) const;
    bool MixerPaused(int row) const;
    // Makes `row` the selected row in the list (the view follows) without preparing it.
    void SelectRow(int row);
    // Waits, with events running, until the selection is ready or `ms` passed.
    void WaitForSelection(int ms);
    void ClearRowRuntime(int row);
    // Frees the row's chain in the engine (not only forgets it) and clears its handles, syncs and marks.
    void ReleaseRowChain(int row);

    // ---- ShowCommands
    int SelectedRow() const override;
    int RowCount() const override;
    int RowOfCueCall(const QString& call) const override;
    int HotKeyRow(int key) const override;
    void SelectAndPrepare(int row) override;
    void GoRemote() override;
    void Stop() override;
    void StopAll() override;
    void Pause() override;
    void Resume() override;
    void Fade() override;
    void FadeAll() override;
    void PlayFkey(int key) override;
    bool SelectedIsVideo() const override;
    void MoveSound(bool forward) override;
    void MoveVideo(bool forward) override;
    QString CueFilePath() const override;
    bool ShowLoaded() const override;
    void SelectOnly(int row) override;
    void GoTriggered(const QString& trigger) override;
    void StopAndRewind(int row) override;
    void PauseRow(int row) override;
    bool ResetVideoPlayer(int player) override;

  private:
    // A new cue file replaces the show: the run timer stops, the old show's chains are released
    // (their sounds stop) and the next selection stops everything first.
    void CueFileOpening() override;

    OperatorPort& op_;
    CueList& cues_;
    CueChannels& channels_;
    OutputDevices& devices_;
    LevelFaders& faders_;
    Fader& RxSlider1_;
    Fader& RxSlider2_;
    Fader& Pan1_;
    ShowState state_;
    ShowPanel panel_;
    ShowOptions options_;
    ShowHooks hooks_;
    CueEditorFields editor_;
    EditorKinds kinds_;

    std::unique_ptr<EndProcedures> ends_;
    std::unique_ptr<Fades> fades_;
    std::unique_ptr<CueDispatch> dispatch_;
    std::unique_ptr<GoOperation> go_;
    std::unique_ptr<ControlCues> control_;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<RunTimer> run_;
    std::unique_ptr<KeyControl> keys_;
};

}  // namespace nv
