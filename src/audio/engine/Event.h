#pragma once
// What the rendering side reports to the main thread, and the commands it takes in. Both are plain
// values so that they travel through lock-free queues.
#include <array>
#include <cstdint>

#include "audio/engine/Types.h"

namespace audio {

class Object;
class Channel;

struct Event {
    enum Type : std::uint8_t { SyncFired, Release };
    Type type = SyncFired;
    bool onetime = false;
    SyncProc* proc = nullptr;
    void* user = nullptr;
    DWORD sync = 0;
    DWORD channel = 0;
    DWORD data = 0;
    Object* object = nullptr;  // the sync (SyncFired) or the object tree to free (Release)
};

// Where rendering puts its events: a device's queue to the main thread, or the engine's own list when a
// channel is rendered outside any device.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void Push(const Event& event) = 0;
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
    };
    Type type = Play;
    Channel* channel = nullptr;
    Object* object = nullptr;
    std::int64_t value = 0;  // frames, flags, restart
    DWORD attribute = 0;
    float target = 0;
    bool logarithmic = false;
    std::array<float, 4> params{};
};

}  // namespace audio
