#include "audio/engine/PulseBackend.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/engine/LateTrack.h"
#include "audio/engine/Types.h"

namespace audio {

namespace {

// The automatic queue: long enough that two compiles on both cores of a small machine never starve it.
// A change does not wait for it: the queue is mixed again from just after the server's read position.
constexpr unsigned kAutomaticQueueMs = 250;
constexpr int kTickMs = 10;
constexpr std::int64_t kRetryNs = 100'000'000;         // a server that went away is looked for this often
constexpr std::int64_t kTimingEveryNs = 100'000'000;   // fresh timing from the server this often
constexpr std::int64_t kUnderrunReportNs = 10'000'000'000;
constexpr std::int64_t kSettledNs = 1'500'000'000;  // a stream just started may be held back a while
constexpr int kOpenWaitMs = 2000;
constexpr int kLoopPriority = 50;  // SCHED_FIFO, as sound servers' own threads commonly run
// Beyond the sink's latency, what a change keeps clear of the server's read position: the write must
// reach the server (and its sink take the block) before the server plays it.
constexpr std::int64_t kMarginUs = 2000;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ContextStateCb(pa_context*, void* user) {
    static_cast<PulseBackend*>(user)->OnContextState();
}
void StreamStateCb(pa_stream*, void* user) {
    static_cast<PulseBackend*>(user)->OnStreamState();
}
void WriteCb(pa_stream*, size_t, void* user) {
    static_cast<PulseBackend*>(user)->OnWriteRequest();
}
void UnderflowCb(pa_stream*, void* user) {
    static_cast<PulseBackend*>(user)->OnUnderflow();
}
void WakeCb(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* user) {
    static_cast<PulseBackend*>(user)->OnWake();
}
void TickCb(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
    static_cast<PulseBackend*>(user)->OnTick();
}

void Unref(pa_operation* o) {
    if (o) pa_operation_unref(o);
}

}  // namespace

PulseBackend::PulseBackend(std::string sink, const std::atomic<std::uint32_t>& bufferMs,
                           const std::atomic<std::uint32_t>& periodMs)
    : sink_(std::move(sink)), bufferSource_(bufferMs), fallback_(fallbackPeriodMs_) {
    fallbackPeriodMs_.store(std::max<std::uint32_t>(1, periodMs.load()));
}

PulseBackend::~PulseBackend() {
    Close();
}

int PulseBackend::QueueMs() const {
    return static_cast<int>(queueFrames_ * 1000 / std::max(1, rate_));
}

int PulseBackend::LatencyMs() const {
    const double us = static_cast<double>(sinkUs_.load() + marginUs_.load()) + 0.5e6 * kLateBlock / rate_;
    return static_cast<int>(std::lround(us / 1000.0));
}

void PulseBackend::Note(std::string text) {
    std::lock_guard<std::mutex> lock(noticeMutex_);
    notices_.push_back(std::move(text));
}

bool PulseBackend::StartLoop() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    api_ = pa_threaded_mainloop_get_api(loop_);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0 || pa_threaded_mainloop_start(loop_) < 0) {
        if (wakeFd_ >= 0) close(wakeFd_);
        wakeFd_ = -1;
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return false;
    }
    pa_threaded_mainloop_lock(loop_);
    wakeEvent_ = api_->io_new(api_, wakeFd_, PA_IO_EVENT_INPUT, &WakeCb, this);
    ArmTick();
    pa_threaded_mainloop_unlock(loop_);
    return true;
}

void PulseBackend::StopLoop() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    DropConnection();
    if (wakeEvent_) api_->io_free(wakeEvent_);
    if (tick_) api_->time_free(tick_);
    wakeEvent_ = nullptr;
    tick_ = nullptr;
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    api_ = nullptr;
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
}

void PulseBackend::ArmTick() {
    timeval tv;
    pa_gettimeofday(&tv);
    pa_timeval_add(&tv, kTickMs * 1000);
    if (tick_)
        api_->time_restart(tick_, &tv);
    else
        tick_ = api_->time_new(api_, &tv, &TickCb, this);
}

bool PulseBackend::WaitFor(const std::atomic<bool>& done, int ms) {
    // The tick wakes this wait every few milliseconds, so the deadline holds.
    const std::int64_t until = NowNs() + static_cast<std::int64_t>(ms) * 1'000'000;
    while (!done.load() && NowNs() < until)
        pa_threaded_mainloop_wait(loop_);
    return done.load();
}

void PulseBackend::Connect() {
    contextDone_ = false;
    context_ = pa_context_new(api_, "Norvane");
    if (!context_) {
        contextDone_ = true;
        return;
    }
    pa_context_set_state_callback(context_, &ContextStateCb, this);
    // A server that is not running is looked for again, never started from here.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        contextDone_ = true;
        dropPending_ = true;
    }
}

void PulseBackend::MakeStream() {
    streamDone_ = false;
    pa_sample_spec sampleFormat{};
    sampleFormat.format = PA_SAMPLE_FLOAT32LE;
    sampleFormat.rate = static_cast<std::uint32_t>(rate_);
    sampleFormat.channels = static_cast<std::uint8_t>(channels_);
    pa_channel_map map;
    // The channel order a sound card opened through ALSA gets, as the device list always had it.
    pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_ALSA);
    stream_ = pa_stream_new(context_, "Norvane", &sampleFormat, &map);
    if (!stream_) {
        streamDone_ = true;
        return;
    }
    pa_stream_set_state_callback(stream_, &StreamStateCb, this);
    pa_stream_set_write_callback(stream_, &WriteCb, this);
    pa_stream_set_underflow_callback(stream_, &UnderflowCb, this);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(queueFrames_ * channels_ * sizeof(float));
    attr.prebuf = 0;  // never held back: time goes on (in silence) when the queue runs dry
    attr.minreq = static_cast<std::uint32_t>(minreqFrames_ * channels_ * sizeof(float));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Early requests: the server's sink keeps only about `minreq` of it, so what the server has taken
    // is heard soon; the rest of the queue stays in the stream, where it can be written again.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_EARLY_REQUESTS | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, sink_.empty() ? nullptr : sink_.c_str(), &attr, flags, nullptr,
                                   nullptr) < 0) {
        streamDone_ = true;
        dropPending_ = true;
    }
}

void PulseBackend::DropConnection() {
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    serving_ = false;
    dropPending_ = false;
}

int PulseBackend::Open(int rate, int channels, RenderFn render) {
    Close();
    rate_ = rate;
    channels_ = channels;
    render_ = std::move(render);
    const unsigned asked = bufferSource_.load();
    const unsigned queueMs = asked == 0 ? kAutomaticQueueMs : std::clamp(asked, 10u, 5000u);
    queueFrames_ = static_cast<std::int64_t>(rate_) * queueMs / 1000;
    minreqFrames_ = std::max(64, static_cast<int>(rate_ * std::max<std::uint32_t>(2, fallbackPeriodMs_.load()) / 1000));
    if (!StartLoop()) return ERROR_DRIVER;
    pa_threaded_mainloop_lock(loop_);
    Connect();
    bool ok = WaitFor(contextDone_, kOpenWaitMs) && context_ &&
              pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (ok) {
        MakeStream();
        ok = WaitFor(streamDone_, kOpenWaitMs) && stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
    if (!ok) {
        DropConnection();
        pa_threaded_mainloop_unlock(loop_);
        StopLoop();
        return ERROR_DEVICE;
    }
    if (const pa_buffer_attr* a = pa_stream_get_buffer_attr(stream_)) {
        queueFrames_ = a->tlength / (channels_ * sizeof(float));
        minreqFrames_ = static_cast<int>(a->minreq / (channels_ * sizeof(float)));
    }
    // What the device keeps: the queue, the sink's share (about one request with early requests) and
    // the margin.
    spanFrames_ = queueFrames_ + 2 * minreqFrames_ + static_cast<std::int64_t>(rate_) * kMarginUs / 1'000'000;
    sinkUs_ = static_cast<std::int64_t>(minreqFrames_) * 1'000'000 / rate_;
    marginUs_ = kMarginUs;
    opened_ = true;
    lost_ = false;
    serving_ = false;
    pa_threaded_mainloop_unlock(loop_);
    fallback_.Open(rate_, channels_, render_);
    state_.store(DEVICE_STATE_OK);
    return ERROR_OK;
}

bool PulseBackend::Start() {
    if (!loop_) return false;
    pa_threaded_mainloop_lock(loop_);
    running_ = true;
    if (lost_) {
        // The main loop brings the server back; meanwhile time goes on.
        fallback_.Start();
    } else if (stream_) {
        Unref(pa_stream_cork(stream_, 0, nullptr, nullptr));
        base_ = mix_ ? mix_->WriteHead() : 0;
        serving_ = true;
        servingSinceNs_ = NowNs();
        ServeMix();
    }
    pa_threaded_mainloop_unlock(loop_);
    return true;
}

void PulseBackend::Stop() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    running_ = false;
    serving_ = false;
    servingSinceNs_ = 0;
    if (stream_) Unref(pa_stream_cork(stream_, 1, nullptr, nullptr));
    pa_threaded_mainloop_unlock(loop_);
    fallback_.Stop();
}

void PulseBackend::Close() {
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        running_ = false;
        serving_ = false;
        pa_threaded_mainloop_unlock(loop_);
    }
    StopLoop();
    fallback_.Close();
    opened_ = false;
    lost_ = false;
    state_.store(DEVICE_STATE_OK);
}

void PulseBackend::Wake() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter already wakes the loop: nothing to add then.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

void PulseBackend::OnWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
    ServeMix();
}

void PulseBackend::OnWriteRequest() {
    ServeMix();
}

void PulseBackend::OnUnderflow() {
    if (serving_) underruns_.fetch_add(1);
}

void PulseBackend::OnTick() {
    ArmTick();
    pa_threaded_mainloop_signal(loop_, 0);  // bounded waits in Open look at the clock
    if (dropPending_) DropConnection();
    const std::int64_t now = NowNs();
    if (lost_ && opened_ && !context_ && now >= nextTryNs_) {
        nextTryNs_ = now + kRetryNs;
        Connect();
    }
    if (serving_ && stream_ && now - lastTimingNs_ >= kTimingEveryNs) {
        lastTimingNs_ = now;
        Unref(pa_stream_update_timing_info(stream_, nullptr, nullptr));
    }
    ServeMix();
}

void PulseBackend::OnContextState() {
    if (!context_) return;
    const pa_context_state_t st = pa_context_get_state(context_);
    if (st == PA_CONTEXT_READY) {
        contextDone_ = true;
        pa_threaded_mainloop_signal(loop_, 0);
        if (lost_ && !stream_) MakeStream();
        return;
    }
    if (PA_CONTEXT_IS_GOOD(st)) return;
    contextDone_ = true;
    pa_threaded_mainloop_signal(loop_, 0);
    const std::string why = std::string("the sound server went away: ") + pa_strerror(pa_context_errno(context_));
    if (opened_ && !lost_) Lose(why);
    dropPending_ = true;  // not from inside the context's own callback
}

void PulseBackend::OnStreamState() {
    if (!stream_) return;
    const pa_stream_state_t st = pa_stream_get_state(stream_);
    if (st == PA_STREAM_READY) {
        streamDone_ = true;
        pa_threaded_mainloop_signal(loop_, 0);
        if (lost_) {
            // The server is back: the new stream takes the mix over from the clock, on the block the
            // clock had reached.
            fallback_.Stop();
            base_ = mix_ ? mix_->WriteHead() : 0;
            lost_ = false;
            state_.store(DEVICE_STATE_OK);
            char text[96];
            std::snprintf(text, sizeof text, "output back after %.1f s", (NowNs() - lostAtNs_) / 1e9);
            Note(text);
            if (running_) {
                Unref(pa_stream_cork(stream_, 0, nullptr, nullptr));
                serving_ = true;
                servingSinceNs_ = NowNs();
                ServeMix();
            }
        }
        return;
    }
    if (PA_STREAM_IS_GOOD(st)) return;
    streamDone_ = true;
    pa_threaded_mainloop_signal(loop_, 0);
    if (opened_ && !lost_ && context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
        Lose(std::string("the sound server ended the stream: ") + pa_strerror(pa_context_errno(context_)));
    dropPending_ = true;
}

void PulseBackend::Lose(const std::string& why) {
    const bool wasServing = serving_;
    serving_ = false;
    servingSinceNs_ = 0;
    lost_ = true;
    lostAtNs_ = NowNs();
    nextTryNs_ = lostAtNs_;
    state_.store(DEVICE_STATE_LOST);
    if (running_) {
        // Time goes on from what the server had played: the clock starts when the audio that was
        // already queued would have run out.
        std::int64_t aheadNs = 0;
        if (wasServing && mix_) {
            // What the server had not played when it was last heard from, less the time since.
            aheadNs = std::max<std::int64_t>(0, mix_->WriteHead() - lastHeard_) * 1'000'000'000 / rate_ -
                      (NowNs() - lastServedNs_);
            aheadNs = std::max<std::int64_t>(0, aheadNs);
        }
        fallback_.StartFrom(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(NowNs() + aheadNs)));
    }
    Note("output lost (" + why + "); its cues play on silently, and it is reopened as soon as it is back");
}

void PulseBackend::ServeMix() {
    if (!serving_ || !stream_ || !mix_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    if (!rtTried_) {
        // The mix runs on this thread: it asks for the scheduling a sound card's thread gets, once; a
        // refusal is reported by the watchdog.
        rtTried_ = true;
        int policy = 0;
        sched_param sp{};
        pthread_getschedparam(pthread_self(), &policy, &sp);
        int result = 0;
        if (policy != SCHED_FIFO && policy != SCHED_RR) {
            sp.sched_priority = kLoopPriority;
            result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
        }
        rtResult_.store(result);
    }
    // Where the server reads now: its read index when it last told, moved on by the time since (it
    // plays in real time); what is heard is that much behind as its sink holds. (libpulse's own
    // interpolated clock runs ahead of the server for a while after a stream starts.)
    const pa_timing_info* ti = pa_stream_get_timing_info(stream_);
    const std::int64_t frameBytes = static_cast<std::int64_t>(channels_) * sizeof(float);
    std::int64_t readFrame = base_;
    std::int64_t sinkUs = sinkUs_.load();
    if (ti && !ti->read_index_corrupt) {
        const std::int64_t age = ti->playing ? static_cast<std::int64_t>(pa_timeval_age(&ti->timestamp)) : 0;
        readFrame = base_ + ti->read_index / frameBytes + std::min<std::int64_t>(age, 1'000'000) * rate_ / 1'000'000;
        sinkUs = static_cast<std::int64_t>(ti->sink_usec);
    }
    sinkUs_.store(sinkUs);
    const std::int64_t sinkFrames = sinkUs * rate_ / 1'000'000;
    const std::int64_t heard = std::max(base_, readFrame - sinkFrames);
    lastHeard_ = heard;
    lastServedNs_ = NowNs();
    const std::int64_t marginFrames = marginUs_.load() * rate_ / 1'000'000;
    mix_->Serve(heard, heard + sinkFrames + marginFrames, heard + sinkFrames + queueFrames_, *this);
}

void PulseBackend::Write(std::int64_t frame, const float* data, int frames) {
    if (!stream_ || frames <= 0) return;
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * sizeof(float);
    const std::int64_t offset = (frame - base_) * static_cast<std::int64_t>(frameBytes);
    if (offset < 0) return;
    pa_stream_write(stream_, data, static_cast<std::size_t>(frames) * frameBytes, nullptr, offset,
                    PA_SEEK_ABSOLUTE);
}

std::vector<std::string> PulseBackend::Supervise() {
    std::vector<std::string> out;
    {
        std::lock_guard<std::mutex> lock(noticeMutex_);
        out.swap(notices_);
    }
    const int rt = rtResult_.load();
    if (rt > 0 && !rtReported_) {
        rtReported_ = true;
        out.push_back(std::string("real-time scheduling of the output refused (") + std::strerror(rt) +
                      "); the mix may run late while the machine is busy (the queue rides it out)");
    }
    const std::int64_t now = NowNs();
    const std::int64_t since = servingSinceNs_.load();
    if (since == 0) {
        described_ = false;
    } else if (!described_ && now - since >= kSettledNs) {
        // Once the server has settled on its sink's latency: what the output really does.
        described_ = true;
        char text[256];
        std::snprintf(text, sizeof text,
                      "PulseAudio sink %s: %d ms queued on the server (%s), mixed again on every change; a Go, "
                      "Stop or level change is heard about %d ms after it is made",
                      sink_.empty() ? "(the server's default)" : sink_.c_str(), QueueMs(),
                      bufferSource_.load() == 0 ? "automatic" : "the configured buffer", LatencyMs());
        out.emplace_back(text);
    }
    const std::int64_t runs = underruns_.load();
    if (runs > underrunsReported_ && now - underrunReportNs_ >= kUnderrunReportNs) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the sound server ran out of queued audio %lld time(s) (queue %d ms); a longer buffer "
                      "rides out a busier machine",
                      static_cast<long long>(runs - underrunsReported_), QueueMs());
        out.emplace_back(text);
        underrunsReported_ = runs;
        underrunReportNs_ = now;
    }
    return out;
}

}  // namespace audio
