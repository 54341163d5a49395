#pragma once
// The engine behind the handle-based call surface: devices, handles, configuration, the decoder pool and
// the delivery of events to the main thread.
//
// There is one current engine (CurrentEngine), made explicitly with ResetEngine and torn down with
// ShutdownEngine; tests reset it between cases, optionally in offline mode.
//
// Threads: every call-surface function takes the engine's call lock (a recursive mutex) unless it runs
// inside a device's mix (a mix-time sync or DSP procedure), where it acts directly on that device's
// channels and never locks. ProcessEvents runs sync procedures on the calling thread without the lock held.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/DecoderPool.h"
#include "audio/engine/Device.h"
#include "audio/engine/DeviceWatchdog.h"
#include "audio/engine/Event.h"
#include "audio/engine/HandleTable.h"
#include "audio/engine/LengthCache.h"
#include "audio/engine/ReleaseList.h"

namespace audio {

struct OfflineDeviceSpec {
    std::string name;
    int speakers = 2;
};

struct EngineOptions {
    // Offline: no back end renders by itself; devices 1.. are the offline devices listed here and every
    // device (also 0) is advanced by OfflineAdvance.
    bool offline = false;
    std::vector<OfflineDeviceSpec> offlineDevices{{"Offline Stereo", 2}};
    // Offline devices queue commands for their playing channels until the next advance, as a sound
    // card's do (for tests of what happens between a command and the mix that applies it).
    bool offlineQueued = false;
    // Offline devices that behave like a sound server keeping a queue of this many frames, mixed late
    // (OfflineServerBackend): changes land `offlineMarginFrames` after what was played, served every
    // `offlinePeriodFrames`. 0 keeps plain offline devices.
    std::int64_t offlineQueueFrames = 0;
    int offlineMarginFrames = 0;
    int offlinePeriodFrames = 256;
    // Real mode: list the sound cards through PortAudio (false keeps only the "no sound" device).
    bool realDevices = true;
    int decoderThreads = 2;
    // Decoded audio kept behind the play head per stream, in ms: what a device may mix again of the
    // output it queued. -1 follows the output queue (see Engine::HistoryFrames); 0 keeps none (a jump
    // back then finds only pinned positions decoded).
    int historyMs = -1;
    int aheadChunks = 8;  // decoded audio kept ahead of the play head per stream (8192-frame chunks)
};

// The longest output queue a back end chooses by itself (a sound server's safety queue); the history
// of a stream covers at least this much when the queue is automatic.
constexpr unsigned kLongestAutomaticQueueMs = 250;

class Engine {
  public:
    explicit Engine(EngineOptions options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineOptions& Options() const { return options_; }
    // Frames of a stream at `rate` kept decoded behind its play head: the output queue (CONFIG_BUFFER,
    // or kLongestAutomaticQueueMs when automatic) and one chunk more for what a tempo stream has read
    // ahead of what it gave out; or what EngineOptions::historyMs asks for.
    std::int64_t HistoryFrames(int rate) const;
    std::recursive_mutex& CallLock() { return callLock_; }
    HandleTable& Handles() { return handles_; }
    DecoderPool& Pool() { return *pool_; }
    LengthCache& Lengths() { return lengths_; }

    int DeviceCount() const { return static_cast<int>(devices_.size()); }  // including device 0
    Device* GetDevice(int number) const;
    int LastInitialized() const { return lastInit_; }
    void SetLastInitialized(int n) { lastInit_ = n; }

    // Configuration. The buffer (0 = automatic) and the update period shape sound cards opened after
    // they are set; the update threads are the decoder pool's size.
    std::atomic<DWORD> bufferMs{0};
    std::atomic<DWORD> updatePeriodMs{5};
    std::atomic<DWORD> updateThreads{2};
    std::atomic<DWORD> curveLog{0};
    std::atomic<DWORD> floatDsp{1};
    std::atomic<DWORD> mixerBuffer{2};
    std::atomic<DWORD> netTimeoutMs{5000};
    std::atomic<float> masterVolume{1.0f};
    // The ports a JACK output's out_1, out_2, … connect to (empty: the server's physical playback ports).
    std::mutex jackMutex;
    std::vector<std::string> jackConnections;

    // Events produced outside any device's mix (direct reads, commands applied by callers).
    EventSink& MainSink() { return mainSink_; }
    // Render side: there are events to deliver (wakes the notifier; never blocks).
    void SignalEvents();
    // Delivers pending syncs and frees released objects, in the order they happened; returns the count
    // of sync procedures run.
    int ProcessEvents();
    void SetNotifier(std::function<void()> notifier);
    // Lost and recovered outputs (real mode only; null offline).
    DeviceWatchdog* Watchdog() { return watchdog_.get(); }

    // Caller side: frees a channel and, as their flags ask, the channels it owns. While a command naming
    // any of them still waits in a device's queue, the whole tree waits (its root's handle is gone at once)
    // and is freed by a later ProcessEvents.
    void FreeTree(Channel* channel);
    // Caller side: frees an object a mix or a command handed over for release.
    void ReleaseObject(Object* object);
    // Caller side: deletes a single object now, or as soon as no queued command names it.
    void Destroy(Object* object);
    // Objects and trees waiting for their queued commands (for tests and the soak's leak checks).
    std::size_t WaitingToFree() const { return retired_.size() + deferredTrees_.size(); }
    // Sync events lost because the main thread did not drain them in time, over all devices.
    std::int64_t EventsDropped() const;

  private:
    class MainSinkImpl : public EventSink {
      public:
        explicit MainSinkImpl(Engine& e) : engine_(e) {}
        void Push(const Event& event) override;
        void Release(Object* object) override;
        bool Pop(Event& event);
        void TakeReleased(std::vector<Object*>& out) { releases_.TakeAll(out); }

      private:
        Engine& engine_;
        std::mutex mutex_;
        std::deque<Event> events_;
        ReleaseList releases_;
    };

    bool TreeBusy(Channel* ch) const;
    void MarkRetired(Channel* ch);
    void FreeTreeNow(Channel* ch);
    void TakeAllReleased(std::vector<Object*>& out);
    void SweepWaiting();

    void EnumerateDevices();
    bool PopAnyEvent(Event& event);
    void NotifierLoop();

    EngineOptions options_;
    std::recursive_mutex callLock_;
    HandleTable handles_;
    std::unique_ptr<DecoderPool> pool_;
    LengthCache lengths_;
    std::vector<std::unique_ptr<Device>> devices_;
    int lastInit_ = -1;
    MainSinkImpl mainSink_{*this};
    std::vector<Object*> retired_;         // under callLock_: deleted once nothing queued names them
    std::vector<Channel*> deferredTrees_;  // under callLock_: freed once nothing queued names any of them

    std::mutex notifierMutex_;
    std::function<void()> notifier_;
    std::binary_semaphore wake_{0};
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> quit_{false};
    std::atomic<bool> waiting_{false};  // objects wait to be freed: wake the main thread now and then
    std::thread notifierThread_;
    bool portAudioUp_ = false;
    std::unique_ptr<DeviceWatchdog> watchdog_;  // made after the devices, gone before them
};

// The current engine; made on first use in real mode when none was made explicitly. Lock-free once made.
// ResetEngine and ShutdownEngine must not race with calls on other threads (tests and program exit only).
Engine& CurrentEngine();
void ResetEngine(EngineOptions options = {});
void ShutdownEngine();

}  // namespace audio
