#pragma once
// What the show control knows between events: the selected cue as parsed from its row, the cue
// fired last, the fade and pause bookkeeping, and the flags that keep automatic actions away while
// the operator edits or a cue check runs. One plain struct so that every operation reads the same
// facts; each member is written by the operation that owns it.
//
// Threads: main thread only. The audio side never reads it; what it needs is handed over by value
// in sync contexts.
#include <QString>
#include <cstdint>

namespace nv {

// What the selected cue's advance setting asks for.
namespace AdvanceMode {
inline constexpr int None = 0;
inline constexpr int AtEnd = 1;
inline constexpr int AtStart = 2;
inline constexpr int AtFade = 3;
inline constexpr int AtVideoPause = 4;
inline constexpr int AtLoad = 5;
inline constexpr int SecondAtEnd = 7;
inline constexpr int SecondAtStart = 8;
inline constexpr int SecondAtVideoPause = 10;
inline constexpr int SecondAtLoad = 11;
}  // namespace AdvanceMode

// The actions of a control cue.
namespace CueAction {
inline constexpr int Play = 0;
inline constexpr int Pause = 1;
inline constexpr int Resume = 2;
inline constexpr int FadeOut = 3;
inline constexpr int Stop = 4;
inline constexpr int WaitForEnd = 5;
inline constexpr int EndVamp = 6;
inline constexpr int FadeToPause = 7;
inline constexpr int PlayLoaded = 8;
}  // namespace CueAction

struct ShowState {
    // ---- the selected cue, parsed from its row
    QString CurrentKind;
    bool VideoCue = false;
    bool ControlCue = false;
    int ControlTarget = -1;
    bool CueUnplayable = false;
    bool LoopCue = false;
    bool VampCue = false;
    bool WaitForEndMark = false;
    bool EndVampMark = false;
    bool AutoPlay = false;
    int AdvanceMode = 0;
    int ActionCode = 0;
    int FadeTimeMs = 0;
    bool AutoFadeOn = false;  // AutoFade is negative: the run timer fades the cue near its end
    bool MixActive = false;
    int MixTimeMs = 0;
    double StartSeconds = 0;
    double StopSeconds = 0;
    bool CrossFadeOn = false;
    int TimelineSourceRow = -1;
    double TimelineSpot = 9999999;
    bool ClockArmed = false;
    bool SelectionDone = true;
    bool StopAllOnNextSelect = false;
    // The row the selected-cue state was last parsed from (-1: none since the show was read). A Go
    // on another row prepares that row first instead of firing it on stale state.
    int PreparedRow = -1;
    int PlayCaptionMode = 0;
    bool EditActive = false;
    // A delete was confirmed (set before the file is cut): the cue editor's Delete leaves then.
    bool CueDeleted = false;
    bool HoldAdvance = false;
    int PlayingRow = 0;
    int SelectedMixTenths = 0;
    int ActionFadeTenths = 0;
    bool LoadingControls = false;

    // ---- Go
    int LastSoundRow = -1;
    int LastVideoRow = -1;
    int LastStartedRow = -1;
    std::uint64_t StopPosition = 0;
    int SavedTopRow = 0;

    // ---- stop, pause, resume
    bool PauseFadeOnly = false;
    float PausedVolume = 0;
    float PausedPan = 0;
    int ResumeFadeTenths = 0;
    bool CheckRunning = false;
    bool StoppingAll = false;

    // ---- fades and ends
    float FadeTarget = 0;
    int MixElapsed = 0;
    int LastEndedRow = -1;

    // ---- video players: the row last started or resumed on each (-1 none)
    int MainVideoPrevRow = -1;
    int SecondVideoPrevRow = -1;
    QString LastVideoStartText;  // start position text of the video cue prepared last

    // ---- delay cue counting down
    int DelayRow = -1;

    // ---- time of day
    int ClockMinutesToWait = 0;
    int ClockMinuteCount = 0;
};

}  // namespace nv
