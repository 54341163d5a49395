#pragma once
// A source of decoded audio: interleaved 32-bit float frames at a fixed rate and channel count.
//
// Threads: a decoder is used by one thread at a time (its creator, then the decoder pool worker that
// services its stream); it is never touched by the device callback.
#include <cstdint>
#include <string>

namespace audio {

class Decoder {
  public:
    virtual ~Decoder() = default;
    virtual int Channels() const = 0;
    virtual int Rate() const = 0;
    // Exact length in frames when known, else -1.
    virtual std::int64_t LengthFrames() const = 0;
    // Bits per sample of the source material (8 for 8-bit sources), 0 when not meaningful.
    virtual int SourceBits() const = 0;
    virtual bool CanSeek() const { return true; }
    // Moves to the exact frame; false when the source cannot go there.
    virtual bool Seek(std::int64_t frame) = 0;
    // Decodes up to `frames` frames into `out`; returns the count, 0 at the end of the source.
    virtual std::int64_t Read(float* out, std::int64_t frames) = 0;
};

}  // namespace audio
