/*
 * Runs the source through SoundTouch in steps of at most 256 output frames, so slides advance and
 * the ratio is updated between steps. SoundTouch is refilled 1024 source frames at a time. While
 * the tempo is 0 and not sliding, Produce renders the source straight into the output. The
 * position is the source's minus the frames still held inside SoundTouch.
 */
#include "audio/engine/TempoStream.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cstring>

namespace audio {

namespace {
constexpr std::int64_t kTempoStep = 256;    // tempo slides move per step of this many output frames
constexpr std::int64_t kFeedFrames = 1024;  // source frames fed per SoundTouch refill
}  // namespace

TempoStream::TempoStream(Channel* source, DWORD flags)
    : Channel(CTYPE_TEMPO, flags | (source->flags & (SAMPLE_FLOAT | SAMPLE_8BITS | SAMPLE_MONO)),
              source->chans, source->rate),
      source_(source),
      touch_(std::make_unique<soundtouch::SoundTouch>()),
      input_(static_cast<std::size_t>(kFeedFrames) * source->chans) {
    sourceBits = source->sourceBits;
    filename = source->filename;
    touch_->setChannels(static_cast<unsigned>(chans));
    touch_->setSampleRate(static_cast<unsigned>(rate));
    touch_->setTempo(1.0);
    // Grow SoundTouch's internal buffers once here, off the audio thread.
    std::vector<float> warm(static_cast<std::size_t>(8192) * chans, 0.0f);
    // At half tempo the 8192 frames yield roughly twice as many output frames, which the drain
    // loop empties before clear resets the state.
    touch_->setTempo(0.5);
    touch_->putSamples(warm.data(), 8192);
    std::vector<float> drain(static_cast<std::size_t>(16384) * chans);
    while (touch_->receiveSamples(drain.data(), 16384) > 0) {
    }
    touch_->clear();
    touch_->setTempo(1.0);
    source_->parent = this;
}

TempoStream::~TempoStream() = default;

void TempoStream::UpdateRatio() {
    // The tempo attribute is a percentage change: 50 gives a ratio of 1.5 and -25 gives 0.75.
    // setTempo runs only when the ratio actually changes.
    const double r = 1.0 + tempo.Value() / 100.0;
    if (r != ratio_) {
        ratio_ = r;
        touch_->setTempo(r);
    }
}

void TempoStream::Seek(std::int64_t frame) {
    source_->Seek(frame);
    touch_->clear();
    sourceDone_ = false;
    active_ = tempo.Value() != 0.0f || tempo.Sliding();
    pos = frame;
    ended = false;
}

std::int64_t TempoStream::SourceLagFrames() const {
    if (!active_) return 0;
    // These are source frames taken but not yet heard: unprocessed input plus ready output
    // converted back at the ratio. For example, 500 unprocessed and 200 ready at ratio 1.5 give
    // 800.
    return static_cast<std::int64_t>(touch_->numUnprocessedSamples() + touch_->numSamples() * ratio_);
}

std::int64_t TempoStream::FramesUntil(std::int64_t target) const {
    if (!active_) return target - pos;
    // A gap of 1000 frames at ratio 2 gives 500, which is clamped to one 256-frame step.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>((target - pos) / ratio_), 1, kTempoStep);
}

std::int64_t TempoStream::Produce(float* out, std::int64_t frames, RenderContext& ctx) {
    // Once processing is switched on it stays on until the next Seek, even if the tempo returns to
    // 0.
    if (!active_ && (tempo.Value() != 0.0f || tempo.Sliding())) active_ = true;
    if (!active_) {
        const std::int64_t got = source_->Render(out, frames, ctx);
        pos = source_->pos;
        if (source_->ended) ended = true;
        return got;
    }
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t step = std::min(kTempoStep, frames - done);
        if (tempo.Sliding()) {
            if (tempo.Advance(step)) FireSlideSyncs(ATTRIB_TEMPO, ctx);
        }
        UpdateRatio();
        while (touch_->numSamples() < static_cast<unsigned>(step) && !sourceDone_) {
            const std::int64_t got = source_->Render(input_.data(), kFeedFrames, ctx);
            if (got > 0) touch_->putSamples(input_.data(), static_cast<unsigned>(got));
            if (source_->ended) {
                touch_->flush();
                sourceDone_ = true;
            } else if (got < kFeedFrames) {
                break;  // the source stalled
            }
        }
        const unsigned got = touch_->receiveSamples(out + done * chans, static_cast<unsigned>(step));
        done += got;
        if (got < static_cast<unsigned>(step)) {
            // The stream ends only after the source has ended and all of SoundTouch's flushed
            // output has been taken.
            if (sourceDone_ && touch_->numSamples() == 0) ended = true;
            break;
        }
    }
    pos = std::max<std::int64_t>(0, source_->pos - SourceLagFrames());
    return done;
}

}  // namespace audio
