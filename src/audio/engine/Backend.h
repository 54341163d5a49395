#pragma once
// What drives a device's mix: a sound card (PortAudio), a clock thread ("no sound"), or nothing at all
// (offline: the caller advances time).
//
// Threads: Open/Start/Stop/Close on the caller's thread under the engine's call lock. While started, the
// back end calls the render function from its own thread; Stop() returns only when it no longer does.
// Supervise and State may also be called from the engine's device watchdog thread: back ends that can
// lose their output make all five safe against each other.
#include <functional>
#include <string>
#include <vector>

namespace audio {

class Backend {
  public:
    using RenderFn = std::function<void(float* out, int frames)>;

    virtual ~Backend() = default;
    // Opens the output; fills the period (frames per callback) and latency. Returns an ERROR_* code.
    virtual int Open(int rate, int channels, RenderFn render) = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // True when a thread of the back end renders the device (false for offline devices).
    virtual bool Threaded() const = 0;
    // True when changes to what the device plays must wait in its queue for the next mix (as they must
    // while another thread renders).
    virtual bool QueuesCommands() const { return Threaded(); }
    virtual int PeriodFrames() const = 0;
    virtual int LatencyMs() const = 0;
    virtual int Rate() const = 0;

    // An output that can go away under a running program (a sound server that restarts, an unplugged
    // card) notices it here, keeps time without it and brings it back. Called every ~100 ms by the
    // watchdog; returns what should be reported (each change once), in order.
    virtual std::vector<std::string> Supervise() { return {}; }
    // DEVICE_STATE_* (Types.h).
    virtual unsigned State() const { return 0; }
};

}  // namespace audio
