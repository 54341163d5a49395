#pragma once
// Mixes its sources into `chans` outputs, each source through an outputs x source-channels matrix of gains,
// after the source's own effects, volume and pan. With MIXER_END it ends when all its sources have ended.
//
// Threads: see Channel. Sources and matrices are fixed-size arrays made at creation: adding a source or
// changing a matrix on the render side never allocates.
#include <array>
#include <memory>
#include <vector>

#include "audio/engine/Channel.h"

namespace audio {

// A matrix on its way to the render side (freed on the caller side afterwards).
class MatrixBlock : public Object {
  public:
    MatrixBlock() : Object(Kind::Internal) {}
    int outputs = 0;
    int inputs = 0;
    std::array<float, 8 * kMaxChannels> gains{};  // [output][input]
};

// New audio for a stream on its way to the render side (and the old audio on its way back).
class ChunkCache;
class CacheHolder : public Object {
  public:
    CacheHolder() : Object(Kind::Internal) {}
    std::shared_ptr<ChunkCache> cache;
};

class MixerStream;
// Renders a mixer's sources in place of the mixer (a device that mixes late keeps every source's audio
// apart); it also moves the mixer's position on and ends it as the mixer would.
class SplitRenderer {
  public:
    virtual ~SplitRenderer() = default;
    virtual std::int64_t RenderSources(MixerStream& mixer, std::int64_t frames, RenderContext& ctx) = 0;
};

class MixerStream : public Channel {
  public:
    static constexpr int kMaxSources = 32;
    static constexpr int kMaxOutputs = 8;

    MixerStream(DWORD flags, int chans, int rate);

    struct Source {
        Channel* channel = nullptr;
        DWORD flags = 0;
        bool finished = false;
        std::array<float, kMaxOutputs * kMaxChannels> matrix{};  // [output][input]
    };

    void Seek(std::int64_t frame) override {
        pos = frame;
        ended = false;
    }

    // Render side.
    bool AddSource(Channel* channel, DWORD flags, const MatrixBlock* matrix);
    bool SetMatrix(Channel* channel, const MatrixBlock& matrix);
    void RemoveSource(Channel* channel);
    Source* Find(Channel* channel);
    int SourceCount() const { return count_; }
    bool HadSource() const { return hadSource_; }
    // Render side: set while a late-mixing device renders this mixer's sources itself.
    SplitRenderer* split = nullptr;
    Source& SourceAt(int i) { return sources_[i]; }

    // The matrix a source gets when none is given.
    static void DefaultMatrix(int outputs, int inputs, bool downmix, float* gains);

  protected:
    std::int64_t Produce(float* out, std::int64_t frames, RenderContext& ctx) override;

  private:
    std::array<Source, kMaxSources> sources_;
    int count_ = 0;
    bool hadSource_ = false;
    std::vector<float> scratch_;
};

}  // namespace audio
