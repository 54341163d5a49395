#pragma once
// A JACK server (jackd, or PipeWire's JACK) as an output: a client "norvane" with ports out_1 … out_N,
// connected to the ports the settings name (audio::SetJackConnections) or else to the server's physical
// playback ports in order. The process callback runs the device's mix for its period, so a change is
// heard within one period; nothing is queued beyond that, and nothing needs writing again.
//
// Outputs that go away. A JACK server that is killed or stops tells its clients (the info-shutdown
// callback); the device's time then goes on on a fallback clock, and the watchdog looks for a server
// every 100 ms and brings the output back on the first one that answers (at the same rate). A client
// whose server went away is closed on the watchdog's thread with a bounded wait; nothing of it is ever
// left for the program's end.
//
// Threads: Open/Start/Stop/Close on caller threads under the engine's call lock, Supervise/State on the
// watchdog thread; a mutex (never taken by the process callback) serialises them. The process callback
// takes no lock, never allocates.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/Backend.h"
#include "audio/engine/NoSoundBackend.h"

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace audio {

struct JackServerInfo {
    bool running = false;
    int rate = 0;
    int playbackPorts = 0;  // the server's physical playback ports
};

class JackBackend : public Backend {
  public:
    // Asks the server JACK_DEFAULT_SERVER names (or the default one) whether it runs; never starts one.
    static JackServerInfo Probe();

    // `connections` names, in order, the ports out_1, out_2, … connect to (empty: the physical playback
    // ports); read when the output opens and each time it comes back.
    JackBackend(const std::vector<std::string>* connections, std::mutex* connectionsMutex,
                const std::atomic<std::uint32_t>& periodMs);
    ~JackBackend() override;

    int Open(int rate, int channels, RenderFn render) override;
    bool Start() override;
    void Stop() override;
    void Close() override;
    bool Threaded() const override { return true; }
    int PeriodFrames() const override { return period_.load(); }
    int LatencyMs() const override;
    int Rate() const override { return rate_; }
    std::vector<std::string> Supervise() override;
    unsigned State() const override { return state_.load(); }

    // The process callback's work (public for the C trampolines).
    int Process(std::uint32_t frames);
    void ServerGone(const char* reason);
    void PeriodChanged(std::uint32_t frames);

  private:
    bool OpenClient(std::string& error);   // mutex held
    bool Activate(std::string& error);     // mutex held
    void CloseClient();                    // mutex held; bounded
    std::vector<std::string> Targets() const;

    const std::vector<std::string>* connections_;
    std::mutex* connectionsMutex_;
    int rate_ = 48000;
    int channels_ = 2;
    RenderFn render_;

    std::mutex mutex_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<float> interleaved_;  // the mix, before it goes to the ports
    bool opened_ = false;
    bool running_ = false;
    bool lost_ = false;
    std::int64_t lostAtNs_ = 0;
    std::vector<std::string> pending_;

    std::atomic<int> period_{1024};
    std::atomic<bool> gone_{false};       // set by the server-gone callback
    std::atomic<bool> serving_{false};    // the process callback may mix
    std::string goneReason_;              // written before gone_ is set
    std::atomic<unsigned> state_{0};
    std::atomic<std::uint32_t> fallbackPeriodMs_{5};
    NoSoundBackend fallback_;
};

}  // namespace audio
