/*
 * Runs one output device. Caller threads submit commands, which are either applied at once or put
 * on a single-producer queue, with an ordered overflow list behind it; the mix drains that queue
 * before it renders. Mix holds an atomic token so only one thread renders at a time, then either
 * sums every playing channel block by block (MixHeld) or hands out frames from blocks made by the
 * LateMixer (MixLateNow). Serve is the late path a sound-server back end drives: it catches up to
 * what was heard, rewrites a span when commands waited, and renders ahead. Events and released
 * objects go back to the caller side through Push and Release, and tlsMixing tells Submit and
 * MakeContext whether they run inside this device's mix.
 */
#include "audio/engine/Device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/engine/Engine.h"
#include "audio/engine/LateMixer.h"
#include "audio/engine/MixerStream.h"
#include "audio/engine/SourceStream.h"

namespace audio {

namespace {
// Each mix entry saves the old value and restores it on the way out, so a mix that runs inside
// another device's mix leaves the outer device marked again when it returns.
thread_local Device* tlsMixing = nullptr;

// Any code other than volume, pan or tempo gives nullptr, so SetAttribute and Slide then change
// nothing and only publish.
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

// scratch_ holds one block of up to kMaxBlock frames at kMaxChannels, the buffer MixHeld renders
// each channel into; the speaker count is clamped to 1..8.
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

// A second call returns ERROR_ALREADY, and a rate of 0 or less asks for 44100. The rate is read
// back after Open, so later sizing uses what the back end settled on. If Start fails, initialized_
// stays true: Start can retry, and Free still cleans up.
int Device::Init(int rate) {
    if (initialized_) return ERROR_ALREADY;
    rate_ = rate > 0 ? rate : 44100;
    if (backend_->MixesLate()) backend_->SetLateMix(this);
    const int r = backend_->Open(rate_, speakers_, [this](float* out, int frames) { Mix(out, frames); });
    if (r != ERROR_OK) return r;
    rate_ = backend_->Rate();
    if (backend_->MixesLate()) {
        // Sized here, on the caller side, from the queue the output opened with.
        late_ = std::make_unique<LateMixer>(*this, speakers_, rate_, backend_->QueueFrames());
        // lateOut_ holds a whole span of interleaved frames and lateBlock_ one kLateBlock block;
        // lateLeft_ = 0 makes the first late mix render a fresh block.
        lateOut_.assign(static_cast<std::size_t>(late_->SpanFrames()) * speakers_, 0.0f);
        lateBlock_.assign(static_cast<std::size_t>(kLateBlock) * speakers_, 0.0f);
        lateLeft_ = 0;
    }
    initialized_ = true;
    running_ = backend_->Start();
    started_ = running_;
    return started_ ? ERROR_OK : ERROR_START;
}

bool Device::Start() {
    if (!initialized_) return false;
    // The back end is started only when it is not running yet; otherwise this only accepts plays
    // again.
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
    // Sent as live, so while the back end renders it goes through the queue and the mix stops the
    // channels in order with earlier commands.
    Submit(c, true);
}

void Device::Free() {
    if (!initialized_) return;
    started_ = false;
    // Closing the back end first means no mix can run while the queue is drained here.
    if (running_) backend_->Close();
    running_ = false;
    // What the late mix held for frames not heard yet goes now, before anything here frees channels.
    if (late_) {
        late_->Close();
        late_.reset();
    }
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

// Only STREAM_AUTOFREE channels are released; the rest stay allocated in the stopped state.
void Device::StopPlaying(RenderContext& ctx) {
    for (int i = 0; i < playingCount_; ++i) {
        Channel* ch = playing_[i];
        ch->state = ACTIVE_STOPPED;
        ch->PublishNow();
        if (ch->flags & STREAM_AUTOFREE) ReleaseTree(ch, ctx);
    }
    playingCount_ = 0;
}

EventSink* Device::MixSink() {
    if (late_) return late_.get();
    return this;
}

RenderContext Device::MakeContext(EventSink* sink) const {
    RenderContext ctx;
    ctx.sink = sink;
    // Blocking unless this is the mixing thread of a running, threaded back end, or in other words
    // whenever the caller is not this device's mix.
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
    // The count is kept apart from the queue so RefillSpareSyncs knows how many to make; the queue
    // has room for twice kSpareSyncs.
    spareCount_.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

void Device::RefillSpareSyncs(HandleTable& handles) {
    // Stops at the first failure: a full handle table, or a full queue, in which case the handle
    // just added is removed before the sync is deleted.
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
    // A payload that is the channel itself is visited once, so its inFlight count moves by one,
    // not two.
    if (c.object && c.object != c.channel) f(*c.object);
}

// True while a queued command naming the same channel or payload still waits for the mix; a
// non-live command must then queue too, so it lands after them.
bool AnyInFlight(const Command& c) {
    bool any = false;
    ForEachNamed(c, [&](Object& o) { any = any || o.inFlight.load(std::memory_order_acquire) > 0; });
    return any;
}
}  // namespace

void Device::Submit(const Command& command, bool live, const std::function<void()>& published) {
    // Called from inside this device's mix (a sync procedure, say): applied at once with the mix's
    // own sink, with no queue and no lock.
    if (tlsMixing == this) {
        RenderContext ctx = MakeContext(MixSink());
        Apply(command, ctx);
        if (command.extra) ctx.sink->Release(command.extra);
        return;
    }
    // A channel that is no longer reachable but still has commands waiting keeps using the queue, so its
    // commands are applied in order and never by two threads at once.
    if (command.channel) command.channel->commandEpoch.fetch_add(1, std::memory_order_acq_rel);
    // When the back end does not render, or a non-live command names nothing the mix still has
    // queued, the caller applies it itself with the main sink. Example: Rendering() true, live
    // false, both inFlight counts 0: applied here and never queued.
    if (!Rendering() || (!live && !AnyInFlight(command))) {
        RenderContext ctx = MakeContext(&engine_.MainSink());
        Apply(command, ctx);
        if (command.extra) ctx.sink->Release(command.extra);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(submitMutex_);
        ForEachNamed(command, [](Object& o) { o.inFlight.fetch_add(1, std::memory_order_acq_rel); });
        if (command.channel) command.channel->pendingCommands.fetch_add(1, std::memory_order_acq_rel);
        // Runs under the lock and before Enqueue, so the mix cannot apply the command before the
        // callback has run.
        if (published) published();
        Enqueue(command);
    }
    backend_->Wake();
}

// Example: the queue is full and two commands wait in overflow_. A new command goes third in
// overflow_ even if a slot has just opened, because the first waiting one takes that slot.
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
    // Duplicates are ignored, and once kMaxPlaying channels play a new one is not listed, so the
    // mix does not render it.
    if (playingCount_ < kMaxPlaying) playing_[playingCount_++] = ch;
}

void Device::RemovePlaying(Channel* ch) {
    for (int i = 0; i < playingCount_; ++i) {
        if (playing_[i] == ch) {
            // Shifting keeps the rest in order, so the mix keeps summing channels in the same
            // order.
            for (int j = i; j + 1 < playingCount_; ++j)
                playing_[j] = playing_[j + 1];
            --playingCount_;
            return;
        }
    }
}

void Device::Detach(Channel* ch) {
    RemovePlaying(ch);
    // A source also leaves its mixer, so nothing renders it after this.
    if (ch->parent && ch->parent->ctype == CTYPE_MIXER)
        static_cast<MixerStream*>(ch->parent)->RemoveSource(ch);
}

void Device::ReleaseTree(Channel* ch, RenderContext& ctx) {
    ctx.sink->Release(ch);
}

void Device::ApplyQueued(const Command& c, RenderContext& ctx) {
    // Drops this channel's pending count before applying, whichever path applies it.
    if (c.channel) c.channel->pendingCommands.fetch_sub(1, std::memory_order_acq_rel);
    if (lateBatch_) {
        // In a late batch the LateMixer applies the command and handles its extra, so the extra is
        // not released here.
        late_->Apply(c);
    } else {
        Apply(c, ctx);
        if (c.extra) ctx.sink->Release(c.extra);
    }
    // Only now may the caller side delete what the command named.
    bool wake = false;
    // The last queued command on a retired object wakes the caller side so it can delete that
    // object.
    ForEachNamed(c, [&](Object& o) {
        if (o.inFlight.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
            o.retired.load(std::memory_order_acquire))
            wake = true;
    });
    if (wake) engine_.SignalEvents();
}

void Device::Apply(const Command& c, RenderContext& ctx) {
    Channel* ch = c.channel;
    // releasePending is read without an atomic load, so it is only set by the thread that applies
    // commands.
    if (ch && (ch->releaseQueued.load(std::memory_order_acquire) || ch->releasePending)) {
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
            // A nonzero value rewinds to frame 0 before playing.
            if (c.value) ch->Seek(0);
            ch->ended = false;
            ch->state = ACTIVE_PLAYING;
            AddPlaying(ch);
            ch->PublishNow();
            break;
        case Command::Pause:
            ch->state = ACTIVE_PAUSED;
            RemovePlaying(ch);
            ch->PublishNow();
            break;
        case Command::Stop:
            if (ch->parent) {
                ch->ended = true;  // a source: its mixer lets go of it
                ch->PublishNow();
                break;
            }
            ch->state = ACTIVE_STOPPED;
            RemovePlaying(ch);
            ch->PublishNow();
            if (ch->flags & STREAM_AUTOFREE) ReleaseTree(ch, ctx);
            break;
        case Command::SetPosition:
            ch->Seek(c.value);
            ch->PublishNow();
            break;
        case Command::SetAttribute:
            if (Attribute* a = AttributeOf(ch, c.attribute)) a->Set(c.target);
            ch->PublishNow();
            break;
        case Command::Slide:
            if (Attribute* a = AttributeOf(ch, c.attribute)) {
                // A negative volume target slides to 0 and ends the channel when the slide is
                // done; other attributes take the target as given.
                const bool ends = c.attribute == ATTRIB_VOL && c.target < 0;
                a->StartSlide(ends ? 0.0f : c.target, c.value, c.logarithmic, ends);
            }
            ch->PublishNow();
            break;
        case Command::AddSync:
            ch->LinkSync(static_cast<Sync*>(c.object));
            break;
        case Command::RemoveSync: {
            auto* s = static_cast<Sync*>(c.object);
            // Unlinks only when the sync is still attached to a channel; the sync is released in
            // either case.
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
            // A source already queued for release is not added, but the command still counts as
            // applied.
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
            ch->PublishNow();
            break;
        case Command::SwapCache: {
            auto* holder = static_cast<CacheHolder*>(c.object);
            static_cast<SourceStream*>(ch)->SwapCache(holder->cache);
            ch->PublishNow();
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

bool Device::Mix(float* out, int frames) {
    // If the token is already held, the output is zeroed and nothing is applied or advanced.
    if (mixToken_.exchange(true, std::memory_order_acquire)) {
        std::memset(out, 0, static_cast<std::size_t>(frames) * speakers_ * sizeof(float));
        return false;
    }
    if (late_)
        MixLateNow(out, frames);
    else
        MixHeld(out, frames);
    mixToken_.store(false, std::memory_order_release);
    return true;
}

void Device::ApplyLateBatch(std::int64_t earliest) {
    // Commands applied in this batch land no earlier than `earliest`.
    late_->BeginBatch(earliest);
    lateBatch_ = true;
    RenderContext ctx = MakeContext(late_.get());
    Command c;
    while (commands_.Pop(c))
        ApplyQueued(c, ctx);
    lateBatch_ = false;
}

// Example: 100 frames left in the block and a request for 300 frames. The first 100 are copied
// from the old block, then a new block is appended and its first 200 copied, leaving lateLeft_ =
// kLateBlock - 200.
void Device::MixLateNow(float* out, int frames) {
    Device* outer = tlsMixing;
    tlsMixing = this;
    LateMixer& late = *late_;
    if (!commands_.Empty()) {
        ApplyLateBatch(late.WriteHead());
        late.EndBatch(nullptr);
    }
    const std::size_t S = static_cast<std::size_t>(speakers_);
    int done = 0;
    while (done < frames) {
        if (lateLeft_ == 0) {
            late.Heard(late.WriteHead());
            late.AppendBlock(lateBlock_.data());
            lateLeft_ = kLateBlock;
        }
        const int n = std::min(lateLeft_, frames - done);
        std::memcpy(out + static_cast<std::size_t>(done) * S,
                    lateBlock_.data() + static_cast<std::size_t>(kLateBlock - lateLeft_) * S,
                    static_cast<std::size_t>(n) * S * sizeof(float));
        lateLeft_ -= n;
        done += n;
    }
    // Frames rendered but not yet handed out are not counted as heard.
    late.Heard(late.WriteHead() - lateLeft_);
    rendered_.fetch_add(frames, std::memory_order_relaxed);
    tlsMixing = outer;
}

std::int64_t Device::WriteHead() const {
    return late_ ? late_->WriteHead() : rendered_.load();
}

std::int64_t Device::SpanFrames() const {
    return late_ ? late_->SpanFrames() : 0;
}

bool Device::Serve(std::int64_t heard, std::int64_t earliest, std::int64_t fillTo, QueueWriter& writer) {
    // Returns false without touching anything when there is no late mixer or another thread holds
    // the token.
    if (!late_ || mixToken_.exchange(true, std::memory_order_acquire)) return false;
    Device* outer = tlsMixing;
    tlsMixing = this;
    LateMixer& late = *late_;
    const std::size_t S = static_cast<std::size_t>(speakers_);
    // A clock that rendered part of a block before the server came back: the server starts on a block.
    lateLeft_ = 0;
    // A server that ran dry played silence past what it was given; the cues' time went on all the same
    // (a run late costs the sound of its lateness, never more).
    const std::int64_t maxCatchUp = 5LL * rate_;
    for (std::int64_t n = 0; late.WriteHead() < heard && n < maxCatchUp; n += kLateBlock) {
        late.Heard(late.WriteHead());
        late.AppendBlock(lateBlock_.data());
    }
    late.Heard(heard);
    if (!commands_.Empty()) {
        ApplyLateBatch(earliest);
        const std::int64_t from = late.EndBatch(lateOut_.data());
        // Only the span from the first changed frame to the write head is rewritten and sent
        // again.
        if (from < late.WriteHead())
            writer.Write(from, lateOut_.data(), static_cast<int>(late.WriteHead() - from));
    }
    const std::int64_t start = late.WriteHead();
    std::int64_t blocks = 0;
    // lateOut_ holds one span, so capacity stops the render-ahead loop from writing past it, as do
    // fillTo and the mixer's free room.
    const std::int64_t capacity = late.SpanFrames() / kLateBlock;
    while (late.WriteHead() < fillTo && late.Room() >= kLateBlock && blocks < capacity) {
        late.AppendBlock(lateOut_.data() + static_cast<std::size_t>(blocks) * kLateBlock * S);
        ++blocks;
    }
    if (blocks > 0) {
        writer.Write(start, lateOut_.data(), static_cast<int>(blocks * kLateBlock));
        rendered_.fetch_add(blocks * kLateBlock, std::memory_order_relaxed);
    }
    tlsMixing = outer;
    mixToken_.store(false, std::memory_order_release);
    return true;
}

void Device::MixHeld(float* out, int frames) {
    Device* outer = tlsMixing;
    tlsMixing = this;
    RenderContext ctx;
    ctx.sink = this;
    // Unlike MakeContext, this context never checks tlsMixing, which was just set to this device.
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
            // A short render is padded with silence to n frames, so a finishing channel still
            // mixes a full block.
            if (got < n)
                std::memset(buf + got * in, 0, static_cast<std::size_t>(n - got) * in * sizeof(float));
            ch->ApplyGain(buf, n, ctx);
            ch->AccumulateLevel(buf, n, in);
            // Example: a mono channel on two speakers gives common = 1, so each frame adds to
            // dst[0] and then again to dst[1]. Source channels past the speaker count are dropped.
            const int common = std::min(in, speakers_);
            for (int f = 0; f < n; ++f) {
                const float* src = buf + static_cast<std::size_t>(f) * in;
                float* dst = o + static_cast<std::size_t>(f) * speakers_;
                for (int k = 0; k < common; ++k)
                    dst[k] += src[k];
                if (in == 1 && speakers_ >= 2) dst[1] += src[0];
            }
            // A channel that ended or was paused is removed in place, and i is not advanced,
            // because the next channel has moved into slot i.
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
        // Master volume scales the summed block, and the loop is skipped at exactly 1.0.
        if (master != 1.0f)
            for (int k = 0; k < n * speakers_; ++k)
                o[k] *= master;
        done += n;
    }
    rendered_.fetch_add(frames, std::memory_order_relaxed);
    tlsMixing = outer;
}

}  // namespace audio
