#pragma once
// What drives a device's mix: a sound card (PortAudio), a clock thread ("no sound"), or nothing at all
// (offline: the caller advances time).
//
// Threads: Open/Start/Stop/Close on the caller's thread under the engine's call lock. While started, the
// back end calls the render function from its own thread; Stop() returns only when it no longer does.
#include <functional>
#include <string>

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
};

}  // namespace audio
