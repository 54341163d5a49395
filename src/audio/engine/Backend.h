#pragma once
// What drives a device's mix: a sound card (PortAudio), a clock thread ("no sound"), or nothing at all
// (offline: the caller advances time).
//
// Threads: Open/Start/Stop/Close on the caller's thread under the engine's call lock. While started, the
// back end calls the render function from its own thread; Stop() returns only when it no longer does.
// Supervise and State may also be called from the engine's device watchdog thread: back ends that can
// lose their output make all five safe against each other.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace audio {

// Where a back end that keeps a queue on a sound server puts the audio the device's mix gives it: at an
// absolute device frame (0 = the first frame the device rendered), over what was written there before
// when the mix rewrites a span.
class QueueWriter {
  public:
    virtual ~QueueWriter() = default;
    virtual void Write(std::int64_t frame, const float* data, int frames) = 0;
};

// The device's side of a back end that keeps a long queue on a sound server (Device implements it).
class LateMix {
  public:
    virtual ~LateMix() = default;
    // One turn of the mix for a server that has played everything before `heard`: delivers what was
    // heard; applies the changes that wait at the first block from `earliest` on (the first frame the
    // server can still take in time), writing the span they change again; and renders on up to `fillTo`.
    // False, doing nothing, when another thread mixes the device now.
    virtual bool Serve(std::int64_t heard, std::int64_t earliest, std::int64_t fillTo, QueueWriter& writer) = 0;
    virtual std::int64_t WriteHead() const = 0;
    // The span the device keeps (the most it renders ahead of what was heard).
    virtual std::int64_t SpanFrames() const = 0;
    virtual bool ChangesWaiting() const = 0;
};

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
    // How late a change is heard (for a plain queue: its length).
    virtual int LatencyMs() const = 0;
    // The audio kept queued ahead of the speaker.
    virtual int QueueMs() const { return LatencyMs(); }
    virtual int Rate() const = 0;

    // A back end that keeps a long queue on a sound server has the device mix late (LateMixer.h): it is
    // given the device's LateMix before Open and drives it from its own thread; its RenderFn is then
    // only for a clock that keeps time without the server (no queue to rewrite).
    virtual bool MixesLate() const { return false; }
    virtual void SetLateMix(LateMix*) {}
    // After Open: the longest queue it keeps, in frames.
    virtual std::int64_t QueueFrames() const { return 0; }
    // A change for the device waits in its queue: a back end whose thread sleeps until its server asks
    // for sound wakes now. Any thread; never blocks.
    virtual void Wake() {}

    // An output that can go away under a running program (a sound server that restarts, an unplugged
    // card) notices it here, keeps time without it and brings it back. Called every ~100 ms by the
    // watchdog; returns what should be reported (each change once), in order.
    virtual std::vector<std::string> Supervise() { return {}; }
    // DEVICE_STATE_* (Types.h).
    virtual unsigned State() const { return 0; }
};

}  // namespace audio
