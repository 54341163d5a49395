#pragma once
// A stream that plays decoded audio from its chunk cache: files, internet streams, MIDI files, CD tracks.
//
// Threads: see Channel. The cache is filled by the decoder pool.
#include <memory>

#include "audio/engine/Channel.h"
#include "audio/engine/ChunkCache.h"

namespace audio {

class SourceStream : public Channel {
  public:
    SourceStream(DWORD ctype, DWORD flags, std::shared_ptr<ChunkCache> cache, int rate)
        : Channel(ctype, flags, cache->Channels(), rate), cache_(std::move(cache)) {}

    const std::shared_ptr<ChunkCache>& Cache() const { return cache_; }
    void Seek(std::int64_t frame) override {
        pos = frame;
        ended = false;
        cache_->SetPlayhead(frame);
    }
    std::int64_t LengthFrames() const override { return cache_->LengthFrames(); }

    // Render side: exchanges the audio for the holder's (a CD stream moving to another track). Only the
    // pointers change hands; the old cache is freed with the holder on the caller side.
    void SwapCache(std::shared_ptr<ChunkCache>& other) {
        cache_.swap(other);
        Seek(0);
    }

    int cdDrive = -1;  // CD streams: drive index and 0-based track
    int cdTrack = -1;

  protected:
    std::int64_t Produce(float* out, std::int64_t frames, RenderContext& ctx) override {
        std::int64_t done = 0;
        while (done < frames) {
            bool atEnd = false;
            const std::int64_t got =
                cache_->Read(pos, out + done * chans, frames - done, atEnd, ctx.blocking);
            pos += got;
            done += got;
            if (atEnd) {
                if ((flags & SAMPLE_LOOP) && pos > 0) {
                    pos = 0;  // the start is always kept decoded, so the wrap is seamless
                    continue;
                }
                ended = true;
                break;
            }
            if (got == 0) break;  // not decoded yet: stalled
        }
        cache_->SetPlayhead(pos);
        return done;
    }

  private:
    std::shared_ptr<ChunkCache> cache_;
};

}  // namespace audio
