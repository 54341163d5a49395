/*
 * Offline output with no clock: the late mix fills a ring buffer and `Play` reads it out one
 * period at a time. Before each period, `Play` calls `Serve`, which calls `Write` back into the
 * ring. `Write` and `Play` share `played_` and `written_`. Those two values decide which writes
 * are dropped and which played frames count as starved.
 */
#include "audio/engine/OfflineServerBackend.h"

#include <algorithm>
#include <cstring>

namespace audio {

void OfflineServerBackend::Write(std::int64_t frame, const float* data, int frames) {
    const std::size_t S = static_cast<std::size_t>(channels_);
    for (int i = 0; i < frames; ++i) {
        const std::int64_t f = frame + i;
        // Frames before the read position were already played, so they are only counted.
        if (f < played_) {
            ++behind_;
            continue;
        }
        if (f < written_) ++rewritten_;
        std::memcpy(At(f), data + static_cast<std::size_t>(i) * S, S * sizeof(float));
    }
    // `written_` only grows, so a rewrite of frames the queue already holds never moves it back.
    written_ = std::max(written_, frame + frames);
}

void OfflineServerBackend::Play(std::int64_t frames, float* out) {
    if (!mix_) return;
    if (ring_.empty()) {
        // The ring is sized on the first `Play`, when the span is known; `At` wraps frames modulo
        // this capacity.
        capacity_ = mix_->SpanFrames() + period_ + queue_;
        ring_.assign(static_cast<std::size_t>(capacity_) * channels_, 0.0f);
    }
    const std::size_t S = static_cast<std::size_t>(channels_);
    std::int64_t done = 0;
    while (done < frames) {
        // The mix is given the read position, where changes may land (`margin_` after it), and how
        // far to top up (`queue_` after it).
        mix_->Serve(played_, played_ + margin_, played_ + queue_, *this);
        const std::int64_t n = std::min<std::int64_t>(period_, frames - done);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t f = played_ + i;
            float* dst = out ? out + static_cast<std::size_t>(done + i) * S : nullptr;
            if (f < written_) {
                if (dst) std::memcpy(dst, At(f), S * sizeof(float));
            } else {
                ++starved_;
                if (dst) std::memset(dst, 0, S * sizeof(float));
            }
        }
        played_ += n;
        done += n;
    }
    // The server tells what it played as soon as it played it.
    mix_->Serve(played_, played_ + margin_, played_ + queue_, *this);
}

}  // namespace audio
