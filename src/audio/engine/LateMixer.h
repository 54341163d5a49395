#pragma once
// The mix of a device whose sound server keeps a long queue (a few hundred milliseconds, so that a busy
// machine never starves it): what the queue holds can be mixed again and written over, so a change is
// heard a few milliseconds after the server's read position instead of at the end of the queue.
//
// The device renders ahead in blocks of kLateBlock frames. For every played channel it keeps a Track
// (LateTrack.h): the audio of the channels whose volume and pan apply late, before those gains, the gains
// they got, and the cheap state at every block's start. A batch of changes lands on one block F, the
// first one the server has not taken yet (BeginBatch):
//   * a new channel is rendered from F and mixed in;
//   * Stop, Stop All and Pause take the channel out of the mix from F; Pause also puts its tree back to
//     the positions and levels it had at F, so Resume goes on from what was heard;
//   * a volume or pan change (a slide, a level set) puts the attribute back to where it stood at F, makes
//     the change and applies the gains again over the rest of the span, from the kept audio;
//   * a seek, or the stop of one source of a mixer, renders that channel again from F;
//   * whatever cannot be redone this way (tempo, effects, channels deeper in a chain) takes effect where
//     the render stands (the write head), as it would without late mixing.
// The output of a changed span is summed again from every track's kept audio and gains (never by
// taking a channel's part out of the old sum), so it is exactly what a render that had known the
// change would have made.
//
// What the render hands to the main thread (sync events, channels it lets go of, the last word of a
// channel that stopped) waits in an outbox until the server has played its frame, and so do the
// published positions, levels and attributes: the show sees what was heard. A change that mixes a span
// again takes back what that span had made for the channels it changes (a one-time sync goes back on its
// channel) and the new mix makes it anew. Mix-time procedures run as the render meets them; a loop jump
// simply runs again when its channel is rendered again, but a one-time one (the next stage of a fade)
// cannot be played again: a Pause, a seek or a level change on that track never reaches before the last
// block in which one ran. Stop, Stop All and a restart are never held back: they cut the channel where
// the batch lands, and it keeps the levels the procedure left, from the position that was heard.
//
// Threads: MakeTrack/MakeLane on the caller side (under the engine's call lock); everything else on the
// thread that holds the device's mix token (the back end's thread, or the fallback clock). Never blocks,
// allocates or frees on that side.
#include <array>
#include <cstdint>
#include <vector>

#include "audio/engine/Event.h"
#include "audio/engine/LateOutbox.h"
#include "audio/engine/LateTrack.h"
#include "audio/engine/MixerStream.h"

namespace audio {

class Device;
class Channel;
struct RenderContext;

class LateMixer : public EventSink, public SplitRenderer {
  public:
    // `queueFrames`: the longest queue the back end keeps; the span kept is that plus room for the
    // server's reports to lag.
    LateMixer(Device& device, int speakers, int rate, std::int64_t queueFrames);
    ~LateMixer() override;
    LateMixer(const LateMixer&) = delete;
    LateMixer& operator=(const LateMixer&) = delete;

    int Blocks() const { return blocks_; }
    std::int64_t SpanFrames() const { return static_cast<std::int64_t>(blocks_) * kLateBlock; }

    // ---- caller side
    // The track a channel about to be played gets (its source lanes for a mixer, whose audio is kept
    // unless the mixer has effects of its own; the whole lane for anything else).
    Track* MakeTrack(Channel* top, bool mixerHasEffects) const;
    // A lane for a source added to a played mixer, or the whole lane a played mixer needs once it has
    // effects of its own.
    Lane* MakeSourceLane(Channel* source, bool audio) const;
    Lane* MakeWholeLane(Channel* top) const;

    // ---- render side
    std::int64_t WriteHead() const { return write_ * kLateBlock; }
    std::int64_t HeardFrame() const { return heard_; }
    // The server has played everything before `frame`: publishes it, hands over what belongs to it.
    void Heard(std::int64_t frame);
    // Frames that may still be rendered ahead of what was heard.
    std::int64_t Room() const;
    // Renders the next block at the write head into `out` (kLateBlock x speakers).
    void AppendBlock(float* out);
    // A batch of changes lands on the first block at or after `earliest` (never before an earlier
    // batch's, never after the write head).
    void BeginBatch(std::int64_t earliest);
    void Apply(const Command& command);
    // Mixes again what the batch changed; returns the first frame whose audio changed (WriteHead() when
    // none) and, from there to the write head, the new audio in `out` (SpanFrames() x speakers).
    std::int64_t EndBatch(float* out);
    // Nothing renders any more (the device closes): everything held is handed over now.
    void Close();

    // Changes that could not be mixed into the queued span and took effect at the write head instead
    // (tempo, effects, channels deeper in a chain), and outbox items that had to go at once.
    std::int64_t atWriteHead = 0;
    std::int64_t outboxFull = 0;

    // EventSink: what the render makes, stamped with the frame it belongs to.
    void Push(const Event& event) override;
    void Release(Object* object) override;
    void MixTimeRan(bool oneTime) override;
    // SplitRenderer: a mixer of a split block renders its sources into their lanes.
    std::int64_t RenderSources(MixerStream& mixer, std::int64_t frames, RenderContext& ctx) override;

  private:
    static constexpr int kMaxTracks = 1280;

    RenderContext Context();
    Track* TrackOf(Channel* ch) const;
    // The block a change to the track lands on: the batch's, but never before the track begins, nor,
    // for a change that renders the channel again or puts its levels back (`keepsState`), before a
    // one-time mix-time procedure that ran. A Stop, restart or free of the whole channel lands on the
    // batch's block all the same: CutAt keeps the levels that procedure left.
    std::int64_t ChangeBlock(const Track* tr, bool keepsState = true) const;
    bool CanSplit(Track* tr) const;
    void StartTrack(Track* tr, std::int64_t block);
    void RenderTrackBlock(Track* tr, std::int64_t block);
    void EndTrack(Track* tr, std::int64_t block, bool byGain);
    void Cancel(Track* tr, std::int64_t block, bool gainOnly);
    void CutAt(Track* tr, std::int64_t block, bool restore, bool publishLeft);
    void RedoFrom(Track* tr, std::int64_t block);
    void PrepareGain(Track* tr, std::int64_t block);
    // Puts the channel's tree back to the positions it had at `block` and, unless `positionsOnly`, to
    // the levels it had at block `levels` (kSameBlock: `block`; Track::kOpen: keeps the ones it has)
    // and into the mix.
    static constexpr std::int64_t kSameBlock = -1;
    void RestoreTree(Track* tr, std::int64_t block, bool positionsOnly, std::int64_t levels = kSameBlock);
    void Regain(Track* tr, std::int64_t from);
    void SnapshotAttributes(Track* tr, Channel* ch, std::int64_t block);
    void StopAllAt();
    void PublishLeft(Track* tr, std::int64_t block, bool withState);
    void SumBlock(std::int64_t block, float* out);
    void PublishBlock(std::int64_t block);
    void ReleaseTrack(Track* tr);
    // An outbox item of `kind` stamped with the frame, track and gain phase being rendered.
    LateItem Stamped(LateItem::Kind kind) const;
    void Deliver(LateItem& item);
    void HandOver(Object* object);
    void Changed(std::int64_t block) {
        if (block < changed_) changed_ = block;
    }

    Device& device_;
    const int speakers_;
    const int rate_;
    int blocks_ = 0;
    std::int64_t write_ = 0;      // next block to render
    std::int64_t heard_ = 0;      // frames the server has played
    std::int64_t published_ = 0;  // next block to publish
    std::int64_t batch_ = 0;      // the block the current (or last) batch lands on
    std::int64_t changed_ = 0;    // first block the current batch changed
    std::uint64_t batchId_ = 0;

    std::array<Track*, kMaxTracks> tracks_{};
    int trackCount_ = 0;
    LateOutbox outbox_;
    std::vector<float> master_;  // per block slot
    std::vector<float> pre_;     // one block of a channel's audio
    std::vector<float> src_;     // one block of a mixer source's audio
    std::vector<float> part_;    // one block of one track's output

    // Where the render stands, for what it makes.
    Track* current_ = nullptr;
    std::int64_t stamp_ = 0;
    std::int64_t splitBlock_ = 0;
    int splitOffset_ = 0;
    bool gainPhase_ = false;
};

}  // namespace audio
