#pragma once
// What a device that mixes late (LateMixer) keeps of one played channel for the span its sound server
// still holds queued, block by block, so that a change heard a few milliseconds from now can be mixed
// again over the queued audio without asking any decoder, tempo stream or effect to go back.
//
// A track belongs to a channel played on the device (its "top"). Its lanes are the channels whose volume
// and pan are applied late: the top's sources when the top is a mixer without effects of its own (then
// each block is mixed "split": every source's audio through its matrix, then the source's gains, then the
// mixer's), or the top itself ("whole": its audio after everything stateful, then its own gains). For
// every block a lane keeps its audio before its gains and the gains it got; the track keeps its own gains
// and, for both, the cheap state at the block's start (attributes with their slides, positions) so that a
// change can start again from any block that has not been heard yet.
//
// Storage is sized when the track is made (on the caller side, from the queue length the device opened
// with); the render side only writes into it. Blocks are addressed by their absolute number (device frame
// / kLateBlock), kept in a ring of `blocks` slots.
//
// Threads: made on the caller side, then owned by the device's mixing thread until it hands the track
// over for release (deleted on the caller side with its lanes).
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "audio/engine/Attribute.h"
#include "audio/engine/Object.h"

namespace audio {

class Channel;

// Frames per late-mixed block: the grid on which changes land.
constexpr int kLateBlock = 64;
constexpr int kMaxLateSources = 32;

struct LaneBlock {
    Attribute vol, pan;   // the lane channel's, when the block began (after the changes made then)
    std::int64_t pos = 0;  // its position then
    bool ended = false;    // it had ended then
    bool active = false;   // it sounded in the block: its audio and gains are kept
    float peakL = 0, peakR = 0;
};

class Lane : public Object {
  public:
    // `split`: a mixer's source (audio through the matrix, kept as the parts its left and right gains
    // apply to); else the played channel itself (its audio as is). `audio` false keeps only the state
    // (a source of a mixer whose effects make it mix whole).
    Lane(Channel* channel, int speakers, int blocks, bool split, bool audio);

    Channel* channel;  // null once the channel was let go of (its blocks before that stay)
    const int speakers;
    const int blocks;
    const bool split;
    const bool hasAudio;

    LaneBlock& At(std::int64_t block) { return state_[static_cast<std::size_t>(block % blocks)]; }
    // Device-layout audio of a block (kLateBlock x speakers); B only for split lanes.
    float* A(std::int64_t block) { return a_.data() + Offset(block); }
    float* B(std::int64_t block) { return b_.data() + Offset(block); }
    // The lane's own gains, frame by frame.
    float* Left(std::int64_t block) { return gl_.data() + (block % blocks) * kLateBlock; }
    float* Right(std::int64_t block) { return gr_.data() + (block % blocks) * kLateBlock; }
    std::size_t Bytes() const;

  private:
    std::size_t Offset(std::int64_t block) const {
        return static_cast<std::size_t>(block % blocks) * kLateBlock * static_cast<std::size_t>(speakers);
    }
    std::vector<float> a_, b_, gl_, gr_;
    std::vector<LaneBlock> state_;
};

struct TrackBlock {
    Attribute vol, pan;
    std::int64_t pos = 0;
    bool ended = false;
    bool split = false;  // mixed from the source lanes (else from the whole lane)
    float peakL = 0, peakR = 0;
};

class Track : public Object {
  public:
    static constexpr std::int64_t kOpen = std::numeric_limits<std::int64_t>::max();

    Track(Channel* top, int speakers, int blocks);
    ~Track() override;  // its lanes go with it

    Channel* const top;
    const int speakers;
    const int blocks;
    Lane* whole = nullptr;
    std::array<Lane*, kMaxLateSources> sources{};
    int sourceCount = 0;

    Lane* SourceLane(const Channel* ch) const;
    bool AddSource(Lane* lane);
    TrackBlock& At(std::int64_t block) { return state_[static_cast<std::size_t>(block % blocks)]; }
    // The top's gains for split blocks.
    float* Left(std::int64_t block) { return gl_.data() + (block % blocks) * kLateBlock; }
    float* Right(std::int64_t block) { return gr_.data() + (block % blocks) * kLateBlock; }
    bool Covers(std::int64_t block) const { return first <= block && block < end; }
    std::size_t Bytes() const;

    std::int64_t first = 0;    // its first block
    std::int64_t end = kOpen;  // the block after its last
    // Blocks before this one are never rendered again nor have their levels put back: a one-time
    // mix-time procedure ran in them (the next stage of a fade), and what it did cannot be taken back.
    std::int64_t barrier = 0;
    bool endedByGain = false;  // it ended because a volume slide to -1 landed
    // The first block in which a source lane ended because its volume slide to -1 landed (kOpen: none).
    std::int64_t laneGainEnd = kOpen;

    // The batch under way: render again from `redo`, apply the gains again from `regain` (kOpen: no).
    std::int64_t redo = kOpen;
    std::int64_t regain = kOpen;

  private:
    std::vector<float> gl_, gr_;
    std::vector<TrackBlock> state_;
};

}  // namespace audio
