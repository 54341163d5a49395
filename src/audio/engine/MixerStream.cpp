/*
 * Mixes up to kMaxSources channels into this channel through per-source gain matrices kept in
 * fixed arrays. AddSource registers a channel, routes it by DefaultMatrix or a given matrix, and
 * sets its parent. SetMatrix replaces its gains, and RemoveSource compacts the array in order.
 * Produce renders each live source into one shared scratch buffer, pads short reads with silence,
 * applies the source's gain and metering, then adds each non-zero gain into the interleaved
 * output. When a SplitRenderer is set, the whole pass is handed to it instead.
 */
#include "audio/engine/MixerStream.h"

#include <algorithm>
#include <cstring>

namespace audio {

// The scratch buffer is sized once for kMaxBlock frames of kMaxChannels, so Produce never
// allocates.
MixerStream::MixerStream(DWORD flags, int chans, int rate)
    : Channel(CTYPE_MIXER, flags, chans, rate),
      scratch_(static_cast<std::size_t>(kMaxBlock) * kMaxChannels) {}

// `gains` is indexed [output * kMaxChannels + input]. Every entry starts at zero, so an input that
// is not routed is silent.
void MixerStream::DefaultMatrix(int outputs, int inputs, bool downmix, float* gains) {
    std::fill(gains, gains + kMaxOutputs * kMaxChannels, 0.0f);
    if (inputs == 1) {
        // A mono source reaches the front pair.
        for (int o = 0; o < std::min(outputs, 2); ++o)
            gains[o * kMaxChannels] = 1.0f;
        return;
    }
    for (int i = 0; i < inputs; ++i) {
        if (i < outputs) {
            gains[i * kMaxChannels + i] = 1.0f;
        } else if (downmix) {
            // Fold the extra channels onto the outputs, keeping left on even and right on odd outputs.
            const int o = outputs >= 2 ? (i % 2) + 2 * ((i / 2) % (outputs / 2)) : 0;
            gains[o * kMaxChannels + i] += 1.0f;
        }
    }
}

MixerStream::Source* MixerStream::Find(Channel* channel) {
    for (int i = 0; i < count_; ++i)
        if (sources_[i].channel == channel) return &sources_[i];
    return nullptr;
}

bool MixerStream::AddSource(Channel* channel, DWORD addFlags, const MatrixBlock* matrix) {
    // Fails when full or when the channel is already a source, so a channel appears at most once.
    if (count_ >= kMaxSources || Find(channel)) return false;
    Source& s = sources_[count_++];
    s.channel = channel;
    s.flags = addFlags;
    s.finished = false;
    // The default goes in first so that a given matrix, applied through SetMatrix now that the
    // source is found, replaces it.
    DefaultMatrix(chans, channel->chans, (addFlags & MIXER_CHAN_DOWNMIX) != 0, s.matrix.data());
    if (matrix) SetMatrix(channel, *matrix);
    channel->parent = this;
    // Stays true after every source is removed. The empty end check in Produce then passes, and a
    // MIXER_END mixer ends.
    hadSource_ = true;
    ended = false;
    return true;
}

bool MixerStream::SetMatrix(Channel* channel, const MatrixBlock& m) {
    Source* s = Find(channel);
    if (!s) return false;
    // Entries outside the block's outputs and inputs become zero rather than keeping old gains.
    s->matrix.fill(0.0f);
    for (int o = 0; o < m.outputs && o < kMaxOutputs; ++o)
        for (int i = 0; i < m.inputs && i < kMaxChannels; ++i)
            s->matrix[o * kMaxChannels + i] = m.gains[o * kMaxChannels + i];
    return true;
}

void MixerStream::RemoveSource(Channel* channel) {
    for (int i = 0; i < count_; ++i) {
        if (sources_[i].channel == channel) {
            // Later sources shift down, keeping the mix order. A channel that is not a source is
            // ignored.
            for (int j = i; j + 1 < count_; ++j)
                sources_[j] = sources_[j + 1];
            --count_;
            channel->parent = nullptr;
            return;
        }
    }
}

std::int64_t MixerStream::Produce(float* out, std::int64_t frames, RenderContext& ctx) {
    // Cleared first, since every source adds into it.
    std::memset(out, 0, static_cast<std::size_t>(frames) * chans * sizeof(float));
    if (split) return split->RenderSources(*this, frames, ctx);
    for (int k = 0; k < count_; ++k) {
        Source& s = sources_[k];
        Channel* ch = s.channel;
        // A source that ended may be set back to an earlier position and play again.
        if (ch->ended) {
            s.finished = true;
            continue;
        }
        s.finished = false;
        // One buffer serves every source, since each is fully mixed before the next renders.
        float* buf = scratch_.data();
        const int in = ch->chans;
        std::int64_t got = ch->Render(buf, frames, ctx);
        if (got < frames)
            std::memset(buf + got * in, 0, static_cast<std::size_t>(frames - got) * in * sizeof(float));
        ch->ApplyGain(buf, frames, ctx);
        ch->AccumulateLevel(buf, frames, in);
        // Only the outputs and inputs with a non-zero gain cost anything.
        for (int o = 0; o < chans; ++o) {
            const float* row = s.matrix.data() + o * kMaxChannels;
            for (int i = 0; i < in; ++i) {
                const float g = row[i];
                if (g == 0.0f) continue;
                // Example: a stereo source on a stereo mixer with the default matrix has a gain
                // only at [0][0] and [1][1], so two inner loops run.
                for (std::int64_t f = 0; f < frames; ++f)
                    out[f * chans + o] += g * buf[f * in + i];
            }
        }
        // A source that ends during this render already counts as finished on this pass.
        if (ch->ended) s.finished = true;
    }
    pos += frames;
    if ((flags & MIXER_END) && hadSource_) {
        bool all = true;
        for (int k = 0; k < count_; ++k)
            all = all && sources_[k].finished;
        if (all) ended = true;
    }
    return frames;
}

}  // namespace audio
