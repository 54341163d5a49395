#pragma once
// A sink of a PulseAudio server (or PipeWire's pulse server) through libpulse's asynchronous API.
//
// The stream keeps a long queue on the server (the automatic 250 ms, or the configured buffer) so that a
// busy machine never starves it, and asks the server for a short sink latency (early requests), so what
// the server has taken from the queue is heard within a few milliseconds. The device mixes late
// (LateMixer.h): a change is mixed into the queue from the first block after the server's read position
// plus a margin, and that span is written again at its absolute place in the stream.
//
// The mix runs on the main loop's thread: when the server asks for more, when a change is waiting
// (Wake, from any thread, through an eventfd the loop watches), and on a 10 ms tick.
//
// Outputs that go away. A server that dies or restarts ends the context; its state tells (never a
// callback that came late). The device's time then goes on on a fallback clock (a "no sound" renderer)
// from where the server had played, and a new context is tried every 100 ms; once the server is back
// the new stream takes the mix over. Underruns (the server ran dry) are counted and reported, not taken
// for a loss.
//
// Threads: Open/Start/Stop/Close on caller threads under the engine's call lock, Supervise/State on the
// watchdog thread; libpulse objects are touched only with the main loop's lock held (its own callbacks
// hold it). Wake never blocks. The mix never waits on the server.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/Backend.h"
#include "audio/engine/NoSoundBackend.h"

struct pa_threaded_mainloop;
struct pa_mainloop_api;
struct pa_context;
struct pa_stream;
struct pa_io_event;
struct pa_time_event;

namespace audio {

class PulseBackend : public Backend, public QueueWriter {
  public:
    // `sink`: the server's name of the sink (empty: the server's default). The queue length and the
    // fallback clock's period are read from the engine's settings when the output opens.
    PulseBackend(std::string sink, const std::atomic<std::uint32_t>& bufferMs,
                 const std::atomic<std::uint32_t>& periodMs);
    ~PulseBackend() override;

    int Open(int rate, int channels, RenderFn render) override;
    bool Start() override;
    void Stop() override;
    void Close() override;
    bool Threaded() const override { return true; }
    int PeriodFrames() const override { return minreqFrames_; }
    // How late a change is heard: the sink's latency plus the margin the mix keeps.
    int LatencyMs() const override;
    int Rate() const override { return rate_; }
    bool MixesLate() const override { return true; }
    void SetLateMix(LateMix* mix) override { mix_ = mix; }
    std::int64_t QueueFrames() const override { return spanFrames_; }
    void Wake() override;
    std::vector<std::string> Supervise() override;
    unsigned State() const override { return state_.load(); }

    // The queue kept on the server, in milliseconds.
    int QueueMs() const override;
    // Frames the server ran dry for (underruns), and writes that reached the server too late to be
    // heard where they belonged.
    std::int64_t Underruns() const { return underruns_.load(); }

    // QueueWriter (main loop thread, inside the mix).
    void Write(std::int64_t frame, const float* data, int frames) override;

    // Main loop callbacks (public for the C trampolines).
    void OnContextState();
    void OnStreamState();
    void OnWriteRequest();
    void OnUnderflow();
    void OnWake();
    void OnTick();

  private:
    bool StartLoop();
    void StopLoop();
    bool WaitFor(const std::atomic<bool>& done, int ms);  // lock held; bounded
    void Connect();        // lock held: a new context
    void MakeStream();     // lock held: the context is ready
    void DropConnection();  // lock held
    void Lose(const std::string& why);  // lock held
    void ServeMix();       // lock held
    void Note(std::string text);
    void ArmTick();

    std::string sink_;
    const std::atomic<std::uint32_t>& bufferSource_;
    LateMix* mix_ = nullptr;
    RenderFn render_;
    int rate_ = 44100;
    int channels_ = 2;
    int minreqFrames_ = 441;
    std::int64_t queueFrames_ = 0;  // the stream's target length on the server
    std::int64_t spanFrames_ = 0;   // what the device keeps: the queue and the sink's latency
    std::int64_t base_ = 0;         // the device frame of the stream's first frame

    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_io_event* wakeEvent_ = nullptr;
    pa_time_event* tick_ = nullptr;
    int wakeFd_ = -1;

    // Main loop thread (or lock held).
    bool opened_ = false;
    bool running_ = false;     // Start was called and not Stop
    bool serving_ = false;     // the stream takes the mix
    bool lost_ = false;
    bool dropPending_ = false;  // a dead context waits to be let go of (not from its own callback)
    std::int64_t lostAtNs_ = 0;
    std::int64_t nextTryNs_ = 0;
    std::int64_t lastTimingNs_ = 0;
    std::int64_t lastHeard_ = 0;     // device frame heard at the last turn of the mix
    std::int64_t lastServedNs_ = 0;
    bool rtTried_ = false;
    std::atomic<bool> contextDone_{false};
    std::atomic<bool> streamDone_{false};

    std::atomic<std::int64_t> sinkUs_{0};
    std::atomic<std::int64_t> marginUs_{2500};
    std::atomic<std::int64_t> underruns_{0};
    std::int64_t underrunsReported_ = 0;
    std::int64_t underrunReportNs_ = 0;
    std::atomic<int> rtResult_{-1};
    bool rtReported_ = false;
    // Since when the stream has taken the mix (0: it does not); once it has settled, what the output
    // does is told once (watchdog thread).
    std::atomic<std::int64_t> servingSinceNs_{0};
    bool described_ = false;
    std::atomic<unsigned> state_{0};

    std::mutex noticeMutex_;
    std::vector<std::string> notices_;

    std::atomic<std::uint32_t> fallbackPeriodMs_{5};
    NoSoundBackend fallback_;
};

}  // namespace audio
