/*
 * Plays the engine's render through a JACK client with one output port per channel. While no
 * server answers, rendering goes to fallback_, which is started from the time of the loss. Open
 * builds the client and fallback at the server's rate, Start activates the client and connects its
 * ports, and the process callback splits one interleaved render across the ports. Supervise,
 * called from outside under mutex_, acts on a loss flagged by the shutdown callback. It closes the
 * client and reports, then on later calls reopens and hands the mix back to JACK.
 */
#include "audio/engine/JackBackend.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio/engine/BoundedCall.h"
#include "audio/engine/StderrSilencer.h"
#include "audio/engine/Types.h"

namespace audio {

namespace {

constexpr auto kCallWait = std::chrono::milliseconds(1500);
// interleaved_ is sized for this many frames at Open, so the process callback never allocates; a
// longer period gets silence.
constexpr int kMaxPeriod = 16384;  // frames; JACK periods are far shorter
const char* const kClientName = "norvane";

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int ProcessCb(jack_nframes_t frames, void* user) {
    return static_cast<JackBackend*>(user)->Process(frames);
}
void GoneCb(jack_status_t, const char* reason, void* user) {
    static_cast<JackBackend*>(user)->ServerGone(reason);
}
int PeriodCb(jack_nframes_t frames, void* user) {
    static_cast<JackBackend*>(user)->PeriodChanged(frames);
    return 0;
}

}  // namespace

namespace {
// Opens a client, waiting only so long: a server that is starting or dying can leave the call waiting.
// A client that opens after the wait gave up is closed by the helper.
jack_client_t* OpenBounded(const char* name) {
    // Shared with the helper, so the result outlives this call if the wait gives up first and the
    // helper finishes later.
    struct Result {
        std::atomic<jack_client_t*> client{nullptr};
    };
    auto r = std::make_shared<Result>();
    // libjack prints every failed connection (no server, the server still starting) on standard error;
    // the loss is reported once, by the watchdog. (Its messages are the program's to route: the error
    // function is left alone.)
    StderrSilencer quiet;
    const bool done = RunBounded(
        [r, name] {
            jack_status_t status{};
            r->client = jack_client_open(name, JackNoStartServer, &status);
        },
        kCallWait, [r] {
            if (jack_client_t* c = r->client.exchange(nullptr)) jack_client_close(c);
        });
    return done ? r->client.load() : nullptr;
}
}  // namespace

// Opens a throwaway client to report whether a server runs, its rate and its number of physical
// playback ports; with no server the default info comes back.
JackServerInfo JackBackend::Probe() {
    JackServerInfo info;
    jack_client_t* c = OpenBounded(kClientName);
    if (!c) return info;
    info.running = true;
    info.rate = static_cast<int>(jack_get_sample_rate(c));
    if (const char** ports = jack_get_ports(c, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        while (ports[info.playbackPorts])
            ++info.playbackPorts;
        jack_free(ports);
    }
    jack_client_close(c);
    return info;
}

JackBackend::JackBackend(const std::vector<std::string>* connections, std::mutex* connectionsMutex,
                         const std::atomic<std::uint32_t>& periodMs)
    : connections_(connections), connectionsMutex_(connectionsMutex), fallback_(fallbackPeriodMs_) {
    fallbackPeriodMs_.store(std::max<std::uint32_t>(1, periodMs.load()));
}

JackBackend::~JackBackend() {
    Close();
}

// One period in whole milliseconds: 256 frames at 48000 Hz give 5 ms. The rate is floored at 1 so
// a zero rate cannot divide.
int JackBackend::LatencyMs() const {
    return static_cast<int>(static_cast<std::int64_t>(period_.load()) * 1000 / std::max(1, rate_));
}

// Configured connections win when any are set; otherwise every physical playback port, in server
// order. Port k is later joined to entry k.
std::vector<std::string> JackBackend::Targets() const {
    if (connections_ && connectionsMutex_) {
        std::lock_guard<std::mutex> lock(*connectionsMutex_);
        if (!connections_->empty()) return *connections_;
    }
    std::vector<std::string> out;
    if (const char** ports =
            jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | JackPortIsInput)) {
        for (int i = 0; ports[i]; ++i)
            out.emplace_back(ports[i]);
        jack_free(ports);
    }
    return out;
}

// Runs at open and on each reconnection attempt. Once opened, the render was built at rate_, so a
// server at another rate is refused. On a first open, rate_ simply takes the server's rate.
bool JackBackend::OpenClient(std::string& error) {
    jack_client_t* c = OpenBounded(kClientName);
    if (!c) {
        error = "no JACK server answers";
        return false;
    }
    const int rate = static_cast<int>(jack_get_sample_rate(c));
    if (opened_ && rate != rate_) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the JACK server runs at %d Hz, the output was opened at %d Hz (open the device again)", rate,
                      rate_);
        error = text;
        jack_client_close(c);
        return false;
    }
    rate_ = rate;
    ports_.clear();
    // Ports are out_1, out_2, and so on; if one is refused the whole client is closed, so no
    // half-built client remains.
    for (int k = 0; k < channels_; ++k) {
        const std::string name = "out_" + std::to_string(k + 1);
        jack_port_t* p = jack_port_register(c, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!p) {
            error = "the JACK server refused the port " + name;
            jack_client_close(c);
            ports_.clear();
            return false;
        }
        ports_.push_back(p);
    }
    jack_set_process_callback(c, &ProcessCb, this);
    jack_set_buffer_size_callback(c, &PeriodCb, this);
    jack_on_info_shutdown(c, &GoneCb, this);
    period_.store(static_cast<int>(jack_get_buffer_size(c)));
    gone_.store(false);
    client_ = c;
    return true;
}

// serving_ goes up before activation so the first process call already renders. A connection that
// already exists (EEXIST) is no failure; other failures are queued as notices and the client stays
// active.
bool JackBackend::Activate(std::string& error) {
    serving_.store(true);
    if (jack_activate(client_) != 0) {
        serving_.store(false);
        error = "the JACK server would not run the client";
        return false;
    }
    const std::vector<std::string> targets = Targets();
    for (std::size_t k = 0; k < ports_.size() && k < targets.size(); ++k) {
        if (targets[k].empty()) continue;
        const int r = jack_connect(client_, jack_port_name(ports_[k]), targets[k].c_str());
        if (r != 0 && r != EEXIST)
            pending_.push_back("could not connect " + std::string(jack_port_name(ports_[k])) + " to " + targets[k]);
    }
    return true;
}

// client_ and ports_ are cleared and serving_ lowered first, so the process callback renders
// silence before the close begins.
void JackBackend::CloseClient() {
    serving_.store(false);
    jack_client_t* c = client_;
    client_ = nullptr;
    ports_.clear();
    if (!c) return;
    // A server that died may leave the client's calls waiting: a helper does it, with a bounded wait,
    // and is left to finish alone after that.
    RunBounded(
        [c] {
            jack_deactivate(c);
            jack_client_close(c);
        },
        kCallWait);
}

// A server that does not answer gives ERROR_DEVICE. The report of rate and period is queued for
// the next Supervise.
int JackBackend::Open(int rate, int channels, RenderFn render) {
    Close();
    std::lock_guard<std::mutex> lock(mutex_);
    channels_ = channels;
    rate_ = rate;
    render_ = std::move(render);
    interleaved_.assign(static_cast<std::size_t>(kMaxPeriod) * channels_, 0.0f);
    std::string error;
    if (!OpenClient(error)) return ERROR_DEVICE;
    fallback_.Open(rate_, channels_, render_);
    opened_ = true;
    lost_ = false;
    state_.store(DEVICE_STATE_OK);
    char text[128];
    std::snprintf(text, sizeof text, "JACK at %d Hz, period %d frames: a change is heard within one period (%d ms)",
                  rate_, period_.load(), LatencyMs());
    pending_.emplace_back(text);
    return ERROR_OK;
}

// After a loss only the fallback runs; the client is activated by Supervise once a server is back.
// An activation failure is queued as a notice, yet the device still counts as running.
bool JackBackend::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_) return false;
    if (running_) return true;
    running_ = true;
    if (lost_) {
        fallback_.Start();
        return true;
    }
    std::string error;
    if (!Activate(error)) pending_.push_back(error);
    return true;
}

// Deactivation is skipped once the server is gone.
void JackBackend::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    serving_.store(false);
    fallback_.Stop();
    if (client_ && !gone_.load())
        RunBounded([c = client_] { jack_deactivate(c); }, kCallWait);
}

void JackBackend::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    CloseClient();
    fallback_.Close();
    opened_ = false;
    lost_ = false;
    state_.store(DEVICE_STATE_OK);
}

// Silence while not serving or when the period exceeds kMaxPeriod. Otherwise one interleaved
// render is split by port: with 2 ports, frame 3 of port 1 comes from index 3 × 2 + 1 = 7.
int JackBackend::Process(std::uint32_t frames) {
    if (!serving_.load(std::memory_order_acquire) || frames > static_cast<std::uint32_t>(kMaxPeriod)) {
        for (jack_port_t* p : ports_)
            std::memset(jack_port_get_buffer(p, frames), 0, frames * sizeof(float));
        return 0;
    }
    render_(interleaved_.data(), static_cast<int>(frames));
    const std::size_t n = ports_.size();
    for (std::size_t k = 0; k < n; ++k) {
        auto* out = static_cast<float*>(jack_port_get_buffer(ports_[k], frames));
        for (std::uint32_t f = 0; f < frames; ++f)
            out[f] = interleaved_[f * n + k];
    }
    return 0;
}

void JackBackend::PeriodChanged(std::uint32_t frames) {
    period_.store(static_cast<int>(frames));
}

void JackBackend::ServerGone(const char* reason) {
    // On libjack's own thread, never the process callback's: time goes on on the clock from now.
    serving_.store(false);
    goneReason_ = reason && *reason ? reason : "the JACK server went away";
    // gone_ is released after goneReason_ is written, so Supervise's acquire load sees the reason.
    gone_.store(true, std::memory_order_release);
    fallback_.StartFrom(std::chrono::steady_clock::now());
}

// The first sight of gone_ marks the loss, closes the client, and stops the fallback that
// ServerGone started if the device is not running. Every later call tries a new client until one
// opens.
std::vector<std::string> JackBackend::Supervise() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> notices = std::move(pending_);
    pending_.clear();
    if (!opened_) return notices;
    if (!lost_ && gone_.load(std::memory_order_acquire)) {
        lost_ = true;
        lostAtNs_ = NowNs();
        state_.store(DEVICE_STATE_LOST);
        if (!running_) fallback_.Stop();
        CloseClient();
        notices.push_back("output lost (" + goneReason_ +
                          "); its cues play on silently, and it is reopened as soon as a JACK server is back");
        return notices;
    }
    if (!lost_) return notices;
    std::string error;
    if (!OpenClient(error)) return notices;
    // The clock stops before the server's first process call can take the mix.
    fallback_.Stop();
    // A client that opens but will not activate is closed again, and the fallback resumes from now
    // until the next call retries.
    if (running_ && !Activate(error)) {
        CloseClient();
        fallback_.StartFrom(std::chrono::steady_clock::now());
        return notices;
    }
    lost_ = false;
    state_.store(DEVICE_STATE_OK);
    char text[96];
    std::snprintf(text, sizeof text, "output back after %.1f s", (NowNs() - lostAtNs_) / 1e9);
    notices.emplace_back(text);
    return notices;
}

}  // namespace audio
