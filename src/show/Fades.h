#pragma once
// Fades: the Fade button, Fade All, control-cue fade-outs in the three volume curves (the
// "Extended Fade" in two stages, the second started inside the mix when the first ends), and the
// level follow that moves the main faders while a level change runs.
//
// Threads: main thread, except SecondStage, which runs inside the device's mix and reads only its
// own context.
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "audio/engine/Types.h"
#include "show/VolumeSlides.h"

namespace nv {

class ShowControl;

class Fades {
  public:
    explicit Fades(ShowControl& show);
    ~Fades();

    void btnQFadeClick();
    void FadeAllClick();
    // The fade-out of a control cue's target (whose channel the control cue has taken over),
    // over ActionFadeTenths, in the volume curve in use; then the level follow starts.
    void ActionFadeOut(int controlRow, audio::DWORD channel);
    // Every volume slide of the show goes through here, so that Pause can hold it and Resume finish it.
    VolumeSlides& Slides() { return slides_; }

    void FadeTTimer();
    void StartFadeT();
    void StopFadeT();

  private:
    // What the second stage needs, filled on the main thread before the first stage starts.
    struct StageContext {
        std::atomic<unsigned> secondStageMs{0};
        audio::SyncProc* fadeEnd = nullptr;
        void* fadeEndUser = nullptr;
    };
    void ExtendedFirstStage(int row, audio::DWORD channel, float target, int timeMs);
    StageContext& Context(int row);
    static void SecondStage(audio::HSYNC handle, audio::DWORD channel, audio::DWORD data, void* user);
    static void LogSecondStage(audio::HSYNC handle, audio::DWORD channel, audio::DWORD data, void* user);

    ShowControl& show_;
    VolumeSlides slides_;
    std::vector<std::unique_ptr<StageContext>> contexts_;
    std::map<audio::DWORD, int> logRows_;  // channel -> row, for the second stage's log line
};

}  // namespace nv
