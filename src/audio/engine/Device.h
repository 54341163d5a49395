#pragma once
// One output device: its back end, the channels playing on it, the command queue into its mix and the
// event queue out of it.
//
// Threads: Submit, Init, Start, Stop, Free and the event and release queues' consumers are called on caller
// threads under the engine's call lock. Mix() is the device callback: it runs on the back end's thread (or,
// offline, on the thread that advances the device), applies queued commands, renders, and pushes events and
// releases; it never blocks, never allocates and never frees. While the back end is not rendering, commands
// are applied at once by the caller instead of being queued.
//
// Start and Stop never touch the back end: Stop queues a command that stops every channel playing on the
// device (heard within one period) and refuses plays until Start; the output itself keeps running, so no
// call on the show's Play or Stop path can wait on a sound server or driver.
#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/Backend.h"
#include "audio/engine/Channel.h"
#include "audio/engine/Event.h"
#include "audio/engine/HandleTable.h"
#include "audio/engine/ReleaseList.h"
#include "audio/engine/SpscQueue.h"

namespace audio {

class Engine;
class Device;
class LateMixer;

// The device whose mix runs on this thread right now, or nullptr.
Device* MixingDevice();

class Device : public EventSink, public LateMix {
  public:
    Device(Engine& engine, int number, std::string name, std::string driver, int speakers,
           std::unique_ptr<Backend> backend);
    ~Device() override;

    int Number() const { return number_; }
    const std::string& Name() const { return name_; }
    const std::string& Driver() const { return driver_; }
    int Speakers() const { return speakers_; }
    int Rate() const { return rate_; }
    bool Initialized() const { return initialized_; }
    // Plays are accepted (between Init or Start and Stop).
    bool Started() const { return started_; }
    Backend* GetBackend() const { return backend_.get(); }

    int Init(int rate);  // ERROR_* code
    bool Start();
    void Stop();
    void Free();

    // True while the back end's own thread renders: then commands must be queued.
    bool Rendering() const { return initialized_ && running_ && backend_->QueuesCommands(); }
    // Applies the command now (device idle, or nothing it names reachable by the mix or waiting in the
    // queue, or called from inside this device's mix) or queues it for the mix. Never waits for the mix:
    // when the queue is full the command waits on the caller side, in order, until FlushOverflow.
    void Submit(const Command& command, bool live, const std::function<void()>& published = {});
    // Moves commands that found the queue full into it, as far as there is room (caller side).
    void FlushOverflow();
    // Renders `frames` frames of interleaved output with Speakers() channels. One thread at a time mixes
    // (a sound card's callback, the clock that keeps time while its output is lost, an offline caller):
    // a call that finds the mix token taken outputs silence and leaves everything as it was; it never
    // waits. Returns false then.
    bool Mix(float* out, int frames);
    bool IsMixingThread() const;

    // A device whose back end keeps a long queue on a sound server mixes late (LateMixer.h); null
    // otherwise. Set by Init (caller side, under the engine's call lock).
    LateMixer* Late() const { return late_.get(); }
    // LateMix, driven by such a back end's thread.
    bool Serve(std::int64_t heard, std::int64_t earliest, std::int64_t fillTo, QueueWriter& writer) override;
    std::int64_t WriteHead() const override;
    std::int64_t SpanFrames() const override;
    bool ChangesWaiting() const override { return !commands_.Empty(); }

    void Push(const Event& event) override;  // from the render side
    void Release(Object* object) override;   // from the render side
    bool PopEvent(Event& event) { return events_.Pop(event); }
    bool HasEvents() const { return !events_.Empty(); }
    void TakeReleased(std::vector<Object*>& out) { releases_.TakeAll(out); }

    // Syncs made ready on the caller side for procedures that set a sync from inside this device's mix
    // (where nothing may be allocated or registered). Pop on the render side, refill on the caller side.
    bool PopSpareSync(Sync*& sync);
    void RefillSpareSyncs(HandleTable& handles);

    std::int64_t FramesRendered() const { return rendered_.load(); }
    // Commands that found the queue full, and sync events lost because the main thread stopped draining.
    std::atomic<std::int64_t> queueOverflows{0};
    std::atomic<std::int64_t> eventsDropped{0};

  private:
    friend class LateMixer;
    void Apply(const Command& c, RenderContext& ctx);
    void ApplyQueued(const Command& c, RenderContext& ctx);
    void AddPlaying(Channel* ch);
    void RemovePlaying(Channel* ch);
    void ReleaseTree(Channel* ch, RenderContext& ctx);
    void StopPlaying(RenderContext& ctx);
    void Enqueue(const Command& command);
    void Detach(Channel* ch);
    RenderContext MakeContext(EventSink* sink) const;
    void MixHeld(float* out, int frames);  // with the mix token
    // With the mix token, on a late-mixing device whose queue is gone (a clock keeps time): changes land
    // at the write head and what is rendered counts as heard.
    void MixLateNow(float* out, int frames);
    // Applies what waits in the command queue as one late batch.
    void ApplyLateBatch(std::int64_t earliest);
    EventSink* MixSink();

    Engine& engine_;
    int number_;
    std::string name_;
    std::string driver_;
    int speakers_;
    int rate_ = 44100;
    bool initialized_ = false;
    bool started_ = false;  // plays accepted
    bool running_ = false;  // the back end renders
    std::unique_ptr<Backend> backend_;

    std::mutex submitMutex_;  // serialises producers of commands_, never taken by Mix
    SpscQueue<Command> commands_{8192};
    std::deque<Command> overflow_;  // under submitMutex_: commands waiting for room in commands_
    SpscQueue<Event> events_{16384};
    ReleaseList releases_;
    static constexpr int kMaxPlaying = 1024;
    std::array<Channel*, kMaxPlaying> playing_{};
    int playingCount_ = 0;
    std::vector<float> scratch_;
    std::atomic<std::int64_t> rendered_{0};
    std::atomic<bool> mixToken_{false};
    static constexpr int kSpareSyncs = 32;
    SpscQueue<Sync*> spareSyncs_{kSpareSyncs * 2};
    std::atomic<int> spareCount_{0};

    std::unique_ptr<LateMixer> late_;
    bool lateBatch_ = false;          // mixing thread: a late batch applies the commands
    std::vector<float> lateOut_;      // mixing thread: a rewritten span, or the blocks rendered ahead
    std::vector<float> lateBlock_;    // mixing thread: the block the clock is taking frames from
    int lateLeft_ = 0;                // frames of lateBlock_ not taken yet
};

}  // namespace audio
