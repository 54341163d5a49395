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
    started_ = backend_->Start();
    return started_ ? ERROR_OK : ERROR_START;
}

bool Device::Start() {
    if (!initialized_) return false;
    if (started_) return true;
    started_ = backend_->Start();
    return started_;
}

void Device::Stop() {
    if (!initialized_ || !started_) return;
    backend_->Stop();
    started_ = false;
    // Commands queued while the device rendered are applied now that nobody renders.
    Command c;
    RenderContext ctx = MakeContext(&engine_.MainSink());
    while (commands_.Pop(c))
        ApplyQueued(c, ctx);
    // Stopping the output stops everything on it: nothing resumes by itself when the output starts again.
    for (int i = 0; i < playingCount_; ++i) {
        Channel* ch = playing_[i];
        ch->state = ACTIVE_STOPPED;
        ch->Publish();
        if (ch->flags & STREAM_AUTOFREE) ReleaseTree(ch, ctx);
    }
    playingCount_ = 0;
}

void Device::Free() {
    if (!initialized_) return;
    Stop();
    backend_->Close();
    initialized_ = false;
    playingCount_ = 0;
}

RenderContext Device::MakeContext(EventSink* sink) const {
    RenderContext ctx;
    ctx.sink = sink;
    ctx.blocking = !backend_->Threaded() || !started_ || tlsMixing != this;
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

void Device::Submit(const Command& command, bool live, const std::function<void()>& published) {
    if (tlsMixing == this) {
        RenderContext ctx = MakeContext(this);
        Apply(command, ctx);
        return;
    }
    if (!Rendering() || !live) {
        RenderContext ctx = MakeContext(&engine_.MainSink());
        Apply(command, ctx);
        return;
    }
    std::lock_guard<std::mutex> lock(submitMutex_);
    if (command.channel) command.channel->pendingCommands.fetch_add(1, std::memory_order_acq_rel);
    if (published) published();
    while (!commands_.Push(command)) {
        // The mix is far behind; wait for it rather than lose a command.
        queueOverflows.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Device::Push(const Event& event) {
    if (!events_.Push(event)) {
        // Never drop a release: that would leak. A full queue means the main thread stopped draining;
        // syncs are dropped, releases wait in the overflow counter's place (cannot block here).
        queueOverflows.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    engine_.SignalEvents();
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
    if (ch->releaseQueued) return;
    ch->releaseQueued = true;
    Event ev;
    ev.type = Event::Release;
    ev.object = ch;
    ctx.sink->Push(ev);
}

void Device::ApplyQueued(const Command& c, RenderContext& ctx) {
    if (c.channel) c.channel->pendingCommands.fetch_sub(1, std::memory_order_acq_rel);
    Apply(c, ctx);
}

void Device::Apply(const Command& c, RenderContext& ctx) {
    Channel* ch = c.channel;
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
            Event ev;
            ev.type = Event::Release;
            ev.object = s;
            ctx.sink->Push(ev);
            break;
        }
        case Command::AddEffect:
            ch->LinkEffect(static_cast<Effect*>(c.object));
            break;
        case Command::RemoveEffect: {
            auto* e = static_cast<Effect*>(c.object);
            if (e->channel) e->channel->UnlinkEffect(e);
            Event ev;
            ev.type = Event::Release;
            ev.object = e;
            ctx.sink->Push(ev);
            break;
        }
        case Command::SetEffectParams:
            static_cast<Effect*>(c.object)->Apply(c.params);
            break;
        case Command::AddSource:
            static_cast<MixerStream*>(ch)->AddSource(static_cast<Channel*>(c.object),
                                                     static_cast<DWORD>(c.value), nullptr);
            break;
        case Command::SetMatrix: {
            auto* m = static_cast<MatrixBlock*>(c.object);
            if (ch->parent && ch->parent->ctype == CTYPE_MIXER)
                static_cast<MixerStream*>(ch->parent)->SetMatrix(ch, *m);
            Event ev;
            ev.type = Event::Release;
            ev.object = m;
            ctx.sink->Push(ev);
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
            Event ev;
            ev.type = Event::Release;
            ev.object = holder;
            ctx.sink->Push(ev);
            break;
        }
        case Command::Free:
            Detach(ch);
            ReleaseTree(ch, ctx);
            break;
    }
}

bool Device::Mix(float* out, int frames) {
    if (mixToken_.exchange(true, std::memory_order_acquire)) {
        std::memset(out, 0, static_cast<std::size_t>(frames) * speakers_ * sizeof(float));
        return false;
    }
    MixHeld(out, frames);
    mixToken_.store(false, std::memory_order_release);
    return true;
}

void Device::MixHeld(float* out, int frames) {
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
