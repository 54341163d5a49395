#include "audio/engine/Engine.h"

#include <algorithm>

#include "audio/engine/MixerStream.h"
#include "audio/engine/NoSoundBackend.h"
#include "audio/engine/OfflineBackend.h"
#include "audio/engine/PortAudioBackend.h"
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
    // Free everything still named by a handle: channel trees first (they own their syncs and effects).
    Event ev;
    while (PopAnyEvent(ev))
        if (ev.type == Event::Release) ReleaseObject(ev.object);
    for (bool freedAny = true; freedAny;) {
        freedAny = false;
        for (DWORD h : handles_.All()) {
            auto* ch = handles_.FindAs<Channel>(h, Kind::Stream);
            if (ch && !ch->parent) {
                FreeTree(ch);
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
        for (const auto& device : options_.offlineDevices)
            devices_.push_back(std::make_unique<Device>(*this, n++, device.name, "offline", device.speakers,
                                                        std::make_unique<OfflineBackend>()));
        return;
    }
    devices_.push_back(std::make_unique<Device>(*this, 0, "No sound", "nosound", 2,
                                                std::make_unique<NoSoundBackend>(updatePeriodMs)));
    if (!options_.realDevices) return;
    portAudioUp_ = PortAudioBackend::Initialize();
    int n = 1;
    for (const auto& d : PortAudioBackend::Enumerate()) {
        devices_.push_back(std::make_unique<Device>(*this, n++, d.name, d.hostApi, d.speakers,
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

void Engine::NotifierLoop() {
    for (;;) {
        wake_.acquire();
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
    for (auto& d : devices_)
        if (d->PopEvent(event)) return true;
    return mainSink_.Pop(event);
}

int Engine::ProcessEvents() {
    {
        // Syncs set from inside a mix come from these spares: top them up.
        std::lock_guard<std::recursive_mutex> lock(callLock_);
        for (auto& d : devices_)
            if (d->Initialized()) d->RefillSpareSyncs(handles_);
    }
    int delivered = 0;
    for (;;) {
        Event ev;
        std::unique_lock<std::recursive_mutex> lock(callLock_);
        if (!PopAnyEvent(ev)) break;
        if (ev.type == Event::Release) {
            ReleaseObject(ev.object);
            continue;
        }
        // A sync removed (or whose channel was freed) after it fired is not delivered.
        if (handles_.Find(ev.sync) != ev.object) continue;
        lock.unlock();
        ev.proc(ev.sync, ev.channel, ev.data, ev.user);
        ++delivered;
        if (ev.onetime) {
            lock.lock();
            if (handles_.Find(ev.sync) == ev.object) {
                handles_.Remove(ev.sync);
                delete ev.object;
            }
        }
    }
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
            delete object;
            break;
        default:
            handles_.Remove(object->handle);
            delete object;
            break;
    }
}

void Engine::FreeTree(Channel* ch) {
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
            if (owned) FreeTree(src);
        }
    }
    if (Channel* src = ch->Source()) {
        src->parent = nullptr;
        src->owner = nullptr;
        src->live.store(false);
        if (ch->flags & FX_FREESOURCE) FreeTree(src);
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
    delete ch;
}

}  // namespace audio
