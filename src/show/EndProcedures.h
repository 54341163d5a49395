#pragma once
// What happens when a cue's channel reaches its end or stop position, when a fade or a level
// change ends, when a playlist entry ends, and the seamless loop of loop and vamp cues.
//
// Threads: the procedures that change the show run on the main thread (the engine queues them to
// audio::ProcessEvents). The loop jump runs inside the device's mix and reads only the row's
// LoopContext, which the main thread fills before it sets the sync.
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "audio/engine/Types.h"

namespace nv {

class ShowControl;

class EndProcedures {
  public:
    explicit EndProcedures(ShowControl& show);
    ~EndProcedures();

    // Sync setters: each returns the sync handle (0 when the engine refused it).
    audio::HSYNC SetCueEndSync(audio::DWORD channel, audio::DWORD type, audio::QWORD param);
    audio::HSYNC SetFadeEndSync(audio::DWORD channel, audio::DWORD type = 0);
    audio::HSYNC SetCueFadeEndSync(audio::DWORD channel);
    audio::HSYNC SetPlaylistEndSync(audio::DWORD channel);
    // A mix-time sync at `stopBytes` that jumps back to the row's start time.
    audio::HSYNC SetLoopSync(int row, audio::DWORD channel, audio::QWORD stopBytes);

    // The fade end procedure and its user pointer, for a sync set inside the mix.
    static audio::SyncProc* FadeEndProcedure() { return &FadeEndProc; }
    void* FadeEndUser() { return this; }

    // The procedures themselves (main thread).
    void EndIndependent(audio::DWORD channel);
    void EndIndependentFade(audio::DWORD channel, audio::HSYNC handle);
    void EndIndependentCueFade(audio::DWORD channel, audio::DWORD attribute);
    void EndPlaylist(audio::DWORD channel);
    void CdEnd(audio::HSTREAM cdStream);

  private:
    struct LoopContext {
        std::atomic<audio::QWORD> startBytes{0};
    };
    LoopContext& Loop(int row);
    void Advance();
    int FirstRowOf(audio::DWORD channel) const;
    int LastRowOf(audio::DWORD channel) const;

    static void CueEndProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user);
    static void FadeEndProc(audio::HSYNC handle, audio::DWORD channel, audio::DWORD, void* user);
    static void CueFadeEndProc(audio::HSYNC, audio::DWORD channel, audio::DWORD data, void* user);
    static void PlaylistEndProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user);
    static void LoopJumpProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user);

    ShowControl& show_;
    std::vector<std::unique_ptr<LoopContext>> loops_;
};

}  // namespace nv
