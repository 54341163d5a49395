/*
 * Sizes the per-block storage of lanes and tracks when they are made, on the caller side, so the
 * render side only writes into ring slots that already exist. It also finds a mixer source's lane
 * by its channel, adds lanes up to kMaxLateSources, adds up the memory a track and its lanes use,
 * and deletes the lanes with their track.
 */
#include "audio/engine/LateTrack.h"

namespace audio {

Lane::Lane(Channel* ch, int speakerCount, int blockCount, bool splitLane, bool audio)
    : Object(Kind::Internal),
      channel(ch),
      speakers(speakerCount),
      blocks(blockCount),
      split(splitLane),
      hasAudio(audio),
      state_(static_cast<std::size_t>(blockCount)) {
    // A state-only lane sizes only its per-block state, none of the audio or gain buffers.
    if (!audio) return;
    // Each ring slot holds kLateBlock frames interleaved over the speakers: 8 blocks of stereo
    // take 8 * 64 * 2 = 1024 samples.
    const std::size_t samples = static_cast<std::size_t>(blockCount) * kLateBlock * speakerCount;
    a_.assign(samples, 0.0f);
    if (split) b_.assign(samples, 0.0f);
    // Gains are one value per frame, shared by every speaker.
    gl_.assign(static_cast<std::size_t>(blockCount) * kLateBlock, 0.0f);
    gr_.assign(static_cast<std::size_t>(blockCount) * kLateBlock, 0.0f);
}

std::size_t Lane::Bytes() const {
    return (a_.size() + b_.size() + gl_.size() + gr_.size()) * sizeof(float) + state_.size() * sizeof(LaneBlock);
}

Track::Track(Channel* t, int speakerCount, int blockCount)
    : Object(Kind::Internal),
      top(t),
      speakers(speakerCount),
      blocks(blockCount),
      gl_(static_cast<std::size_t>(blockCount) * kLateBlock, 0.0f),
      gr_(static_cast<std::size_t>(blockCount) * kLateBlock, 0.0f),
      state_(static_cast<std::size_t>(blockCount)) {}

Track::~Track() {
    delete whole;
    for (int i = 0; i < sourceCount; ++i)
        delete sources[static_cast<std::size_t>(i)];
}

Lane* Track::SourceLane(const Channel* ch) const {
    // A linear search over the added lanes; null when no lane has that channel.
    for (int i = 0; i < sourceCount; ++i)
        if (sources[static_cast<std::size_t>(i)]->channel == ch) return sources[static_cast<std::size_t>(i)];
    return nullptr;
}

bool Track::AddSource(Lane* lane) {
    // When the array is full this returns false and the lane is not stored in the track.
    if (sourceCount >= kMaxLateSources) return false;
    sources[static_cast<std::size_t>(sourceCount++)] = lane;
    return true;
}

std::size_t Track::Bytes() const {
    std::size_t n = (gl_.size() + gr_.size()) * sizeof(float) + state_.size() * sizeof(TrackBlock);
    if (whole) n += whole->Bytes();
    for (int i = 0; i < sourceCount; ++i)
        n += sources[static_cast<std::size_t>(i)]->Bytes();
    return n;
}

}  // namespace audio
