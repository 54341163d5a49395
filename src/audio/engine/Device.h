#pragma once
// One output device: its back end, the channels playing on it, the command queue into its mix and the
// event queue out of it.
//
// Threads: Submit, Init, Start, Stop, Free and DrainEvents are called on caller threads under the engine's
// call lock. Mix() is the device callback: it runs on the back end's thread (or, offline, on the thread
// that advances the device), applies queued commands, renders, and pushes events; it never blocks, never
// allocates and never frees. While the back end is not rendering, commands are applied at once by the
// caller instead of being queued.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/Backend.h"
#include "audio/engine/Channel.h"
#include "audio/engine/Event.h"
#include "audio/engine/HandleTable.h"
#include "audio/engine/SpscQueue.h"

namespace audio {

class Engine;
class Device;

// The device whose mix runs on this thread right now, or nullptr.
Device* MixingDevice();

class Device : public EventSink {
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
    bool Started() const { return started_; }
    Backend* GetBackend() const { return backend_.get(); }

    int Init(int rate);  // ERROR_* code
    bool Start();
    void Stop();
    void Free();

    // True while the back end's own thread renders: then commands must be queued.
    bool Rendering() const { return initialized_ && started_ && backend_->Threaded(); }
    // Applies the command now (device idle, channel not live, or called from inside this device's mix) or
    // queues it for the mix.
    void Submit(const Command& command, bool live, const std::function<void()>& published = {});
    // Renders `frames` frames of interleaved output with Speakers() channels. One thread at a time mixes
    // (a sound card's callback, the clock that keeps time while its output is lost, an offline caller):
    // a call that finds the mix token taken outputs silence and leaves everything as it was; it never
    // waits. Returns false then.
    bool Mix(float* out, int frames);
    bool IsMixingThread() const;

    void Push(const Event& event) override;  // from the render side
    bool PopEvent(Event& event) { return events_.Pop(event); }
    bool HasEvents() const { return !events_.Empty(); }

    // Syncs made ready on the caller side for procedures that set a sync from inside this device's mix
    // (where nothing may be allocated or registered). Pop on the render side, refill on the caller side.
    bool PopSpareSync(Sync*& sync);
    void RefillSpareSyncs(HandleTable& handles);

    std::int64_t FramesRendered() const { return rendered_.load(); }
    // Frames that could not be rendered because the mix was late (no sound and offline devices never are).
    std::atomic<std::int64_t> queueOverflows{0};

  private:
    void Apply(const Command& c, RenderContext& ctx);
    void ApplyQueued(const Command& c, RenderContext& ctx);
    void AddPlaying(Channel* ch);
    void RemovePlaying(Channel* ch);
    void ReleaseTree(Channel* ch, RenderContext& ctx);
    void Detach(Channel* ch);
    RenderContext MakeContext(EventSink* sink) const;
    void MixHeld(float* out, int frames);  // with the mix token

    Engine& engine_;
    int number_;
    std::string name_;
    std::string driver_;
    int speakers_;
    int rate_ = 44100;
    bool initialized_ = false;
    bool started_ = false;
    std::unique_ptr<Backend> backend_;

    std::mutex submitMutex_;  // serialises producers of commands_, never taken by Mix
    SpscQueue<Command> commands_{8192};
    SpscQueue<Event> events_{16384};
    static constexpr int kMaxPlaying = 1024;
    std::array<Channel*, kMaxPlaying> playing_{};
    int playingCount_ = 0;
    std::vector<float> scratch_;
    std::atomic<std::int64_t> rendered_{0};
    std::atomic<bool> mixToken_{false};
    static constexpr int kSpareSyncs = 32;
    SpscQueue<Sync*> spareSyncs_{kSpareSyncs * 2};
    std::atomic<int> spareCount_{0};
};

}  // namespace audio
