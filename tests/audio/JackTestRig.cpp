/*
 * Runs a private jackd with the dummy back end, and a JACK client that records its inputs. The
 * server's constructor points this process at the server name through JACK_DEFAULT_SERVER, and its
 * destructor kills the server and restores the variable. Start spawns jackd and polls until a
 * client can join. The recorder's callback runs on JACK's thread: it copies each cycle's input
 * into preallocated buffers, logs the cycle's start time and offset, and publishes both counts
 * with release stores. Take and FirstSoundAfter load those counts with acquire, so they read only
 * frames already written.
 */
#include "JackTestRig.h"

#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "PulseTestServer.h"

namespace audio::test {

namespace {
// Keeps JACK's own error and info messages out of the test output.
void Quiet(const char*) {}
}  // namespace

JackDummyServer::JackDummyServer(const std::string& folder, int rate, int period)
    : name_("nvjack" + std::to_string(getpid())), log_(folder + "/jackd.log"), rate_(rate), period_(period) {
    // Saved so the destructor can put back the caller's value, or unset the variable when there
    // was none.
    if (const char* v = std::getenv("JACK_DEFAULT_SERVER")) savedEnv_ = v;
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    jack_set_error_function(&Quiet);
    jack_set_info_function(&Quiet);
}

JackDummyServer::~JackDummyServer() {
    Kill(SIGTERM);
    if (savedEnv_)
        setenv("JACK_DEFAULT_SERVER", savedEnv_->c_str(), 1);
    else
        unsetenv("JACK_DEFAULT_SERVER");
}

bool JackDummyServer::Installed() {
    return OnPath("jackd");
}

bool JackDummyServer::Start() {
    // No device reservation over D-Bus: a test machine has no session bus and no card to reserve.
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    pid_ = Spawn({"jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", std::to_string(rate_), "-p",
                  std::to_string(period_)},
                 log_);
    if (pid_ <= 0) return false;
    // Up to 200 tries 50 ms apart, 10 s in all. JackNoStartServer keeps the probe from starting a
    // server of its own.
    for (int i = 0; i < 200; ++i) {
        jack_status_t status{};
        if (jack_client_t* c = jack_client_open("nvprobe", JackNoStartServer, &status)) {
            jack_client_close(c);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void JackDummyServer::Kill(int sig) {
    StopProcess(pid_, sig);
    // Reset so that a second Kill, such as the destructor's, passes -1 instead of the old pid.
    pid_ = -1;
}

namespace {
int RecordCb(jack_nframes_t frames, void* user) {
    return static_cast<JackRecorder*>(user)->Process(frames);
}
}  // namespace

JackRecorder::JackRecorder(int channels, double seconds)
    : channels_(channels), capacity_(static_cast<std::size_t>(seconds * 96000)) {
    data_.assign(static_cast<std::size_t>(channels), std::vector<float>(capacity_, 0.0f));
    cycles_.resize(capacity_ / 32);
}

JackRecorder::~JackRecorder() {
    Close();
}

bool JackRecorder::Open(const std::string& name) {
    jack_status_t status{};
    // JackNoStartServer makes Open fail instead of spawning jackd when no server answers.
    client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client_) return false;
    ports_.clear();
    for (int k = 0; k < channels_; ++k)
        ports_.push_back(jack_port_register(client_, ("in_" + std::to_string(k + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                            JackPortIsInput, 0));
    // Set before jack_activate; after that, Process may run at any moment on JACK's thread.
    jack_set_process_callback(client_, &RecordCb, this);
    return jack_activate(client_) == 0;
}

bool JackRecorder::Connect(const std::string& source, int k) {
    return client_ && jack_connect(client_, source.c_str(), jack_port_name(ports_[static_cast<std::size_t>(k)])) == 0;
}

void JackRecorder::Close() {
    if (!client_) return;
    // Deactivating first stops the callback before the client is closed.
    jack_deactivate(client_);
    jack_client_close(client_);
    client_ = nullptr;
}

int JackRecorder::Process(std::uint32_t frames) {
    const std::size_t at = written_.load(std::memory_order_relaxed);
    // A cycle that would overflow is dropped whole, so the buffer stops filling at capacity.
    if (at + frames > capacity_) return 0;
    for (int k = 0; k < channels_; ++k) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(ports_[static_cast<std::size_t>(k)], frames));
        std::copy(in, in + frames, data_[static_cast<std::size_t>(k)].begin() + static_cast<std::ptrdiff_t>(at));
    }
    const std::size_t c = cycleCount_.load(std::memory_order_relaxed);
    if (c < cycles_.size()) {
        // The entry is filled before the release store of c + 1, so a reader that loads the count
        // with acquire sees it complete.
        cycles_[c] = {jack_frames_to_time(client_, jack_last_frame_time(client_)), at};
        cycleCount_.store(c + 1, std::memory_order_release);
    }
    // Published after the samples are copied, so Take never returns frames still being written.
    written_.store(at + frames, std::memory_order_release);
    return 0;
}

std::vector<float> JackRecorder::Take(int k) const {
    // Copies only published frames; later cycles may be writing past n into the same vectors.
    const std::size_t n = written_.load(std::memory_order_acquire);
    const auto& d = data_[static_cast<std::size_t>(k)];
    return std::vector<float>(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n));
}

std::uint64_t JackRecorder::FirstSoundAfter(std::uint64_t after, float level) const {
    // Cycles that began well before `after` (two periods of the largest size) cannot hold a Go made then.
    constexpr std::uint64_t kBefore = 2 * 8192 * 1000000ULL / 48000;
    const std::size_t cycles = cycleCount_.load(std::memory_order_acquire);
    const std::size_t n = written_.load(std::memory_order_acquire);
    for (std::size_t c = 0; c < cycles; ++c) {
        // Skips cycles that start more than kBefore ahead of `after`; every later cycle is
        // scanned.
        if (cycles_[c].usecs + kBefore < after) continue;
        // A cycle's frames run up to the next cycle's offset, or up to the published count for the
        // last cycle.
        const std::size_t end = c + 1 < cycles ? cycles_[c + 1].at : n;
        for (std::size_t i = cycles_[c].at; i < end; ++i)
            if (std::fabs(data_[0][i]) > level) return cycles_[c].usecs;
    }
    return 0;
}

}  // namespace audio::test
