#include "audio/engine/PortAudioBackend.h"

#include <alsa/asoundlib.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <portaudio.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "audio/engine/BoundedCall.h"
#include "audio/engine/OutputBuffer.h"
#include "audio/engine/StderrSilencer.h"
#include "audio/engine/Types.h"

namespace audio {

struct PortAudioBackend::Output {
    PaStream* pa = nullptr;
    PortAudioBackend* owner = nullptr;
    unsigned generation = 0;
    int channels = 2;
    std::atomic<bool> detached{false};
    std::atomic<int> inside{0};  // callbacks running now
    std::atomic<bool> finished{false};
    std::atomic<std::int64_t> startedNs{0};
    std::atomic<std::int64_t> lastCallNs{0};
    bool rtTried = false;  // callback thread only
};

namespace {
bool gUp = false;
bool gJackInside = false;  // PortAudio's JACK host API holds a client
// PortAudio keeps its open streams in one unguarded list: opens are made one at a time.
std::mutex gOpenMutex;

constexpr auto kCallWait = std::chrono::milliseconds(1500);
constexpr int kCallbackPriority = 50;  // SCHED_FIFO, as sound servers' own threads commonly run
// A stream that was just started may take its first buffer and then wait well over a second before the
// sound server asks for more (seen with PulseAudio's ALSA plugin against a freshly started sink).
constexpr std::int64_t kSettleNs = 5'000'000'000;
constexpr std::int64_t kMinStallNs = 500'000'000;
constexpr std::int64_t kFirstBackoffNs = 500'000'000;
constexpr std::int64_t kMaxBackoffNs = 5'000'000'000;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ALSA's own complaints (a sound server refusing the connection on every retry) are reported by the
// watchdog once, not printed by the library each time.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

int Trampoline(const void*, void* out, unsigned long frames, const PaStreamCallbackTimeInfo*,
               PaStreamCallbackFlags, void* user) {
    auto* s = static_cast<PortAudioBackend::Output*>(user);
    s->inside.fetch_add(1);
    if (s->detached.load()) {
        // A stream let go of whose thread woke up late: silence, and end.
        std::memset(out, 0, frames * sizeof(float) * static_cast<unsigned long>(s->channels));
        s->inside.fetch_sub(1);
        return paAbort;
    }
    s->owner->Render(*s, static_cast<float*>(out), frames);
    s->inside.fetch_sub(1);
    return paContinue;
}

void Finished(void* user) {
    static_cast<PortAudioBackend::Output*>(user)->finished.store(true);
}

// Waits until no callback of the stream runs any more the device's mix; later ones see `detached`.
void Detach(PortAudioBackend::Output* s) {
    s->detached.store(true);
    while (s->inside.load() != 0)
        std::this_thread::yield();
}

// ALSA's pulse plugin moves the sound to the server on a thread of its own (libpulse's "threaded-ml")
// that our callback waits for: at normal priority it is late whenever compiles take both cores, and the
// output breaks up even with a 100 ms queue. It gets the callback's scheduling, one step lower. Returns 0
// or the error of the first refusal.
int PromoteSoundServerThreads(int priority) {
    int result = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            char path[128];
            std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
            char name[32] = {};
            if (FILE* f = std::fopen(path, "r")) {
                if (!std::fgets(name, sizeof name, f)) name[0] = 0;
                std::fclose(f);
            }
            if (std::strncmp(name, "threaded-ml", 11) != 0) continue;
            const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            if (sched_getscheduler(tid) == SCHED_FIFO) continue;
            sched_param sp{};
            sp.sched_priority = priority;
            if (sched_setscheduler(tid, SCHED_FIFO, &sp) != 0 && result == 0) result = errno;
        }
        closedir(dir);
    }
    return result;
}

std::string PaText(PaError e) {
    const char* t = Pa_GetErrorText(e);
    return t ? t : "error";
}
}  // namespace

bool PortAudioBackend::Initialize() {
    if (gUp) return true;
    StderrSilencer quiet;
    snd_lib_error_set_handler(&QuietAlsa);
    {
        // JACK is served by the engine's own back end. PortAudio's JACK host API would join a running
        // server as a client of its own and, when that server is killed, abort the whole program in
        // Pa_Terminate (an assertion on closing the dead client). While PortAudio starts, libjack is
        // pointed at a server name nobody runs, so that host API finds no server and stays out.
        static std::mutex envMutex;
        std::lock_guard<std::mutex> lock(envMutex);
        const char* was = std::getenv("JACK_DEFAULT_SERVER");
        const std::string saved = was ? was : "";
        setenv("JACK_DEFAULT_SERVER", ("norvane-no-portaudio-jack-" + std::to_string(getpid())).c_str(), 1);
        gUp = Pa_Initialize() == paNoError;
        if (was)
            setenv("JACK_DEFAULT_SERVER", saved.c_str(), 1);
        else
            unsetenv("JACK_DEFAULT_SERVER");
    }
    gJackInside = gUp && Pa_HostApiTypeIdToHostApiIndex(paJACK) >= 0;
    return gUp;
}

void PortAudioBackend::Terminate() {
    if (!gUp) return;
    // Should PortAudio hold a JACK client after all, its server may be gone by now, and terminating
    // would abort the program: it is left to the process's end.
    if (gJackInside) return;
    // A call still stuck inside PortAudio (a dead sound server) would crash on a terminated library.
    for (int i = 0; i < 20 && AbandonedCalls() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (AbandonedCalls() > 0) return;
    Pa_Terminate();
    gUp = false;
}

std::vector<PortAudioDevice> PortAudioBackend::Enumerate(bool soundServerServed) {
    std::vector<PortAudioDevice> out;
    if (!gUp) return out;
    const PaDeviceIndex def = Pa_GetDefaultOutputDevice();
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || info->maxOutputChannels <= 0) continue;
        PortAudioDevice d;
        d.index = i;
        d.name = info->name ? info->name : "";
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        if (api && api->type == paJACK) continue;
        if (soundServerServed && (d.name == "pulse" || d.name == "pipewire" || d.name == "default")) continue;
        d.hostApi = api && api->name ? api->name : "";
        // Routing devices (default, pulse, pipewire) accept any channel count but are stereo outputs.
        d.speakers = info->maxOutputChannels <= 8 ? info->maxOutputChannels : 2;
        d.isDefault = i == def;
        if (d.isDefault)
            out.insert(out.begin(), d);
        else
            out.push_back(d);
    }
    return out;
}

PortAudioBackend::PortAudioBackend(int paIndex, const std::atomic<std::uint32_t>& bufferMs,
                                   const std::atomic<std::uint32_t>& periodMs)
    : index_(paIndex), bufferSource_(bufferMs), periodSource_(periodMs), fallback_(fallbackPeriodMs_) {}

PortAudioBackend::~PortAudioBackend() {
    Close();
}

void PortAudioBackend::Render(Output& s, float* out, unsigned long frames) {
    s.lastCallNs.store(NowNs(), std::memory_order_relaxed);
    if (!s.rtTried) {
        // Ask once, from the callback's own thread, for the scheduling a sound card's thread needs under
        // load; the watchdog reports a refusal.
        s.rtTried = true;
        int policy = 0;
        sched_param sp{};
        pthread_getschedparam(pthread_self(), &policy, &sp);
        int result = 0;
        if (policy != SCHED_FIFO && policy != SCHED_RR) {
            sp.sched_priority = kCallbackPriority;
            result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
        }
        int expected = -1;
        rtResult_.compare_exchange_strong(expected, result);
    }
    unsigned owner = owner_.load();
    if (owner != s.generation) {
        // The first callback of a reopened stream takes the mix over from the fallback clock.
        if (owner != kFallbackOwner || current_.load() != s.generation ||
            !owner_.compare_exchange_strong(owner, s.generation)) {
            std::memset(out, 0, frames * sizeof(float) * static_cast<unsigned long>(channels_));
            return;
        }
    }
    render_(out, static_cast<int>(frames));
}

PortAudioBackend::Output* PortAudioBackend::OpenOutput(bool start, std::string& error) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) {
        error = "the device is no longer listed";
        return nullptr;
    }
    PaStreamParameters p{};
    p.device = index_;
    p.channelCount = channels_;
    p.sampleFormat = paFloat32;
    p.suggestedLatency = latency_;
    auto* s = new Output;
    s->owner = this;
    s->generation = nextGeneration_++;
    s->channels = channels_;
    if (nextGeneration_ == kFallbackOwner) ++nextGeneration_;
    struct Result {
        PaStream* pa = nullptr;
        PaError err = paNoError;
    };
    auto r = std::make_shared<Result>();
    const double rate = rate_;
    const auto frames = static_cast<unsigned long>(period_);
    const bool done = RunBounded(
        [r, s, p, rate, frames, start] {
            std::lock_guard<std::mutex> lock(gOpenMutex);
            r->err = Pa_OpenStream(&r->pa, nullptr, &p, rate, frames, paNoFlag, &Trampoline, s);
            if (r->err != paNoError) {
                r->pa = nullptr;
                return;
            }
            Pa_SetStreamFinishedCallback(r->pa, &Finished);
            s->pa = r->pa;
            if (start) {
                s->startedNs.store(NowNs());
                r->err = Pa_StartStream(r->pa);
            }
        },
        kCallWait * 2,
        [r, s] {
            // Given up on: nobody will use this stream.
            if (r->pa) {
                Pa_AbortStream(r->pa);
                Pa_CloseStream(r->pa);
            }
            delete s;
        });
    if (!done) {
        Detach(s);  // the orphan handler frees it
        error = "opening the output did not return";
        return nullptr;
    }
    if (r->err != paNoError) {
        error = PaText(r->err);
        if (r->pa) {
            Detach(s);
            LetGo(s);
        } else {
            delete s;
        }
        return nullptr;
    }
    return s;
}

bool PortAudioBackend::StartOutput(Output* s, std::string& error) {
    s->finished.store(false);
    s->startedNs.store(NowNs());
    s->lastCallNs.store(0);
    auto err = std::make_shared<PaError>(paNoError);
    PaStream* pa = s->pa;
    if (!RunBounded([err, pa] { *err = Pa_StartStream(pa); }, kCallWait)) {
        error = "starting the output did not return";
        return false;
    }
    if (*err != paNoError) {
        error = PaText(*err);
        return false;
    }
    return true;
}

void PortAudioBackend::PromoteClientThreads() {
    const int r = PromoteSoundServerThreads(kCallbackPriority - 1);
    if (r != 0 && !promoteReported_) {
        promoteReported_ = true;
        pending_.push_back(std::string("real-time scheduling of the sound server's client thread refused (") +
                           std::strerror(r) + "); the output may break up while the machine is busy");
    }
}

void PortAudioBackend::LetGo(Output* s) {
    Detach(s);
    // Aborting and closing a stream of a dead server may hang: a helper does it and frees the stream;
    // after a bounded wait it is left to finish alone.
    RunBounded(
        [s] {
            Pa_AbortStream(s->pa);
            Pa_CloseStream(s->pa);
            delete s;
        },
        kCallWait);
}

int PortAudioBackend::Open(int rate, int channels, RenderFn render) {
    if (!gUp) return ERROR_DRIVER;
    Close();  // a device freed without a close (its start had failed) opens afresh
    std::lock_guard<std::mutex> lock(mutex_);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index_);
    if (!info) return ERROR_DEVICE;
    render_ = std::move(render);
    channels_ = channels;
    PaStreamParameters p{};
    p.device = index_;
    p.channelCount = channels;
    p.sampleFormat = paFloat32;
    p.suggestedLatency = info->defaultHighOutputLatency;
    double wanted = rate;
    // Asking opens the device: bounded like an open.
    auto supported = std::make_shared<std::atomic<bool>>(false);
    const bool answered = RunBounded(
        [supported, p, wanted] {
            supported->store(Pa_IsFormatSupported(nullptr, &p, wanted) == paFormatIsSupported);
        },
        kCallWait);
    if (!answered) return ERROR_DEVICE;
    if (!supported->load()) wanted = info->defaultSampleRate;
    rate_ = static_cast<int>(std::lround(wanted));
    const OutputBuffer b =
        ChooseOutputBuffer(bufferSource_.load(), periodSource_.load(), rate_, info->defaultHighOutputLatency);
    latency_ = b.latencySeconds;
    period_ = static_cast<int>(b.periodFrames);
    std::string error;
    Output* s = nullptr;
    {
        StderrSilencer quiet;
        s = OpenOutput(false, error);
    }
    if (!s) return ERROR_DEVICE;
    stream_ = s;
    current_.store(s->generation);
    owner_.store(kFallbackOwner);
    const PaStreamInfo* si = Pa_GetStreamInfo(s->pa);
    latencyMs_ = si ? static_cast<int>(std::lround(si->outputLatency * 1000.0)) : 0;
    // The fallback clock renders in the device's period.
    fallbackPeriodMs_.store(std::max<std::uint32_t>(1, static_cast<std::uint32_t>(1000 * period_ / rate_)));
    fallback_.Open(rate_, channels_, [this](float* out, int frames) {
        if (owner_.load() == kFallbackOwner) render_(out, frames);
    });
    opened_ = true;
    lost_ = false;
    state_.store(DEVICE_STATE_OK);
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s through PortAudio: %d ms queued at the card; a Go, Stop or level change is heard after it",
                  info->hostApi >= 0 && Pa_GetHostApiInfo(info->hostApi) ? Pa_GetHostApiInfo(info->hostApi)->name
                                                                         : "the card",
                  latencyMs_);
    pending_.emplace_back(text);
    return ERROR_OK;
}

bool PortAudioBackend::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_) return false;
    if (running_) return true;
    running_ = true;
    if (lost_) {
        // The watchdog is bringing the output back; meanwhile time goes on.
        fallback_.Start();
        return true;
    }
    std::string error;
    if (!StartOutput(stream_, error)) Lose(error, pending_);
    PromoteClientThreads();
    return true;
}

void PortAudioBackend::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    fallback_.Stop();
    if (!stream_) return;
    Output* s = stream_;
    auto stopped = RunBounded([pa = s->pa] { Pa_StopStream(pa); }, kCallWait);
    if (!stopped) {
        // Left to its helper; a new stream is opened by the watchdog after the next start.
        current_.store(0);
        Detach(s);
        stream_ = nullptr;
        lost_ = true;
        lostAtNs_ = NowNs();
        nextTryNs_ = 0;
        backoffNs_ = kFirstBackoffNs;
    }
}

void PortAudioBackend::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    fallback_.Close();
    if (stream_) LetGo(stream_);
    stream_ = nullptr;
    current_.store(0);
    opened_ = false;
    lost_ = false;
    state_.store(DEVICE_STATE_OK);
}

void PortAudioBackend::Lose(const std::string& why, std::vector<std::string>& notices) {
    const std::int64_t now = NowNs();
    std::int64_t last = now;
    if (stream_) {
        if (const std::int64_t l = stream_->lastCallNs.load()) last = l;
        // No stream may take the mix from here on; the one in hand is let go before the fallback starts.
        current_.store(0);
        owner_.store(kFallbackOwner);
        LetGo(stream_);
        stream_ = nullptr;
    }
    current_.store(0);
    owner_.store(kFallbackOwner);
    lost_ = true;
    lostAtNs_ = now;
    backoffNs_ = kFirstBackoffNs;
    nextTryNs_ = now + backoffNs_;
    failedTries_ = 0;
    // Keep time from where the output stopped taking sound: the missed periods are rendered at once.
    if (running_) fallback_.StartFrom(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(last)));
    state_.store(DEVICE_STATE_LOST);
    notices.push_back("output lost (" + why +
                      "); its cues play on silently, and it is reopened as soon as it is back");
}

std::vector<std::string> PortAudioBackend::Supervise() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> notices = std::move(pending_);
    pending_.clear();
    if (!opened_) return notices;
    const int rt = rtResult_.load();
    if (rt > 0 && !rtReported_) {
        rtReported_ = true;
        notices.push_back(std::string("real-time scheduling of the output refused (") + std::strerror(rt) +
                          "); the output may break up while the machine is busy");
    }
    if (!running_) return notices;
    const std::int64_t now = NowNs();
    const std::int64_t stallNs =
        std::max<std::int64_t>(kMinStallNs, static_cast<std::int64_t>(latency_ * 4e9));
    // Why the stream in hand is of no use, or nothing.
    auto failing = [&](Output* s) -> const char* {
        if (s->finished.load()) return "the stream ended by itself";
        const std::int64_t last = s->lastCallNs.load();
        const bool settling = now - s->startedNs.load() < kSettleNs;
        if (last == 0) return settling ? nullptr : "the stream never asked for sound";
        return now - last > (settling ? kSettleNs : stallNs) ? "the stream stopped asking for sound"
                                                             : nullptr;
    };
    if (!lost_) {
        if (!stream_) {
            Lose("no stream", notices);
        } else if (const char* why = failing(stream_)) {
            Lose(why, notices);
        }
        return notices;
    }
    if (stream_ && owner_.load() == stream_->generation) {
        // The reopened stream has taken the mix over.
        fallback_.Stop();
        lost_ = false;
        state_.store(DEVICE_STATE_OK);
        char text[96];
        std::snprintf(text, sizeof text, "output back after %.1f s", (now - lostAtNs_) / 1e9);
        notices.emplace_back(text);
        return notices;
    }
    if (stream_ && failing(stream_)) {
        current_.store(0);
        LetGo(stream_);
        stream_ = nullptr;
    }
    if (stream_ || now < nextTryNs_) return notices;
    std::string error;
    Output* s = nullptr;
    {
        StderrSilencer quiet;
        s = OpenOutput(true, error);
    }
    if (s) {
        stream_ = s;
        current_.store(s->generation);
        PromoteClientThreads();
    } else {
        ++failedTries_;
    }
    nextTryNs_ = NowNs() + backoffNs_;
    backoffNs_ = std::min(backoffNs_ * 2, kMaxBackoffNs);
    return notices;
}

}  // namespace audio
