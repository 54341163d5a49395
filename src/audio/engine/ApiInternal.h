#pragma once
// Shared plumbing of the call-surface functions: the call lock, per-thread error and device, look-ups.
#include <functional>
#include <mutex>

#include "audio/engine/Channel.h"
#include "audio/engine/Device.h"
#include "audio/engine/Engine.h"

namespace audio {
class SourceStream;
}

namespace audio::detail {

extern thread_local int tlsError;
void SetError(int code);
int CurrentDeviceNumber(Engine& e);
void SetCurrentDeviceNumber(int n);

// Holds the engine's call lock for one call, except inside a device's mix.
class Call {
  public:
    Call() : engine(CurrentEngine()) {
        if (!MixingDevice()) lock_ = std::unique_lock<std::recursive_mutex>(engine.CallLock());
    }
    Engine& engine;

    Channel* FindChannel(DWORD handle) {
        auto* ch = engine.Handles().FindAs<Channel>(handle, Kind::Stream);
        if (!ch) SetError(ERROR_HANDLE);
        return ch;
    }
    // Sends a command for the channel to its device; false (ERROR_NOTAVAIL) from another device's mix.
    // `published` stores what callers should read back at once; it runs only when the command is queued
    // (applied at once, the command publishes the values itself).
    bool Send(Channel* ch, const Command& c, const std::function<void()>& published = {}) {
        Device* mixing = MixingDevice();
        if (mixing && mixing != ch->device) {
            SetError(ERROR_NOTAVAIL);
            return false;
        }
        ch->device->Submit(c, ch->live.load(), published);
        return true;
    }

    // Calls that make, register or free objects cannot run inside a mix (a mix-time sync or DSP procedure).
    static bool OutsideMix() {
        if (!MixingDevice()) return true;
        SetError(ERROR_NOTAVAIL);
        return false;
    }

  private:
    std::unique_lock<std::recursive_mutex> lock_;
};

inline BOOL Ok() {
    SetError(ERROR_OK);
    return 1;
}
inline BOOL Fail(int code) {
    SetError(code);
    return 0;
}

// Marks the channel and everything it pulls from as reachable by its device's mix.
void MarkLive(Channel* ch);
// The stream at the bottom of a chain (the file, URL, MIDI or CD stream), or nullptr for mixers.
SourceStream* BottomSource(Channel* ch);
// Registers a new channel made on the current device; returns its handle (0 and ERROR_MEM when full).
DWORD Register(Engine& e, Channel* ch);

}  // namespace audio::detail
