#pragma once
// What remote inputs (text commands from OSC, the web remote, the sync link, the terminal) may do
// to the running show. The show control implements it; the remote side only holds a reference, so
// no network code reaches into the window or the cue tables.
//
// Threads: main thread only. Several calls run nested event loops (waits for a selection to be
// ready), so other commands may be handled inside them.
#include <QString>

namespace nv {

class ShowCommands {
  public:
    virtual ~ShowCommands() = default;

    // The selected row (0-based) and the number of rows of the open show (0 when none is open).
    virtual int SelectedRow() const = 0;
    virtual int RowCount() const = 0;
    // The first row whose lower-case cue call equals `call`, or -1.
    virtual int RowOfCueCall(const QString& call) const = 0;
    // The row hot key `key` (0..30) plays, or -1.
    virtual int HotKeyRow(int key) const = 0;

    // Selects `row` and prepares it as the next cue, waiting at most a second until it is ready.
    virtual void SelectAndPrepare(int row) = 0;
    // Go on the selected cue as a remote command ("Remote" trigger, never echoed to a sync peer).
    virtual void GoRemote() = 0;

    // The transport buttons' actions.
    virtual void Stop() = 0;
    virtual void StopAll() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Fade() = 0;
    virtual void FadeAll() = 0;
    // Hot-key Go (plays the hot key's row, then returns to the selected one).
    virtual void PlayFkey(int key) = 0;

    // Seeks the playing media 10 s (sound) or 100 position units (video) forward or back.
    virtual bool SelectedIsVideo() const = 0;
    virtual void MoveSound(bool forward) = 0;
    virtual void MoveVideo(bool forward) = 0;

    // Full path of the open cue file.
    virtual QString CueFilePath() const = 0;

    // ---- what MIDI input needs besides
    // A show has been read; input that selects rows waits for one.
    virtual bool ShowLoaded() const = 0;
    // Makes `row` the selected one without preparing it.
    virtual void SelectOnly(int row) = 0;
    // Go on the selected cue for an input that names itself (the trigger of the log, e.g. "midi");
    // never echoed to a sync peer.
    virtual void GoTriggered(const QString& trigger) = 0;
    // Stops the row's cue, then prepares the selected cue again (Rewind).
    virtual void StopAndRewind(int row) = 0;
    // Pauses the row's cue where it is, as Pause does for the cue fired last.
    virtual void PauseRow(int row) = 0;
    // Resets the local video player 1 (main) or 2 (secondary): it is closed and started anew.
    // False when there is no such player to reset.
    virtual bool ResetVideoPlayer(int player) { return false; }
};

}  // namespace nv
