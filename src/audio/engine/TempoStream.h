#pragma once
// Changes the tempo of its source without changing the pitch (SoundTouch). At a tempo of 0 % it passes the
// source through untouched, sample for sample. Its position and length are those of the source.
//
// Threads: see Channel. SoundTouch's buffers are sized when the stream is made, so the render side does
// not allocate in steady state.
#include <memory>
#include <vector>

#include "audio/engine/Channel.h"

namespace soundtouch {
class SoundTouch;
}

namespace audio {

class TempoStream : public Channel {
  public:
    TempoStream(Channel* source, DWORD flags);
    ~TempoStream() override;

    Channel* Source() const override { return source_; }
    void Seek(std::int64_t frame) override;
    std::int64_t LengthFrames() const override { return source_->LengthFrames(); }
    // Detaches the source without freeing it (when the stream does not own it).
    Channel* ReleaseSource() {
        Channel* s = source_;
        source_ = nullptr;
        return s;
    }

  protected:
    std::int64_t Produce(float* out, std::int64_t frames, RenderContext& ctx) override;
    std::int64_t FramesUntil(std::int64_t target) const override;

  private:
    void UpdateRatio();
    std::int64_t SourceLagFrames() const;

    Channel* source_;
    std::unique_ptr<soundtouch::SoundTouch> touch_;
    std::vector<float> input_;
    bool active_ = false;
    bool sourceDone_ = false;
    double ratio_ = 1.0;
};

}  // namespace audio
