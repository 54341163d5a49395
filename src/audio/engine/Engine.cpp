#include "audio/engine/Engine.h"

#include <algorithm>
#include <chrono>

#include "audio/engine/MixerStream.h"
#include "audio/engine/JackBackend.h"
#include "audio/engine/NoSoundBackend.h"
#include "audio/engine/OfflineBackend.h"
#include "audio/engine/OfflineServerBackend.h"
#include "audio/engine/PortAudioBackend.h"
#include "audio/engine/PulseBackend.h"
#include "audio/engine/PulseServer.h"
#include "audio/engine/SourceStream.h"

namespace audio {

namespace {
std::unique_ptr<Engine> gEngine;
// Read without a lock: mix-time procedures on the device callback reach the engine through it.
std::atomic<Engine*> gCurrent{nullptr};
std::mutex gEngineMutex;
}  // namespace

Engine& CurrentEngine() {
    if (Engine* e = gCurrent.load(std::memory_order_acquire)) return *e;
    std::lock_guard<std::mutex> lock(gEngineMutex);
    if (!gEngine) {
        gEngine = std::make_unique<Engine>(EngineOptions{});
        gCurrent.store(gEngine.get(), std::memory_order_release);
    }
    return *gEngine;
}

void ResetEngine(EngineOptions options) {
    std::lock_guard<std::mutex> lock(gEngineMutex);
    gEngine.reset();
    gCurrent.store(nullptr, std::memory_order_release);
    gEngine = std::make_unique<Engine>(std::move(options));
    gCurrent.store(gEngine.get(), std::memory_order_release);
}

void ShutdownEngine() {
    std::lock_guard<std::mutex> lock(gEngineMutex);
    gEngine.reset();
    gCurrent.store(nullptr, std::memory_order_release);
}

void Engine::MainSinkImpl::Push(const Event& event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    engine_.SignalEvents();
}

void Engine::MainSinkImpl::Release(Object* object) {
    if (releases_.Push(object)) engine_.SignalEvents();
}

bool Engine::MainSinkImpl::Pop(Event& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    pool_ = std::make_unique<DecoderPool>(options_.decoderThreads);
    EnumerateDevices();
    if (!options_.offline) watchdog_ = std::make_unique<DeviceWatchdog>(devices_);
    notifierThread_ = std::thread([this] { NotifierLoop(); });
}

Engine::~Engine() {
    watchdog_.reset();
    {
        std::lock_guard<std::recursive_mutex> lock(callLock_);
        for (auto& d : devices_)
            d->Free();
    }
    quit_.store(true);
    wake_.release();
    notifierThread_.join();
    // Nobody renders any more and every queue was applied: what was handed over goes first, then what
    // waited for its commands, then everything still named by a handle, channel trees first (they own
    // their syncs and effects).
    Event ev;
    while (PopAnyEvent(ev)) {
    }
    std::vector<Object*> released;
    TakeAllReleased(released);
    for (Object* o : released)
        ReleaseObject(o);
    SweepWaiting();
    for (bool freedAny = true; freedAny;) {
        freedAny = false;
        for (DWORD h : handles_.All()) {
            auto* ch = handles_.FindAs<Channel>(h, Kind::Stream);
            if (ch && !ch->parent) {
                FreeTreeNow(ch);
                freedAny = true;
            }
        }
    }
    for (DWORD h : handles_.All()) {
        Object* o = handles_.Find(h);
        if (!o || o->kind == Kind::Stream) continue;  // a stream still owned here would be a cycle
        handles_.Remove(h);
        delete o;
    }
    devices_.clear();
    pool_.reset();
    if (portAudioUp_) PortAudioBackend::Terminate();
}

void Engine::EnumerateDevices() {
    if (options_.offline) {
        devices_.push_back(
            std::make_unique<Device>(*this, 0, "No sound", "offline", 2, std::make_unique<OfflineBackend>()));
        int n = 1;
        for (const auto& device : options_.offlineDevices) {
            std::unique_ptr<Backend> backend;
            if (options_.offlineQueueFrames > 0)
                backend = std::make_unique<OfflineServerBackend>(
                    options_.offlineQueueFrames, options_.offlineMarginFrames, options_.offlinePeriodFrames);
            else
                backend = std::make_unique<OfflineBackend>(options_.offlineQueued);
            devices_.push_back(
                std::make_unique<Device>(*this, n++, device.name, "offline", device.speakers, std::move(backend)));
        }
        return;
    }
    devices_.push_back(std::make_unique<Device>(*this, 0, "No sound", "nosound", 2,
                                                std::make_unique<NoSoundBackend>(updatePeriodMs)));
    if (!options_.realDevices) return;
    int n = 1;
    // A running sound server's sinks come first, its default sink as device 1; ALSA's routes into the
    // same server ("pulse", "default", ...) are then left out of PortAudio's list, which keeps the cards
    // ALSA reaches directly.
    const PulseServerInfo pulse = ProbePulseServer(std::chrono::milliseconds(1500));
    const std::vector<std::string> pulseNames = PulseDeviceNames(pulse.sinks);
    const std::string pulseDriver =
        pulse.serverName.find("PipeWire") != std::string::npos ? "PipeWire" : "PulseAudio";
    for (std::size_t i = 0; i < pulse.sinks.size(); ++i)
        devices_.push_back(std::make_unique<Device>(
            *this, n++, pulseNames[i], pulseDriver, pulse.sinks[i].channels,
            std::make_unique<PulseBackend>(pulse.sinks[i].name, bufferMs, updatePeriodMs)));
    // A JACK server that runs gets one device, its client "norvane" (JACK or PipeWire's JACK).
    const JackServerInfo jack = JackBackend::Probe();
    if (jack.running)
        devices_.push_back(std::make_unique<Device>(
            *this, n++, "JACK", "JACK", jack.playbackPorts > 0 ? std::clamp(jack.playbackPorts, 1, 8) : 2,
            std::make_unique<JackBackend>(&jackConnections, &jackMutex, updatePeriodMs)));
    portAudioUp_ = PortAudioBackend::Initialize();
    for (const auto& d : PortAudioBackend::Enumerate(pulse.running)) {
        devices_.push_back(
            std::make_unique<Device>(*this, n++, d.name, d.hostApi, d.speakers,
                                     std::make_unique<PortAudioBackend>(d.index, bufferMs, updatePeriodMs)));
    }
}

Device* Engine::GetDevice(int number) const {
    if (number < 0 || number >= static_cast<int>(devices_.size())) return nullptr;
    return devices_[number].get();
}

void Engine::SignalEvents() {
    if (!wakePending_.exchange(true, std::memory_order_acq_rel)) wake_.release();
}

void Engine::SetNotifier(std::function<void()> notifier) {
    std::lock_guard<std::mutex> lock(notifierMutex_);
    notifier_ = std::move(notifier);
}

std::int64_t Engine::HistoryFrames(int rate) const {
    if (options_.historyMs >= 0) return static_cast<std::int64_t>(options_.historyMs) * rate / 1000;
    const unsigned queueMs = std::max<unsigned>(bufferMs.load(), kLongestAutomaticQueueMs);
    return static_cast<std::int64_t>(queueMs) * rate / 1000 + ChunkCache::kChunkFrames;
}

void Engine::NotifierLoop() {
    for (;;) {
        // While objects wait for their queued commands, the main thread is called now and then even
        // without events, so they are freed soon after the mix has let go of them.
        if (waiting_.load(std::memory_order_acquire)) {
            if (!wake_.try_acquire_for(std::chrono::milliseconds(50)) && !waiting_.load()) continue;
        } else {
            wake_.acquire();
        }
        if (quit_.load()) return;
        wakePending_.store(false, std::memory_order_release);
        std::function<void()> n;
        {
            std::lock_guard<std::mutex> lock(notifierMutex_);
            n = notifier_;
        }
        if (n) n();
    }
}

bool Engine::PopAnyEvent(Event& event) {
    // Sync events only; releases travel on their own lists.
    for (auto& d : devices_)
        if (d->PopEvent(event)) return true;
    return mainSink_.Pop(event);
}

void Engine::TakeAllReleased(std::vector<Object*>& out) {
    for (auto& d : devices_)
        d->TakeReleased(out);
    mainSink_.TakeReleased(out);
}

std::int64_t Engine::EventsDropped() const {
    std::int64_t n = 0;
    for (const auto& d : devices_)
        n += d->eventsDropped.load(std::memory_order_relaxed);
    return n;
}

int Engine::ProcessEvents() {
    // Releases are taken before the syncs are delivered: a sync that fired before its channel was let go
    // of still finds it (and its handle) alive; releases that arrive meanwhile wait for the next round.
    std::vector<Object*> released;
    {
        std::lock_guard<std::recursive_mutex> lock(callLock_);
        for (auto& d : devices_) {
            // Syncs set from inside a mix come from these spares: top them up.
            if (d->Initialized()) d->RefillSpareSyncs(handles_);
            d->FlushOverflow();
        }
        TakeAllReleased(released);
    }
    int delivered = 0;
    for (;;) {
        Event ev;
        std::unique_lock<std::recursive_mutex> lock(callLock_);
        if (!PopAnyEvent(ev)) break;
        // A sync removed (or whose channel was freed) after it fired is not delivered.
        if (handles_.Find(ev.sync) != ev.object) continue;
        lock.unlock();
        ev.proc(ev.sync, ev.channel, ev.data, ev.user);
        ++delivered;
        if (ev.onetime) {
            lock.lock();
            if (handles_.Find(ev.sync) == ev.object) {
                handles_.Remove(ev.sync);
                Destroy(ev.object);
            }
        }
    }
    std::lock_guard<std::recursive_mutex> lock(callLock_);
    for (Object* o : released)
        ReleaseObject(o);
    SweepWaiting();
    return delivered;
}

void Engine::ReleaseObject(Object* object) {
    if (!object) return;
    switch (object->kind) {
        case Kind::Stream:
            FreeTree(static_cast<Channel*>(object));
            break;
        case Kind::Internal:
            if (auto* holder = dynamic_cast<CacheHolder*>(object); holder && holder->cache)
                pool_->Remove(holder->cache);
            Destroy(object);
            break;
        default:
            handles_.Remove(object->handle);
            Destroy(object);
            break;
    }
}

void Engine::Destroy(Object* object) {
    object->retired.store(true, std::memory_order_release);
    if (object->inFlight.load(std::memory_order_acquire) == 0) {
        delete object;
        return;
    }
    if (std::find(retired_.begin(), retired_.end(), object) == retired_.end()) retired_.push_back(object);
}

bool Engine::TreeBusy(Channel* ch) const {
    // The channel's own count first: while it is non-zero a queued command may still change its sources.
    if (ch->inFlight.load(std::memory_order_acquire) > 0) return true;
    if (ch->ctype == CTYPE_MIXER) {
        auto* m = static_cast<MixerStream*>(ch);
        for (int i = 0; i < m->SourceCount(); ++i)
            if (TreeBusy(m->SourceAt(i).channel)) return true;
    }
    for (Channel* src : ch->ownedSources)
        if (TreeBusy(src)) return true;
    if (Channel* src = ch->Source()) return TreeBusy(src);
    return false;
}

void Engine::MarkRetired(Channel* ch) {
    // Only what the caller side itself knows of the tree: the mix may still be changing a mixer's own list.
    ch->retired.store(true, std::memory_order_release);
    for (Channel* src : ch->ownedSources)
        MarkRetired(src);
    if (Channel* src = ch->Source()) MarkRetired(src);
}

void Engine::FreeTree(Channel* ch) {
    if (!TreeBusy(ch)) {
        FreeTreeNow(ch);
        return;
    }
    // Callers see it gone at once; the objects wait until the mix has applied what names them.
    handles_.Remove(ch->handle);
    MarkRetired(ch);
    if (std::find(deferredTrees_.begin(), deferredTrees_.end(), ch) == deferredTrees_.end())
        deferredTrees_.push_back(ch);
}

void Engine::SweepWaiting() {
    // Freeing a tree may retire more objects: sweep trees first, then single objects.
    for (std::size_t i = 0; i < deferredTrees_.size();) {
        Channel* ch = deferredTrees_[i];
        if (TreeBusy(ch)) {
            ++i;
            continue;
        }
        deferredTrees_.erase(deferredTrees_.begin() + static_cast<std::ptrdiff_t>(i));
        FreeTreeNow(ch);
    }
    for (std::size_t i = 0; i < retired_.size();) {
        Object* o = retired_[i];
        if (o->inFlight.load(std::memory_order_acquire) > 0) {
            ++i;
            continue;
        }
        retired_.erase(retired_.begin() + static_cast<std::ptrdiff_t>(i));
        delete o;
    }
    waiting_.store(!retired_.empty() || !deferredTrees_.empty(), std::memory_order_release);
}

void Engine::FreeTreeNow(Channel* ch) {
    if (Channel* o = ch->owner) {
        auto& list = o->ownedSources;
        list.erase(std::remove(list.begin(), list.end(), ch), list.end());
        ch->owner = nullptr;
    }
    for (Channel* src : ch->ownedSources)
        src->owner = nullptr;
    ch->ownedSources.clear();
    if (ch->ctype == CTYPE_MIXER) {
        auto* m = static_cast<MixerStream*>(ch);
        while (m->SourceCount() > 0) {
            auto& s = m->SourceAt(0);
            Channel* src = s.channel;
            const bool owned = (s.flags & STREAM_AUTOFREE) || (src->flags & STREAM_AUTOFREE);
            m->RemoveSource(src);
            src->owner = nullptr;
            src->live.store(false);
            // A source already handed over for release (or freed by a caller) is freed by that path.
            if (owned && !src->releaseQueued.load() && handles_.Find(src->handle) == src) FreeTreeNow(src);
        }
    }
    if (Channel* src = ch->Source()) {
        src->parent = nullptr;
        src->owner = nullptr;
        src->live.store(false);
        if (ch->flags & FX_FREESOURCE) FreeTreeNow(src);
    }
    for (Sync* s = ch->syncs; s; s = s->next) {
        // Free syncs run here, on the freeing thread, as the last word of their channel.
        if (s->type == SYNC_FREE && handles_.Find(s->handle) == s)
            s->proc(s->handle, s->channelHandle, 0, s->user);
        handles_.Remove(s->handle);
    }
    for (Effect* e = ch->effects; e; e = e->next)
        handles_.Remove(e->handle);
    if (ch->ctype != CTYPE_MIXER && ch->ctype != CTYPE_TEMPO) {
        auto* ss = static_cast<SourceStream*>(ch);
        pool_->Remove(ss->Cache());
    }
    handles_.Remove(ch->handle);
    // A release of this channel still on its way would name freed memory: take it off the lists.
    retired_.erase(std::remove(retired_.begin(), retired_.end(), static_cast<Object*>(ch)), retired_.end());
    deferredTrees_.erase(std::remove(deferredTrees_.begin(), deferredTrees_.end(), ch), deferredTrees_.end());
    delete ch;
}

}  // namespace audio
