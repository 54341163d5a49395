#pragma once
// What the rendering side reports to the main thread, and the commands it takes in. Both are plain
// values so that they travel through lock-free queues.
#include <array>
#include <cstdint>

#include "audio/engine/Types.h"

namespace audio {

class Object;
class Channel;

// A sync that fired outside a mix-time procedure, on its way to the main thread.
struct Event {
    bool onetime = false;
    SyncProc* proc = nullptr;
    void* user = nullptr;
    DWORD sync = 0;
    DWORD channel = 0;
    DWORD data = 0;
    Object* object = nullptr;  // the sync; compared, never followed, until its handle is found again
};

// Where rendering puts its events and the objects it lets go of: a device's queues to the main thread, or
// the engine's own when a command is applied outside any mix.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void Push(const Event& event) = 0;
    // Hands an object (a channel tree, a sync, an effect, a matrix or cache block) over for freeing on the
    // caller side. Never fails and never frees on the calling thread.
    virtual void Release(Object* object) = 0;
    // A mix-time procedure is about to run. A one-time one runs only this once: what it does is part of
    // the render from here on and cannot be played again.
    virtual void MixTimeRan(bool oneTime) {}
};

struct Command {
    enum Type : std::uint8_t {
        Play,
        Pause,
        Stop,
        SetPosition,
        SetAttribute,
        Slide,
        RemoveSource,
        SwapCache,
        AddSync,
        RemoveSync,
        AddEffect,
        RemoveEffect,
        SetEffectParams,
        AddSource,
        SetMatrix,
        Free,
        StopAll,  // every channel playing on the device stops (its output keeps running)
    };
    Type type = Play;
    Channel* channel = nullptr;
    Object* object = nullptr;
    // Made for the command on the caller side and owned by it until applied (a late-mixing device's
    // track for a Play, a lane for an AddSource or AddEffect); released when not used.
    Object* extra = nullptr;
    std::int64_t value = 0;  // frames, flags, restart
    DWORD attribute = 0;
    float target = 0;
    bool logarithmic = false;
    std::array<float, 4> params{};
};

}  // namespace audio
