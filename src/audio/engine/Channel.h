#pragma once
// The common part of every stream: attributes and their slides, syncs, the effect chain, the position, and
// the values published for callers on other threads.
//
// Threads: the "render side" fields belong to exactly one thread at a time: the caller's thread (under the
// engine's call lock) while the channel is not live, and the audio thread of its device once it is live
// (played, or a source of a live mixer). Changes to a live channel travel as Commands through the device's
// queue. The pub* atomics may be read from any thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/engine/Attribute.h"
#include "audio/engine/Effect.h"
#include "audio/engine/Event.h"
#include "audio/engine/Object.h"
#include "audio/engine/Sync.h"

namespace audio {

class Device;
class Track;

// The largest block any stream renders at once; devices split longer requests.
constexpr int kMaxBlock = 2048;
constexpr int kMaxChannels = 32;

struct RenderContext {
    EventSink* sink = nullptr;
    bool blocking = false;   // may wait for the decoder (offline rendering and direct reads only)
    bool logVolume = false;  // logarithmic volume curve
};

class Channel : public Object {
  public:
    Channel(DWORD ctype, DWORD flags, int chans, int rate);
    ~Channel() override;

    // Identity, fixed after creation.
    const DWORD ctype;
    std::atomic<DWORD> flags;  // SAMPLE_LOOP and STREAM_AUTOFREE may change while it plays
    const int chans;
    const int rate;
    int sourceBits = 0;
    std::string filename;
    Device* device = nullptr;
    std::atomic<bool> live{false};
    Channel* parent = nullptr;           // render side: the mixer or tempo stream that pulls this one
    Channel* owner = nullptr;            // caller side: the same, as the callers see it
    std::vector<Channel*> ownedSources;  // caller side: a mixer's sources, as the callers see them
    int effectCount = 0;                 // caller side: effects and DSPs set on it and not removed

    int BytesPerFrame() const { return chans * ((flags & SAMPLE_FLOAT) ? 4 : 2); }

    // ---- render side
    Attribute vol{1.0f};
    Attribute pan{0.0f};
    Attribute tempo{0.0f};
    Sync* syncs = nullptr;
    Effect* effects = nullptr;
    std::int64_t pos = 0;
    bool ended = false;
    bool stalled = false;
    DWORD state = ACTIVE_STOPPED;  // channels played on a device

    // Renders up to `frames` frames of this channel (effects applied, volume and pan not), firing position
    // and end syncs at their frames. Fewer frames than asked means it ended or stalled.
    std::int64_t Render(float* out, std::int64_t frames, RenderContext& ctx);
    // Applies volume and pan to a rendered block, moving their slides on by `frames`.
    void ApplyGain(float* buffer, std::int64_t frames, RenderContext& ctx);
    // The gains ApplyGain would apply, frame by frame (left on even channels, right on odd ones; equal
    // for mono), moving the slides on and firing and ending as it does; the audio is left to the caller
    // (a device that mixes late keeps it and applies the gains as late as it can).
    void AdvanceGain(float* left, float* right, std::int64_t frames, RenderContext& ctx);
    // Render side reposition (already validated).
    virtual void Seek(std::int64_t frame) = 0;
    // Frames of the whole channel, -1 when unknown or endless.
    virtual std::int64_t LengthFrames() const { return -1; }
    // The channel that this one pulls its audio from (tempo streams), or nullptr.
    virtual Channel* Source() const { return nullptr; }

    void LinkSync(Sync* s);
    void UnlinkSync(Sync* s);
    void LinkEffect(Effect* e);
    void UnlinkEffect(Effect* e);
    void FireSlideSyncs(DWORD attribute, RenderContext& ctx);
    void FireSyncs(DWORD type, DWORD data, RenderContext& ctx);
    // Publishes the render side's values; skipped while a late-mixing device publishes what was heard.
    void Publish();
    // Publishes the render side's values whatever mixes it (after a command was applied).
    void PublishNow();
    void PublishLevel(float left, float right);

    // ---- render side, on a device that mixes late (LateMixer)
    Track* track = nullptr;         // the newest track of a channel its device played
    bool heardPublishing = false;   // positions, levels and attributes are published as heard
    bool releasePending = false;    // handed over for release at a frame not heard yet
    // Device frames until which a caller's own (optimistic) position, or volume and pan, stand: the
    // command that set them lands there.
    std::int64_t holdPosition = 0;
    std::int64_t holdGain = 0;
    // Published as heard, at `frame` (a device frame): the position and attributes of a block that was
    // heard (skipped while commands wait, and before the holds).
    void PublishHeard(std::int64_t frame, std::int64_t position, const Attribute& volume,
                      const Attribute& panning);
    // The values where the channel left the mix (stopped, paused, ended); the state only when
    // `setState`, and not when a later command changed the channel (`epoch`: its command count then).
    struct LeftMix {
        std::int64_t position = 0;
        float volume = 0, panning = 0;
        DWORD sliding = 0;
        bool setState = false;
        DWORD state = ACTIVE_STOPPED;
        bool hasEnded = false;
        std::uint32_t epoch = 0;
    };
    LeftMix LeavingMix(bool setState) const;
    void PublishLeft(std::int64_t frame, const LeftMix& left);
    void AccumulatePeak(float left, float right, std::int64_t frames);

    // ---- published
    // Commands queued for this channel and not applied yet: while there are any, the caller's own
    // (optimistic) values stand and the render side does not overwrite them with older ones.
    std::atomic<int> pendingCommands{0};
    // Commands ever sent to this channel (raised on the caller side).
    std::atomic<std::uint32_t> commandEpoch{0};
    std::atomic<std::int64_t> pubPos{0};
    std::atomic<DWORD> pubState{ACTIVE_STOPPED};
    std::atomic<float> pubVol{1.0f};
    std::atomic<float> pubPan{0.0f};
    std::atomic<float> pubTempo{0.0f};
    std::atomic<DWORD> pubSliding{0};  // bit per attribute
    std::atomic<DWORD> pubLevel{0};
    std::atomic<bool> pubEnded{false};
    std::atomic<bool> pubStalled{false};

    // Level accumulation for meters: peak over at least 20 ms.
    float levelL = 0, levelR = 0;
    std::int64_t levelFrames = 0;
    void AccumulateLevel(const float* buffer, std::int64_t frames, int channels);

  protected:
    // Produces raw frames from the current position, advancing it; sets `ended` at the end.
    virtual std::int64_t Produce(float* out, std::int64_t frames, RenderContext& ctx) = 0;
    // Frames to render before the position reaches `target` (> pos); at least 1.
    virtual std::int64_t FramesUntil(std::int64_t target) const { return target - pos; }

  private:
    // Moves the volume and pan slides on by `frames` (after their gains were taken), ending the
    // channel when a slide to -1 lands and firing slide syncs, then publishes.
    void AdvanceSlides(std::int64_t frames, RenderContext& ctx);
    // Fires one sync that has reached its moment: a mix-time procedure runs here, others travel as events.
    void Fire(Sync* s, DWORD data, RenderContext& ctx);
    // A sync linked while a pass over the list runs (a procedure that sets the next stage of a fade)
    // belongs to the next pass: it must not fire on the moment that made it.
    bool LinkedThisPass(const Sync* s) const { return s->pass == syncPass_; }

    bool endFired_ = false;
    std::uint32_t syncPass_ = 0;
};

}  // namespace audio
