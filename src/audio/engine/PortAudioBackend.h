#pragma once
// A sound card through PortAudio (ALSA, JACK; PulseAudio and PipeWire through ALSA's "default" and
// "pulse" devices). The device callback is PortAudio's callback: it only runs the device's mix.
//
// Outputs that go away. A sound server that is killed or restarted, or a card that is unplugged, ends
// the PortAudio stream (its callback thread returns and never comes back, even once the server is up
// again) or leaves it silent without a word. The watchdog (Supervise) notices either, lets go of the
// stream, and keeps the device's time on a fallback clock (a "no sound" renderer) so that what was
// playing goes on, silently, with its syncs. It then opens a new stream with a back-off (0.5 s doubling
// to 5 s); the new stream's first callback takes the mix over from the fallback clock.
//
// Who mixes: `owner_` names the one renderer allowed to call the device's mix (a stream by its
// generation, or the fallback clock); a stream that was let go is detached and outputs silence if its
// thread wakes up late. The device's own mix token catches the instant of a hand-over.
//
// PortAudio calls that may never return on a dead server (start, stop, abort, close, and open against a
// server that accepts but never answers) run on helper threads with a bounded wait (BoundedCall.h); a
// stream whose call was given up on is left to its helper and never touched again.
//
// Threads: Open/Start/Stop/Close on caller threads under the engine's call lock, Supervise/State on the
// watchdog thread; a mutex (never held by the callback) serialises them, and every wait under it is
// bounded. The callback and the fallback clock take no lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/Backend.h"
#include "audio/engine/NoSoundBackend.h"

namespace audio {

struct PortAudioDevice {
    int index = -1;  // PortAudio device index
    std::string name;
    std::string hostApi;
    int speakers = 2;
    bool isDefault = false;
};

class PortAudioBackend : public Backend {
  public:
    // Brings PortAudio up once per process (idempotent); false when it cannot start.
    static bool Initialize();
    static void Terminate();
    // Output devices, the system default first. JACK's are never among them (JackBackend serves JACK);
    // with `soundServerServed` ALSA's routes into a sound server ("pulse", "pipewire", "default") are
    // left out too, as the server's own back end lists its sinks.
    static std::vector<PortAudioDevice> Enumerate(bool soundServerServed);

    // The queue length and period are read from the engine's settings each time a stream is opened.
    PortAudioBackend(int paIndex, const std::atomic<std::uint32_t>& bufferMs,
                     const std::atomic<std::uint32_t>& periodMs);
    ~PortAudioBackend() override;

    int Open(int rate, int channels, RenderFn render) override;
    bool Start() override;
    void Stop() override;
    void Close() override;
    bool Threaded() const override { return true; }
    int PeriodFrames() const override { return period_; }
    int LatencyMs() const override { return latencyMs_; }
    int Rate() const override { return rate_; }

    std::vector<std::string> Supervise() override;
    unsigned State() const override { return state_.load(); }

    struct Output;  // one PortAudio stream and its gate (PortAudioBackend.cpp)
    // PortAudio's callback lands here for a stream that is not detached.
    void Render(Output& s, float* out, unsigned long frames);

  private:
    Output* OpenOutput(bool start, std::string& error);
    bool StartOutput(Output* s, std::string& error);
    void LetGo(Output* s);
    void PromoteClientThreads();
    void Lose(const std::string& why, std::vector<std::string>& notices);

    int index_;
    const std::atomic<std::uint32_t>& bufferSource_;
    const std::atomic<std::uint32_t>& periodSource_;
    int channels_ = 2;
    int period_ = 256;
    double latency_ = 0.05;
    int latencyMs_ = 0;
    int rate_ = 44100;
    RenderFn render_;

    std::mutex mutex_;
    Output* stream_ = nullptr;  // the stream in use, or none while the output is lost
    bool opened_ = false;
    bool running_ = false;
    bool lost_ = false;
    std::int64_t lostAtNs_ = 0;
    std::int64_t nextTryNs_ = 0;
    std::int64_t backoffNs_ = 0;
    int failedTries_ = 0;
    unsigned nextGeneration_ = 1;
    bool rtReported_ = false;
    bool promoteReported_ = false;
    std::vector<std::string> pending_;  // changes made outside Supervise, reported by its next run

    static constexpr unsigned kFallbackOwner = 0;
    std::atomic<unsigned> owner_{kFallbackOwner};
    std::atomic<unsigned> current_{0};  // generation of stream_, 0 while there is none
    std::atomic<int> rtResult_{-1};     // -1 not tried yet, 0 granted, else the error
    std::atomic<unsigned> state_{0};    // DEVICE_STATE_*
    NoSoundBackend fallback_;
    std::atomic<std::uint32_t> fallbackPeriodMs_{5};
};

}  // namespace audio
