#pragma once
// A JACK server of the test's own (jackd's dummy back end under a server name nobody else uses, this
// process pointed at it through JACK_DEFAULT_SERVER) and a JACK client of the test that records what
// reaches its input ports, stamped with the JACK time of each cycle. Every process started here is ended
// by its pid; the environment comes back in the destructor.
//
// Threads: the test's thread; the recorder's process callback on JACK's thread (it only writes into a
// buffer made beforehand).
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace audio::test {

class JackDummyServer {
  public:
    // `folder` takes the server's log.
    JackDummyServer(const std::string& folder, int rate = 48000, int period = 256);
    ~JackDummyServer();
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;

    static bool Installed();
    // Starts jackd and waits (up to 10 s) until a client can connect.
    bool Start();
    void Kill(int sig);
    const std::string& Name() const { return name_; }
    int Period() const { return period_; }
    int Rate() const { return rate_; }

  private:
    std::string name_;
    std::string log_;
    int rate_;
    int period_;
    pid_t pid_ = -1;
    std::optional<std::string> savedEnv_;
};

class JackRecorder {
  public:
    // A client with `channels` input ports in_1…; false from Open when no server answers.
    explicit JackRecorder(int channels = 2, double seconds = 30);
    ~JackRecorder();
    bool Open(const std::string& name);
    // Connects `source` (a port name) to input k (0-based).
    bool Connect(const std::string& source, int k);
    void Close();

    // What arrived on input k so far.
    std::vector<float> Take(int k) const;
    // JACK time (µs) of the start of the first cycle, from about `after` on (a JACK time), whose input 0
    // held a sample above `level`; 0 when none. It may begin a little before `after`: a Go made while a
    // cycle runs can be mixed in that cycle.
    std::uint64_t FirstSoundAfter(std::uint64_t after, float level) const;
    jack_client_t* Client() const { return client_; }
    int Process(std::uint32_t frames);

  private:
    int channels_;
    std::size_t capacity_;
    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<std::vector<float>> data_;
    std::atomic<std::size_t> written_{0};
    struct Cycle {
        std::uint64_t usecs;
        std::size_t at;
    };
    std::vector<Cycle> cycles_;
    std::atomic<std::size_t> cycleCount_{0};
};

}  // namespace audio::test
