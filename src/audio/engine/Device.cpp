#include "audio/engine/Device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/engine/Engine.h"
#include "audio/engine/MixerStream.h"
#include "audio/engine/SourceStream.h"

namespace audio {

namespace {
thread_local Device* tlsMixing = nullptr;

Attribute* AttributeOf(Channel* ch, DWORD attribute) {
    switch (attribute) {
        case ATTRIB_VOL:
            return &ch->vol;
        case ATTRIB_PAN:
            return &ch->pan;
        case ATTRIB_TEMPO:
            return &ch->tempo;
        default:
            return nullptr;
    }
}
}  // namespace

Device::Device(Engine& engine, int number, std::string name, std::string driver, int speakers,
               std::unique_ptr<Backend> backend)
    : engine_(engine),
      number_(number),
      name_(std::move(name)),
      driver_(std::move(driver)),
      speakers_(std::clamp(speakers, 1, 8)),
      backend_(std::move(backend)),
      scratch_(static_cast<std::size_t>(kMaxBlock) * kMaxChannels) {}

Device::~Device() {
    Free();
}

int Device::Init(int rate) {
    if (initialized_) return ERROR_ALREADY;
    rate_ = rate > 0 ? rate : 44100;
    const int r = backend_->Open(rate_, speakers_, [this](float* out, int frames) { Mix(out, frames); });
    if (r != ERROR_OK) return r;
    rate_ = backend_->Rate();
    initialized_ = true;
    running_ = backend_->Start();
    started_ = running_;
    return started_ ? ERROR_OK : ERROR_START;
}

bool Device::Start() {
    if (!initialized_) return false;
    if (!running_) running_ = backend_->Start();
    started_ = running_;
    return started_;
}

void Device::Stop() {
    if (!initialized_ || !started_) return;
    started_ = false;
    // Stopping the output stops everything on it: nothing resumes by itself when plays are accepted again.
    Command c;
    c.type = Command::StopAll;
    Submit(c, true);
}

void Device::Free() {
    if (!initialized_) return;
    started_ = false;
    if (running_) backend_->Close();
    running_ = false;
    // Nobody renders now: what was queued for the mix is applied here, then everything on it stops.
    RenderContext ctx = MakeContext(&engine_.MainSink());
    Command c;
    while (commands_.Pop(c))
        ApplyQueued(c, ctx);
    {
        std::lock_guard<std::mutex> lock(submitMutex_);
        for (const Command& waiting : overflow_)
            ApplyQueued(waiting, ctx);
        overflow_.clear();
    }
    StopPlaying(ctx);
    initialized_ = false;
}

void Device::StopPlaying(RenderContext& ctx) {
    for (int i = 0; i < playingCount_; ++i) {
        Channel* ch = playing_[i];
        ch->state = ACTIVE_STOPPED;
        ch->Publish();
        if (ch->flags & STREAM_AUTOFREE) ReleaseTree(ch, ctx);
    }
    playingCount_ = 0;
}

RenderContext Device::MakeContext(EventSink* sink) const {
    RenderContext ctx;
    ctx.sink = sink;
    ctx.blocking = !backend_->Threaded() || !running_ || tlsMixing != this;
    ctx.logVolume = engine_.curveLog.load(std::memory_order_relaxed) != 0;
    return ctx;
}

bool Device::IsMixingThread() const {
    return tlsMixing == this;
}

Device* MixingDevice() {
    return tlsMixing;
}

bool Device::PopSpareSync(Sync*& sync) {
    if (!spareSyncs_.Pop(sync)) return false;
    spareCount_.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

void Device::RefillSpareSyncs(HandleTable& handles) {
    while (spareCount_.load(std::memory_order_relaxed) < kSpareSyncs) {
        auto* s = new Sync();
        if (!handles.Add(s)) {
            delete s;
            return;
        }
        if (!spareSyncs_.Push(s)) {
            handles.Remove(s->handle);
            delete s;
            return;
        }
        spareCount_.fetch_add(1, std::memory_order_relaxed);
    }
}

namespace {
// A command names its channel and, for some kinds, a payload object: both must outlive it.
template <typename F>
void ForEachNamed(const Command& c, F&& f) {
    if (c.channel) f(*c.channel);
    if (c.object && c.object != c.channel) f(*c.object);
}

bool AnyInFlight(const Command& c) {
    bool any = false;
    ForEachNamed(c, [&](Object& o) { any = any || o.inFlight.load(std::memory_order_acquire) > 0; });
    return any;
}
}  // namespace

void Device::Submit(const Command& command, bool live, const std::function<void()>& published) {
    if (tlsMixing == this) {
        RenderContext ctx = MakeContext(this);
        Apply(command, ctx);
        return;
    }
    // A channel that is no longer reachable but still has commands waiting keeps using the queue, so its
    // commands are applied in order and never by two threads at once.
    if (!Rendering() || (!live && !AnyInFlight(command))) {
        RenderContext ctx = MakeContext(&engine_.MainSink());
        Apply(command, ctx);
        return;
    }
    std::lock_guard<std::mutex> lock(submitMutex_);
    ForEachNamed(command, [](Object& o) { o.inFlight.fetch_add(1, std::memory_order_acq_rel); });
    if (command.channel) command.channel->pendingCommands.fetch_add(1, std::memory_order_acq_rel);
    if (published) published();
    Enqueue(command);
}

void Device::Enqueue(const Command& command) {
    // Commands keep their order: while some wait for room, new ones wait behind them.
    while (!overflow_.empty() && commands_.Push(overflow_.front()))
        overflow_.pop_front();
    if (!overflow_.empty() || !commands_.Push(command)) {
        queueOverflows.fetch_add(1, std::memory_order_relaxed);
        overflow_.push_back(command);
    }
}

void Device::FlushOverflow() {
    std::lock_guard<std::mutex> lock(submitMutex_);
    while (!overflow_.empty() && commands_.Push(overflow_.front()))
        overflow_.pop_front();
}

void Device::Push(const Event& event) {
    if (!events_.Push(event)) {
        // The main thread has not drained events for a long time; a sync procedure is lost (counted and
        // reported by the caller side). Releases never travel this way, so nothing leaks.
        eventsDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    engine_.SignalEvents();
}

void Device::Release(Object* object) {
    if (releases_.Push(object)) engine_.SignalEvents();
}

void Device::AddPlaying(Channel* ch) {
    for (int i = 0; i < playingCount_; ++i)
        if (playing_[i] == ch) return;
    if (playingCount_ < kMaxPlaying) playing_[playingCount_++] = ch;
}

void Device::RemovePlaying(Channel* ch) {
    for (int i = 0; i < playingCount_; ++i) {
        if (playing_[i] == ch) {
            for (int j = i; j + 1 < playingCount_; ++j)
                playing_[j] = playing_[j + 1];
            --playingCount_;
            return;
        }
    }
}

void Device::Detach(Channel* ch) {
    RemovePlaying(ch);
    if (ch->parent && ch->parent->ctype == CTYPE_MIXER)
        static_cast<MixerStream*>(ch->parent)->RemoveSource(ch);
}

void Device::ReleaseTree(Channel* ch, RenderContext& ctx) {
    ctx.sink->Release(ch);
}

void Device::ApplyQueued(const Command& c, RenderContext& ctx) {
    if (c.channel) c.channel->pendingCommands.fetch_sub(1, std::memory_order_acq_rel);
    Apply(c, ctx);
    // Only now may the caller side delete what the command named.
    bool wake = false;
    ForEachNamed(c, [&](Object& o) {
        if (o.inFlight.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
            o.retired.load(std::memory_order_acquire))
            wake = true;
    });
    if (wake) engine_.SignalEvents();
}

void Device::Apply(const Command& c, RenderContext& ctx) {
    Channel* ch = c.channel;
    if (ch && ch->releaseQueued.load(std::memory_order_acquire)) {
        // The channel is on its way out: it must not be reached again. What the command carried for it
        // goes with it.
        switch (c.type) {
            case Command::AddSync:
            case Command::AddEffect:
            case Command::SetMatrix:
            case Command::SwapCache:
                ctx.sink->Release(c.object);
                break;
            case Command::RemoveSync:
                // A linked sync goes with its channel; one that already left the chain (a one-time sync
                // that fired) would otherwise be nobody's.
                if (!static_cast<Sync*>(c.object)->linked) ctx.sink->Release(c.object);
                break;
            default:
                break;
        }
        return;
    }
    switch (c.type) {
        case Command::Play:
            if (c.value) ch->Seek(0);
            ch->ended = false;
            ch->state = ACTIVE_PLAYING;
            AddPlaying(ch);
            ch->Publish();
            break;
        case Command::Pause:
            ch->state = ACTIVE_PAUSED;
            RemovePlaying(ch);
            ch->Publish();
            break;
        case Command::Stop:
            if (ch->parent) {
                ch->ended = true;  // a source: its mixer lets go of it
                ch->Publish();
                break;
            }
            ch->state = ACTIVE_STOPPED;
            RemovePlaying(ch);
            ch->Publish();
            if (ch->flags & STREAM_AUTOFREE) ReleaseTree(ch, ctx);
            break;
        case Command::SetPosition:
            ch->Seek(c.value);
            ch->Publish();
            break;
        case Command::SetAttribute:
            if (Attribute* a = AttributeOf(ch, c.attribute)) a->Set(c.target);
            ch->Publish();
            break;
        case Command::Slide:
            if (Attribute* a = AttributeOf(ch, c.attribute)) {
                const bool ends = c.attribute == ATTRIB_VOL && c.target < 0;
                a->StartSlide(ends ? 0.0f : c.target, c.value, c.logarithmic, ends);
            }
            ch->Publish();
            break;
        case Command::AddSync:
            ch->LinkSync(static_cast<Sync*>(c.object));
            break;
        case Command::RemoveSync: {
            auto* s = static_cast<Sync*>(c.object);
            if (s->channel) s->channel->UnlinkSync(s);
            ctx.sink->Release(s);
            break;
        }
        case Command::AddEffect:
            ch->LinkEffect(static_cast<Effect*>(c.object));
            break;
        case Command::RemoveEffect: {
            auto* e = static_cast<Effect*>(c.object);
            if (e->channel) e->channel->UnlinkEffect(e);
            ctx.sink->Release(e);
            break;
        }
        case Command::SetEffectParams:
            static_cast<Effect*>(c.object)->Apply(c.params);
            break;
        case Command::AddSource: {
            auto* src = static_cast<Channel*>(c.object);
            if (!src->releaseQueued.load(std::memory_order_acquire))
                static_cast<MixerStream*>(ch)->AddSource(src, static_cast<DWORD>(c.value), nullptr);
            break;
        }
        case Command::SetMatrix: {
            auto* m = static_cast<MatrixBlock*>(c.object);
            if (ch->parent && ch->parent->ctype == CTYPE_MIXER)
                static_cast<MixerStream*>(ch->parent)->SetMatrix(ch, *m);
            ctx.sink->Release(m);
            break;
        }
        case Command::RemoveSource:
            Detach(ch);
            ch->Publish();
            break;
        case Command::SwapCache: {
            auto* holder = static_cast<CacheHolder*>(c.object);
            static_cast<SourceStream*>(ch)->SwapCache(holder->cache);
            ch->Publish();
            ctx.sink->Release(holder);
            break;
        }
        case Command::Free:
            Detach(ch);
            ReleaseTree(ch, ctx);
            break;
        case Command::StopAll:
            StopPlaying(ctx);
            break;
    }
}

void Device::Mix(float* out, int frames) {
    Device* outer = tlsMixing;
    tlsMixing = this;
    RenderContext ctx;
    ctx.sink = this;
    ctx.blocking = !backend_->Threaded();
    ctx.logVolume = engine_.curveLog.load(std::memory_order_relaxed) != 0;
    Command c;
    while (commands_.Pop(c))
        ApplyQueued(c, ctx);
    const float master = engine_.masterVolume.load(std::memory_order_relaxed);
    int done = 0;
    while (done < frames) {
        const int n = std::min(kMaxBlock, frames - done);
        float* o = out + static_cast<std::size_t>(done) * speakers_;
        std::memset(o, 0, static_cast<std::size_t>(n) * speakers_ * sizeof(float));
        for (int i = 0; i < playingCount_;) {
            Channel* ch = playing_[i];
            float* buf = scratch_.data();
            const int in = ch->chans;
            const std::int64_t got = ch->Render(buf, n, ctx);
            if (got < n)
                std::memset(buf + got * in, 0, static_cast<std::size_t>(n - got) * in * sizeof(float));
            ch->ApplyGain(buf, n, ctx);
            ch->AccumulateLevel(buf, n, in);
            const int common = std::min(in, speakers_);
            for (int f = 0; f < n; ++f) {
                const float* src = buf + static_cast<std::size_t>(f) * in;
                float* dst = o + static_cast<std::size_t>(f) * speakers_;
                for (int k = 0; k < common; ++k)
                    dst[k] += src[k];
                if (in == 1 && speakers_ >= 2) dst[1] += src[0];
            }
            if (ch->ended || ch->state != ACTIVE_PLAYING) {
                ch->state = ACTIVE_STOPPED;
                ch->Publish();
                for (int j = i; j + 1 < playingCount_; ++j)
                    playing_[j] = playing_[j + 1];
                --playingCount_;
                if (ch->flags & STREAM_AUTOFREE) ReleaseTree(ch, ctx);
                continue;
            }
            ++i;
        }
        if (master != 1.0f)
            for (int k = 0; k < n * speakers_; ++k)
                o[k] *= master;
        done += n;
    }
    rendered_.fetch_add(frames, std::memory_order_relaxed);
    tlsMixing = outer;
}

}  // namespace audio
