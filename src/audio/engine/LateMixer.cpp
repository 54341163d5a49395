/*
 * Mixes the playing channels a block of kB frames at a time, ahead of what the server has played,
 * and keeps each top-level channel's audio, gains and state per block in its Track and Lanes so
 * that a later change can still be heard early. AppendBlock renders block write_ for every open
 * track and sums it. A batch (BeginBatch, then Apply for each command, then EndBatch) takes queued
 * blocks back: it cuts a track, renders it again from a block, or only recomputes its gains, and
 * then sums the changed blocks again. Syncs, releases and leave notices made while rendering are
 * stamped with a frame and held in the outbox until Heard reports that frame played; Cancel
 * withdraws those of a span that is taken back.
 */
#include "audio/engine/LateMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio/engine/Channel.h"
#include "audio/engine/Device.h"
#include "audio/engine/Engine.h"
#include "audio/engine/Sync.h"

namespace audio {

namespace {

// Frames per block; every block index here is a frame divided by kB, so block b covers frames b*kB
// to (b+1)*kB-1.
constexpr int kB = kLateBlock;
// Beyond the queue, room for the server's reports of what it played to lag behind.
constexpr double kSlackSeconds = 0.1;

// Only volume and pan count as gain here: a change to them can be taken back by recomputing gains
// (PrepareGain) over audio already rendered, without rendering it again.
bool IsGainAttribute(DWORD attribute) {
    return attribute == ATTRIB_VOL || attribute == ATTRIB_PAN;
}

// The channel's volume slide lands within the next `frames` frames and ends it.
bool SlideEndsWithin(const Channel* ch, std::int64_t frames) {
    return ch->vol.Sliding() && ch->vol.EndsChannel() && ch->vol.FramesLeft() <= frames;
}

}  // namespace

LateMixer::LateMixer(Device& device, int speakers, int rate, std::int64_t queueFrames)
    : device_(device), speakers_(speakers), rate_(rate) {
    // Slots for the whole queue plus the slack, rounded up to blocks, plus two; e.g. a 4096-frame
    // queue at 48000 Hz with a 256-frame block gives 4096+4800 = 8896 frames, 35 blocks, 37 slots.
    const std::int64_t span = queueFrames + static_cast<std::int64_t>(rate * kSlackSeconds);
    blocks_ = static_cast<int>((span + kB - 1) / kB) + 2;
    // The master volume each slot was rendered with, so that a block summed again keeps the master
    // volume it first had.
    master_.assign(static_cast<std::size_t>(blocks_), 1.0f);
    // Scratch space for one block of up to kMaxChannels interleaved channels (pre_ for a whole
    // render, src_ for one source); part_ holds one track's speaker mix while it is summed.
    pre_.assign(static_cast<std::size_t>(kB) * kMaxChannels, 0.0f);
    src_.assign(static_cast<std::size_t>(kB) * kMaxChannels, 0.0f);
    part_.assign(static_cast<std::size_t>(kB) * speakers_, 0.0f);
}

LateMixer::~LateMixer() {
    // Close() hands everything over while the device still takes it; what is left here is ours.
    for (int i = 0; i < trackCount_; ++i)
        delete tracks_[static_cast<std::size_t>(i)];
}

// ---------------------------------------------------------------- caller side

Track* LateMixer::MakeTrack(Channel* top, bool mixerHasEffects) const {
    // A mixer gets one source lane per owned source, up to kMaxLateSources, with audio only when
    // the mixer has no effects; a whole lane is added when it has effects or more sources than
    // fit. Any other channel gets only a whole lane.
    auto* t = new Track(top, speakers_, blocks_);
    if (top->ctype == CTYPE_MIXER) {
        for (Channel* src : top->ownedSources) {
            if (t->sourceCount >= kMaxLateSources) break;
            t->AddSource(MakeSourceLane(src, !mixerHasEffects));
        }
        if (mixerHasEffects || top->ownedSources.size() > static_cast<std::size_t>(kMaxLateSources))
            t->whole = MakeWholeLane(top);
    } else {
        t->whole = MakeWholeLane(top);
    }
    return t;
}

Lane* LateMixer::MakeSourceLane(Channel* source, bool audio) const {
    // A source lane without audio still keeps each block's vol, pan, position and end, so the
    // source can be put back and published.
    return new Lane(source, speakers_, blocks_, true, audio);
}

Lane* LateMixer::MakeWholeLane(Channel* top) const {
    return new Lane(top, speakers_, blocks_, false, true);
}

// ---------------------------------------------------------------- render side: plumbing

RenderContext LateMixer::Context() {
    // Rendering blocks when the backend does not run its own thread; the volume curve is read once
    // per context.
    RenderContext ctx;
    ctx.sink = this;
    ctx.blocking = !device_.backend_->Threaded();
    ctx.logVolume = device_.engine_.curveLog.load(std::memory_order_relaxed) != 0;
    return ctx;
}

Track* LateMixer::TrackOf(Channel* ch) const {
    // Walks to the root channel: a source's changes go to its mixer's track, and the result is
    // null when the root has none.
    Channel* top = ch;
    while (top->parent)
        top = top->parent;
    return top->track;
}

std::int64_t LateMixer::ChangeBlock(const Track* tr, bool keepsState) const {
    // The earliest block a change may reach: never before the batch or the track's first block,
    // and with keepsState never before its barrier; e.g. batch_ 10, first 5, barrier 12 gives 12,
    // or 10 without keepsState.
    return keepsState ? std::max({batch_, tr->barrier, tr->first}) : std::max(batch_, tr->first);
}

std::int64_t LateMixer::Room() const {
    // One slot stays free: the block being played may still be asked for.
    return (heard_ / kB + blocks_ - 1 - write_) * kB;
}

void LateMixer::HandOver(Object* object) {
    // Null is allowed, so callers may pass an optional command object straight through.
    if (object) device_.Release(object);
}

LateItem LateMixer::Stamped(LateItem::Kind kind) const {
    // Each item carries its frame, its track and whether it was made while gains advanced, so that
    // Cancel can drop a track's items from a block on, or only the gain-made ones.
    LateItem it;
    it.kind = kind;
    it.frame = stamp_;
    it.track = current_;
    it.gain = gainPhase_;
    return it;
}

void LateMixer::Push(const Event& event) {
    LateItem it = Stamped(LateItem::Sync);
    it.event = event;
    // A full outbox counts in outboxFull and sends the event at once, before the server has played
    // that frame.
    if (!outbox_.Add(it)) {
        ++outboxFull;
        device_.Push(event);
    }
}

void LateMixer::Release(Object* object) {
    // Only streams wait to be heard; any other object is released at once.
    if (object->kind != Kind::Stream) {
        device_.Release(object);
        return;
    }
    auto* ch = static_cast<Channel*>(object);
    // A release already waiting in the outbox or already queued elsewhere is not asked for twice.
    if (ch->releasePending || ch->releaseQueued.load(std::memory_order_acquire)) return;
    LateItem it = Stamped(LateItem::Release);
    it.object = object;
    if (!outbox_.Add(it)) {
        ++outboxFull;
        device_.Release(object);
        return;
    }
    // Marked only once queued, so a full outbox leaves the flag clear, and Cancel can clear it
    // again when the span is taken back.
    ch->releasePending = true;
}

void LateMixer::MixTimeRan(bool oneTime) {
    // Rendering block b, the stamp is the end of b: the channel is never put back to before it.
    if (oneTime && current_) current_->barrier = std::max(current_->barrier, stamp_ / kB);
}

void LateMixer::Cancel(Track* tr, std::int64_t block, bool gainOnly) {
    // Drops the track's items from frame block*kB on and undoes what they meant: a one-time sync
    // not yet linked is linked to its channel again, and a release is unmarked so that it may be
    // asked for once more.
    outbox_.Cancel(tr, block * kB, gainOnly, [](LateItem& it) {
        switch (it.kind) {
            case LateItem::Sync:
                if (it.event.onetime) {
                    // A one-time sync that is taken back waits on its channel again.
                    auto* s = static_cast<Sync*>(it.event.object);
                    if (!s->linked && s->channel) s->channel->LinkSync(s);
                }
                break;
            case LateItem::Release:
                static_cast<Channel*>(it.object)->releasePending = false;
                break;
            case LateItem::Left:
                break;
        }
    });
}

// ---------------------------------------------------------------- render side: rendering

bool LateMixer::CanSplit(Track* tr) const {
    // A block is mixed split only when the top is a mixer without effects of its own and every
    // current source has a lane with audio; otherwise the whole lane takes the mix.
    Channel* top = tr->top;
    if (top->ctype != CTYPE_MIXER || top->effects) return false;
    auto* m = static_cast<MixerStream*>(top);
    for (int k = 0; k < m->SourceCount(); ++k) {
        const Lane* lane = tr->SourceLane(m->SourceAt(k).channel);
        if (!lane || !lane->hasAudio) return false;
    }
    return true;
}

void LateMixer::StartTrack(Track* tr, std::int64_t block) {
    // With the table full the track is handed over and counted in outboxFull; the channel gets no
    // track.
    if (trackCount_ >= kMaxTracks) {
        ++outboxFull;
        HandOver(tr);
        return;
    }
    Channel* top = tr->top;
    // One open track per channel: an older one still open ends where this one begins.
    if (top->track && top->track->end > block) CutAt(top->track, block, false, false);
    tr->first = block;
    tr->end = Track::kOpen;
    tr->barrier = block;
    // A start inside blocks already rendered is marked for EndBatch to render from that block.
    tr->redo = block < write_ ? block : Track::kOpen;
    top->track = tr;
    top->heardPublishing = true;
    // Sources publish heard state through the lanes from now on, as the top does.
    for (int i = 0; i < tr->sourceCount; ++i)
        if (Channel* ch = tr->sources[static_cast<std::size_t>(i)]->channel) ch->heardPublishing = true;
    tracks_[static_cast<std::size_t>(trackCount_++)] = tr;
    if (block < write_) Changed(block);
}

std::int64_t LateMixer::RenderSources(MixerStream& m, std::int64_t frames, RenderContext& ctx) {
    // Uses splitBlock_ and splitOffset_ set by RenderTrackBlock: each call writes `frames` frames
    // at the current offset of block splitBlock_ and moves the offset on by that many.
    Track* tr = current_;
    const std::int64_t b = splitBlock_;
    const int off = splitOffset_;
    const int S = speakers_;
    for (int k = 0; k < m.SourceCount(); ++k) {
        MixerStream::Source& s = m.SourceAt(k);
        Channel* ch = s.channel;
        // An ended source renders nothing and counts as finished for the mixer's end test.
        if (ch->ended) {
            s.finished = true;
            continue;
        }
        s.finished = false;
        const int in = ch->chans;
        float* x = src_.data();
        const std::int64_t got = ch->Render(x, frames, ctx);
        if (got < frames)
            std::memset(x + got * in, 0, static_cast<std::size_t>(frames - got) * in * sizeof(float));
        Lane* lane = tr ? tr->SourceLane(ch) : nullptr;
        if (lane && lane->hasAudio) {
            // Through the matrix, kept apart by the gain (left or right) that will apply to it.
            float* A = lane->A(b) + static_cast<std::size_t>(off) * S;
            float* Bp = lane->B(b) + static_cast<std::size_t>(off) * S;
            // Mixer outputs beyond the speaker count are dropped; each matrix row holds
            // kMaxChannels input gains.
            const int common = std::min(m.chans, S);
            for (int o = 0; o < common; ++o) {
                const float* row = s.matrix.data() + o * kMaxChannels;
                for (int i = 0; i < in; ++i) {
                    const float g = row[i];
                    if (g == 0.0f) continue;
                    // Even inputs go to A and odd ones to B, so SumBlock can apply the source's
                    // left gain to A and its right gain to B later without rendering again.
                    float* dst = (i % 2 == 0) ? A : Bp;
                    for (std::int64_t f = 0; f < frames; ++f)
                        dst[f * S + o] += g * x[f * in + i];
                }
            }
            // A mono mixer is heard on both of the first two speakers.
            if (m.chans == 1 && S >= 2) {
                for (std::int64_t f = 0; f < frames; ++f) {
                    A[f * S + 1] = A[f * S];
                    Bp[f * S + 1] = Bp[f * S];
                }
            }
        }
        const bool ends = SlideEndsWithin(ch, frames);
        gainPhase_ = true;
        if (lane && lane->hasAudio) {
            // The source's gains are written next to its audio, at the same offset, for SumBlock
            // and Regain to use.
            ch->AdvanceGain(lane->Left(b) + off, lane->Right(b) + off, frames, ctx);
            lane->At(b).active = true;
        } else {
            // A source without an audio lane still advances its gain, so its slides keep time; the
            // values are thrown away.
            float gl[kB], gr[kB];
            ch->AdvanceGain(gl, gr, frames, ctx);
        }
        gainPhase_ = false;
        // Keeps the earliest block in which a source ended by its own slide; PrepareGain then
        // knows that gains alone cannot take that end back.
        if (ends && ch->ended && tr) tr->laneGainEnd = std::min(tr->laneGainEnd, b);
        if (ch->ended) s.finished = true;
    }
    m.pos += frames;
    // A mixer that ends with its sources ends once it has had a source and every source is
    // finished.
    if ((m.flags & MIXER_END) && m.HadSource()) {
        bool all = true;
        for (int k = 0; k < m.SourceCount(); ++k)
            all = all && m.SourceAt(k).finished;
        if (all) m.ended = true;
    }
    // Reports every frame as rendered; silence stands in for what a source did not make.
    splitOffset_ += static_cast<int>(frames);
    return frames;
}

void LateMixer::RenderTrackBlock(Track* tr, std::int64_t b) {
    Channel* top = tr->top;
    const int S = speakers_;
    current_ = tr;
    // Items made while this block renders are stamped with its end, so they are delivered once the
    // whole block is heard.
    stamp_ = (b + 1) * kB;
    TrackBlock& tb = tr->At(b);
    // State at the block's start, for RestoreTree to put back and PublishBlock to publish once
    // heard.
    tb.vol = top->vol;
    tb.pan = top->pan;
    tb.pos = top->pos;
    tb.ended = top->ended;
    for (int i = 0; i < tr->sourceCount; ++i) {
        Lane* lane = tr->sources[static_cast<std::size_t>(i)];
        LaneBlock& lb = lane->At(b);
        lb.active = false;
        lb.peakL = lb.peakR = 0;
        if (Channel* ch = lane->channel) {
            lb.vol = ch->vol;
            lb.pan = ch->pan;
            lb.pos = ch->pos;
            lb.ended = ch->ended;
        }
    }
    RenderContext ctx = Context();
    // Without a whole lane a mixer with effects of its own is mixed split (its effects left out), rather
    // than not at all; tracks are made with the lanes they need, so this is only a safety net.
    tb.split = top->ctype == CTYPE_MIXER && (CanSplit(tr) || !tr->whole);
    // Whether a source's slide end was recorded before this block, so that laneEnd below is true
    // only when the first such end falls in this block.
    const bool lanesBefore = tr->laneGainEnd != Track::kOpen;
    bool topByGain = false;
    if (tb.split) {
        auto* m = static_cast<MixerStream*>(top);
        for (int i = 0; i < tr->sourceCount; ++i) {
            Lane* lane = tr->sources[static_cast<std::size_t>(i)];
            if (!lane->hasAudio) continue;
            // The lanes are cleared first because RenderSources adds into them.
            std::memset(lane->A(b), 0, sizeof(float) * kB * S);
            std::memset(lane->B(b), 0, sizeof(float) * kB * S);
            std::memset(lane->Left(b), 0, sizeof(float) * kB);
            std::memset(lane->Right(b), 0, sizeof(float) * kB);
        }
        m->split = this;
        splitBlock_ = b;
        splitOffset_ = 0;
        // The mixer's own output in pre_ is not used here; SumBlock builds the block from the
        // lanes.
        top->Render(pre_.data(), kB, ctx);
        m->split = nullptr;
        const bool endsBySlide = SlideEndsWithin(top, kB);
        gainPhase_ = true;
        top->AdvanceGain(tr->Left(b), tr->Right(b), kB, ctx);
        gainPhase_ = false;
        topByGain = endsBySlide && top->ended;
    } else {
        Lane* lane = tr->whole;
        const int in = top->chans;
        const std::int64_t got = top->Render(pre_.data(), kB, ctx);
        if (got < kB)
            std::memset(pre_.data() + got * in, 0, static_cast<std::size_t>(kB - got) * in * sizeof(float));
        float* A = lane->A(b);
        const int common = std::min(in, S);
        // Channels map one to one onto speakers; missing speakers get silence and a mono channel
        // goes to both of the first two.
        for (int f = 0; f < kB; ++f) {
            float* dst = A + static_cast<std::size_t>(f) * S;
            const float* x = pre_.data() + static_cast<std::size_t>(f) * in;
            for (int d = 0; d < S; ++d)
                dst[d] = d < common ? x[d] : 0.0f;
            if (in == 1 && S >= 2) dst[1] = x[0];
        }
        const bool endsBySlide = SlideEndsWithin(top, kB);
        gainPhase_ = true;
        top->AdvanceGain(lane->Left(b), lane->Right(b), kB, ctx);
        gainPhase_ = false;
        lane->At(b).active = true;
        topByGain = endsBySlide && top->ended;
    }
    const bool laneEnd = !lanesBefore && tr->laneGainEnd == b;
    // The track ends after this block when its top ended or stopped playing; the end counts as
    // made by gain when a slide (the top's own, or a source's first) brought it.
    if (top->ended || top->state != ACTIVE_PLAYING) EndTrack(tr, b + 1, topByGain || laneEnd);
    current_ = nullptr;
}

void LateMixer::EndTrack(Track* tr, std::int64_t block, bool byGain) {
    // Items made here are stamped at the end block and marked as gain-made when a slide ended the
    // track, so a later gain change can cancel them with the rest of the span; stamp and phase are
    // then restored for the caller.
    Channel* top = tr->top;
    tr->end = block;
    tr->endedByGain = byGain;
    top->state = ACTIVE_STOPPED;
    device_.RemovePlaying(top);
    const bool wasGain = gainPhase_;
    const std::int64_t wasStamp = stamp_;
    stamp_ = block * kB;
    gainPhase_ = byGain;
    PublishLeft(tr, block, true);
    if (top->flags & STREAM_AUTOFREE) Release(top);
    gainPhase_ = wasGain;
    stamp_ = wasStamp;
}

void LateMixer::AppendBlock(float* out) {
    // Renders block write_ for each open track that has begun by then, sums it into out and then
    // adds the channels that play without an open track.
    const std::int64_t b = write_;
    // Master volume is read once per block and kept with the block's slot.
    master_[static_cast<std::size_t>(b % blocks_)] = device_.engine_.masterVolume.load(std::memory_order_relaxed);
    for (int i = 0; i < trackCount_; ++i) {
        Track* tr = tracks_[static_cast<std::size_t>(i)];
        if (tr->end != Track::kOpen || tr->first > b) continue;
        // The track ends at this block rather than after it, so the block is summed without it.
        if (tr->top->state != ACTIVE_PLAYING) {
            // Left the mix by a way that did not end its track (nothing should): it ends here, unheard.
            tr->end = b;
            continue;
        }
        RenderTrackBlock(tr, b);
    }
    write_ = b + 1;
    SumBlock(b, out);
    // A channel played from inside a mix (where no track can be made) still sounds, only it cannot be
    // mixed again later.
    for (int i = 0; i < device_.playingCount_;) {
        // Such a channel is mixed straight into out after SumBlock, with its gain and the block's
        // master volume, so a change can never reach back into its audio.
        Channel* ch = device_.playing_[static_cast<std::size_t>(i)];
        if (ch->track && ch->track->end == Track::kOpen) {
            ++i;
            continue;
        }
        RenderContext ctx = Context();
        stamp_ = write_ * kB;
        float* buf = pre_.data();
        const int in = ch->chans;
        const std::int64_t got = ch->Render(buf, kB, ctx);
        if (got < kB) std::memset(buf + got * in, 0, static_cast<std::size_t>(kB - got) * in * sizeof(float));
        ch->ApplyGain(buf, kB, ctx);
        ch->AccumulateLevel(buf, kB, in);
        const float master = master_[static_cast<std::size_t>(b % blocks_)];
        const int common = std::min(in, speakers_);
        for (int f = 0; f < kB; ++f) {
            float* dst = out + static_cast<std::size_t>(f) * speakers_;
            for (int k = 0; k < common; ++k)
                dst[k] += master * buf[f * in + k];
            if (in == 1 && speakers_ >= 2) dst[1] += master * buf[f];
        }
        if (ch->ended || ch->state != ACTIVE_PLAYING) {
            ch->state = ACTIVE_STOPPED;
            ch->Publish();
            // The index is not moved on here, because the channel just taken out of the playing
            // list is no longer at i.
            device_.RemovePlaying(ch);
            if (ch->flags & STREAM_AUTOFREE) Release(ch);
            continue;
        }
        ++i;
    }
}

void LateMixer::SumBlock(std::int64_t b, float* out) {
    // Builds block b's mix again from what the tracks stored for it; a track that does not cover
    // b, or a block not yet rendered, adds nothing.
    const int S = speakers_;
    const std::size_t n = static_cast<std::size_t>(kB) * S;
    std::fill(out, out + n, 0.0f);
    float* p = part_.data();
    for (int t = 0; t < trackCount_; ++t) {
        Track* tr = tracks_[static_cast<std::size_t>(t)];
        if (!tr->Covers(b) || b >= write_) continue;
        TrackBlock& tb = tr->At(b);
        std::fill(p, p + n, 0.0f);
        if (tb.split) {
            const float* tl = tr->Left(b);
            const float* tg = tr->Right(b);
            for (int i = 0; i < tr->sourceCount; ++i) {
                Lane* lane = tr->sources[static_cast<std::size_t>(i)];
                LaneBlock& lb = lane->At(b);
                if (!lb.active || !lane->hasAudio) continue;
                const float* A = lane->A(b);
                const float* Bp = lane->B(b);
                const float* gl = lane->Left(b);
                const float* gr = lane->Right(b);
                float pl = 0, pr = 0;
                for (int f = 0; f < kB; ++f) {
                    for (int d = 0; d < S; ++d) {
                        const std::size_t k = static_cast<std::size_t>(f) * S + d;
                        // A source's sample is A times its left gain plus B times its right gain;
                        // the mixer's own gain then goes on top, left on even speakers and right
                        // on odd ones.
                        const float v = gl[f] * A[k] + gr[f] * Bp[k];
                        if (d & 1) {
                            pr = std::max(pr, std::fabs(v));
                            p[k] += tg[f] * v;
                        } else {
                            pl = std::max(pl, std::fabs(v));
                            p[k] += tl[f] * v;
                        }
                    }
                }
                // Source peaks are taken before the mixer's gain, and the track's peaks below
                // after it.
                lb.peakL = pl;
                lb.peakR = pr;
            }
        } else if (Lane* lane = tr->whole) {
            const float* A = lane->A(b);
            const float* gl = lane->Left(b);
            const float* gr = lane->Right(b);
            for (int f = 0; f < kB; ++f)
                for (int d = 0; d < S; ++d) {
                    const std::size_t k = static_cast<std::size_t>(f) * S + d;
                    // A whole lane applies the channel's left gain on even speakers and its right
                    // gain on odd ones.
                    p[k] = ((d & 1) ? gr[f] : gl[f]) * A[k];
                }
        }
        float pl = 0, pr = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const float a = std::fabs(p[k]);
            if (k % static_cast<std::size_t>(S) & 1)
                pr = std::max(pr, a);
            else
                pl = std::max(pl, a);
            out[k] += p[k];
        }
        // With one speaker both peaks are that speaker's.
        if (S == 1) pr = pl;
        tb.peakL = pl;
        tb.peakR = pr;
    }
    // Master volume goes on the sum of the tracks only, after the peaks are taken.
    const float master = master_[static_cast<std::size_t>(b % blocks_)];
    if (master != 1.0f)
        for (std::size_t k = 0; k < n; ++k)
            out[k] *= master;
}

// ---------------------------------------------------------------- render side: what was heard

void LateMixer::PublishBlock(std::int64_t b) {
    // Publishes the state at the start of block b and its peaks once that block has been heard; a
    // lane whose channel has been let go of is skipped.
    for (int t = 0; t < trackCount_; ++t) {
        Track* tr = tracks_[static_cast<std::size_t>(t)];
        if (!tr->Covers(b)) continue;
        const TrackBlock& tb = tr->At(b);
        Channel* top = tr->top;
        top->PublishHeard(b * kB, tb.pos, tb.vol, tb.pan);
        top->AccumulatePeak(tb.peakL, tb.peakR, kB);
        for (int i = 0; i < tr->sourceCount; ++i) {
            Lane* lane = tr->sources[static_cast<std::size_t>(i)];
            Channel* ch = lane->channel;
            if (!ch) continue;
            const LaneBlock& lb = lane->At(b);
            ch->PublishHeard(b * kB, lb.pos, lb.vol, lb.pan);
            if (lb.active) ch->AccumulatePeak(lb.peakL, lb.peakR, kB);
        }
    }
}

void LateMixer::ReleaseTrack(Track* tr) {
    Channel* top = tr->top;
    // A channel that already has a newer track keeps it and keeps publishing; only its own track's
    // links are cleared.
    if (top->track == tr) {
        top->track = nullptr;
        top->heardPublishing = false;
        for (int i = 0; i < tr->sourceCount; ++i)
            if (Channel* ch = tr->sources[static_cast<std::size_t>(i)]->channel) ch->heardPublishing = false;
    }
    HandOver(tr);
}

void LateMixer::Deliver(LateItem& it) {
    switch (it.kind) {
        case LateItem::Sync:
            device_.Push(it.event);
            break;
        case LateItem::Release: {
            // Lanes lose their pointer before the device gets the channel, so no later block
            // reaches it.
            auto* ch = static_cast<Channel*>(it.object);
            // Lanes never reach a channel once it is let go of.
            for (int t = 0; t < trackCount_; ++t) {
                Track* tr = tracks_[static_cast<std::size_t>(t)];
                for (int i = 0; i < tr->sourceCount; ++i)
                    if (tr->sources[static_cast<std::size_t>(i)]->channel == ch)
                        tr->sources[static_cast<std::size_t>(i)]->channel = nullptr;
            }
            ch->releasePending = false;
            device_.Release(ch);
            break;
        }
        case LateItem::Left:
            it.channel->PublishLeft(it.frame, it.left);
            break;
    }
}

void LateMixer::Heard(std::int64_t frame) {
    // Time is clamped to what was written, and a report that adds nothing returns before any work.
    frame = std::min(frame, WriteHead());
    if (frame <= heard_ && published_ > frame / kB) return;
    heard_ = std::max(heard_, frame);
    const std::int64_t hb = heard_ / kB;
    // Publishes every block up to the one heard, but never one not yet rendered; e.g. with kB 256
    // and heard_ 1000, blocks up to 3.
    for (; published_ <= hb && published_ < write_; ++published_)
        PublishBlock(published_);
    // Tracks heard to their end go before what they made is handed over: a channel let go of may be
    // freed by the caller side at once.
    for (int i = 0; i < trackCount_;) {
        Track* tr = tracks_[static_cast<std::size_t>(i)];
        // A track goes once the frame at its end block is heard; the rest keep their order.
        if (tr->end != Track::kOpen && tr->end * kB <= heard_) {
            ReleaseTrack(tr);
            for (int j = i; j + 1 < trackCount_; ++j)
                tracks_[static_cast<std::size_t>(j)] = tracks_[static_cast<std::size_t>(j + 1)];
            --trackCount_;
            continue;
        }
        ++i;
    }
    // Items stamped at or before the frame heard are delivered in the outbox's order.
    outbox_.TakeUntil(heard_, [this](LateItem& it) { Deliver(it); });
}

void LateMixer::Close() {
    // Every track goes and every waiting item is delivered, however far ahead it was stamped.
    for (int i = 0; i < trackCount_; ++i)
        ReleaseTrack(tracks_[static_cast<std::size_t>(i)]);
    trackCount_ = 0;
    outbox_.TakeUntil(std::numeric_limits<std::int64_t>::max(), [this](LateItem& it) { Deliver(it); });
}

// ---------------------------------------------------------------- render side: changes

void LateMixer::BeginBatch(std::int64_t earliest) {
    // The earliest frame is rounded up to a block; the batch never goes back before an earlier
    // batch nor past the write head; e.g. kB 256 and frame 1000 give block 4, raised to batch_ 6
    // if that is later.
    std::int64_t b = (std::max<std::int64_t>(earliest, 0) + kB - 1) / kB;
    b = std::max(b, batch_);
    b = std::min(b, write_);
    batch_ = b;
    // changed_ starts at write_ each batch, so EndBatch sums only the blocks the batch changed.
    changed_ = write_;
    ++batchId_;
}

void LateMixer::RestoreTree(Track* tr, std::int64_t b, bool positionsOnly, std::int64_t levels) {
    // Puts the channel (and its sources) back to the state stored at the start of block b; levels
    // names the block whose vol and pan to take, kSameBlock meaning b and Track::kOpen keeping the
    // current ones.
    Channel* top = tr->top;
    const TrackBlock& tb = tr->At(b);
    if (levels == kSameBlock) levels = b;
    const bool setLevels = !positionsOnly && levels != Track::kOpen;
    if (setLevels) {
        top->vol = tr->At(levels).vol;
        top->pan = tr->At(levels).pan;
    }
    if (top->ctype == CTYPE_MIXER) {
        auto* m = static_cast<MixerStream*>(top);
        m->pos = tb.pos;
        m->ended = tb.ended;
        for (int k = 0; k < m->SourceCount(); ++k) {
            MixerStream::Source& s = m->SourceAt(k);
            Lane* lane = tr->SourceLane(s.channel);
            if (!lane) continue;
            const LaneBlock& lb = lane->At(b);
            // Sources are put back from their own lanes; a source without one keeps where it is.
            s.channel->Seek(lb.pos);
            s.channel->ended = lb.ended;
            s.finished = lb.ended;
            if (setLevels) {
                s.channel->vol = lane->At(levels).vol;
                s.channel->pan = lane->At(levels).pan;
            }
        }
    } else {
        top->Seek(tb.pos);
        top->ended = tb.ended;
    }
    // With positionsOnly the channel is left stopped; otherwise it plays again unless it had ended
    // by then.
    if (!positionsOnly && !top->ended) {
        top->state = ACTIVE_PLAYING;
        device_.AddPlaying(top);
    }
}

void LateMixer::CutAt(Track* tr, std::int64_t block, bool restore, bool publishLeft) {
    // Ends the track at block e (never before its first); a track that already ends by e is left
    // as it is. Its items from e on are cancelled, and any redo or regain planned for it is
    // dropped.
    const std::int64_t e = std::max(block, tr->first);
    if (tr->end <= e) return;
    Cancel(tr, e, false);
    const std::int64_t last = std::min(tr->end, write_);
    const bool rendered = e < last;
    tr->end = e;
    tr->endedByGain = false;
    tr->redo = tr->regain = Track::kOpen;
    if (rendered && restore) {
        // A one-time mix-time procedure that ran in the span taken back cannot run again: the channel
        // goes on from what was heard, with the levels that procedure left (as they stood just after
        // it, or as they stand now when it ran in the last block rendered).
        std::int64_t levels = e;
        // E.g. e 10 and last 15: barrier 12 takes levels from block 12, barrier 15 keeps the
        // current levels, and a barrier of 10 or less takes them from block 10.
        if (tr->barrier > e) levels = tr->barrier < last ? tr->barrier : Track::kOpen;
        RestoreTree(tr, e, false, levels);
    }
    if (publishLeft) PublishLeft(tr, e, false);
    Changed(e);
}

void LateMixer::PublishLeft(Track* tr, std::int64_t block, bool withState) {
    // Once heard, the channel and its sources show where they left the mix.
    auto add = [&](Channel* ch, bool state) {
        LateItem it;
        it.kind = LateItem::Left;
        it.frame = block * kB;
        it.track = tr;
        it.gain = gainPhase_;
        it.channel = ch;
        it.left = ch->LeavingMix(state);
        if (!outbox_.Add(it)) {
            // A full outbox publishes the leave at once, before the frame is heard.
            ++outboxFull;
            ch->PublishLeft(it.frame, it.left);
        }
    };
    add(tr->top, withState);
    for (int i = 0; i < tr->sourceCount; ++i)
        if (Channel* ch = tr->sources[static_cast<std::size_t>(i)]->channel) add(ch, false);
}

void LateMixer::RedoFrom(Track* tr, std::int64_t block) {
    // Plans to render the track again from block e in EndBatch; it does nothing when the track
    // already ends by e or a render from e or earlier is already planned.
    const std::int64_t e = std::max(block, tr->first);
    if (tr->end <= e || tr->redo <= e) return;
    Cancel(tr, e, false);
    // Only a block already rendered has a stored state to go back to; the track is open again
    // whatever it ended with.
    if (e < std::min(tr->end, write_)) RestoreTree(tr, e, false);
    tr->end = Track::kOpen;
    tr->endedByGain = false;
    tr->laneGainEnd = Track::kOpen;
    tr->redo = e;
    tr->regain = Track::kOpen;
    Changed(e);
}

void LateMixer::PrepareGain(Track* tr, std::int64_t block) {
    // Plans a gain-only pass from e over blocks already rendered; nothing to do when e is past the
    // write head, the track ends by then, or an earlier redo or regain already covers it.
    const std::int64_t e = std::max(block, tr->first);
    if (tr->end <= e || e >= write_ || tr->redo <= e || tr->regain <= e) return;
    // An end that a slide made in the span cannot be taken back by gains alone: the audio after it was
    // never rendered.
    if ((tr->end != Track::kOpen && tr->endedByGain) || (tr->laneGainEnd != Track::kOpen && tr->laneGainEnd >= e)) {
        RedoFrom(tr, e);
        return;
    }
    Cancel(tr, e, true);
    // Levels go back to those stored at e, so the command now applied acts on what stood at that
    // block.
    const TrackBlock& tb = tr->At(e);
    tr->top->vol = tb.vol;
    tr->top->pan = tb.pan;
    for (int i = 0; i < tr->sourceCount; ++i) {
        Lane* lane = tr->sources[static_cast<std::size_t>(i)];
        if (!lane->channel) continue;
        lane->channel->vol = lane->At(e).vol;
        lane->channel->pan = lane->At(e).pan;
    }
    tr->regain = e;
    Changed(e);
}

void LateMixer::SnapshotAttributes(Track* tr, Channel* ch, std::int64_t block) {
    // Writes the levels as they stand after the command into block e's stored state, which
    // PublishBlock and RestoreTree read.
    const std::int64_t e = std::max(block, tr->first);
    if (e >= write_ || tr->end <= e) return;
    if (ch == tr->top) {
        tr->At(e).vol = ch->vol;
        tr->At(e).pan = ch->pan;
    } else if (Lane* lane = tr->SourceLane(ch)) {
        lane->At(e).vol = ch->vol;
        lane->At(e).pan = ch->pan;
    }
}

void LateMixer::Regain(Track* tr, std::int64_t from) {
    // Advances the gains again from block `from` to the last one rendered, over the audio already
    // there, storing each block's levels as it goes; an end that now comes sooner cuts the track
    // there.
    Channel* top = tr->top;
    current_ = tr;
    RenderContext ctx = Context();
    // Sources whose slide ended them in this pass are left out of the blocks after.
    std::array<bool, kMaxLateSources> gone{};
    const std::int64_t last = std::min(tr->end, write_);
    for (std::int64_t b = from; b < last; ++b) {
        stamp_ = (b + 1) * kB;
        TrackBlock& tb = tr->At(b);
        tb.vol = top->vol;
        tb.pan = top->pan;
        bool ends = false;
        bool byGain = false;
        // The block the track ended at before (by itself: gain ends are mixed again from scratch).
        const bool oldEnd = b + 1 == last && last < write_;
        if (tb.split) {
            bool allFinished = true;
            for (int i = 0; i < tr->sourceCount; ++i) {
                Lane* lane = tr->sources[static_cast<std::size_t>(i)];
                Channel* ch = lane->channel;
                if (!ch) continue;
                LaneBlock& lb = lane->At(b);
                lb.vol = ch->vol;
                lb.pan = ch->pan;
                if (!lb.active) continue;
                if (gone[static_cast<std::size_t>(i)]) {
                    lb.active = false;
                    continue;
                }
                const bool slideEnds = SlideEndsWithin(ch, kB);
                gainPhase_ = true;
                ch->AdvanceGain(lane->Left(b), lane->Right(b), kB, ctx);
                gainPhase_ = false;
                bool finished;
                if (slideEnds) {
                    gone[static_cast<std::size_t>(i)] = true;
                    tr->laneGainEnd = std::min(tr->laneGainEnd, b);
                    byGain = true;
                    finished = true;
                } else if (b + 1 < last) {
                    finished = lane->At(b + 1).ended;
                } else {
                    finished = oldEnd || ch->ended;
                }
                allFinished = allFinished && finished;
            }
            auto* m = static_cast<MixerStream*>(top);
            if ((m->flags & MIXER_END) && m->HadSource() && allFinished) ends = true;
            const bool slideEnds = SlideEndsWithin(top, kB);
            gainPhase_ = true;
            top->AdvanceGain(tr->Left(b), tr->Right(b), kB, ctx);
            gainPhase_ = false;
            if (slideEnds) ends = byGain = true;
        } else if (Lane* lane = tr->whole) {
            const bool slideEnds = SlideEndsWithin(top, kB);
            gainPhase_ = true;
            top->AdvanceGain(lane->Left(b), lane->Right(b), kB, ctx);
            gainPhase_ = false;
            if (slideEnds) ends = byGain = true;
            if (oldEnd) ends = true;
        }
        if (ends) {
            const std::int64_t e = b + 1;
            // Only an earlier end changes anything; an end at or after the old one leaves the
            // track as rendered.
            if (e < tr->end) {
                // Sooner than before: what the span made after the new end is gone, and the channel
                // stands where it stopped.
                Cancel(tr, e, false);
                // Positions only: EndTrack stops the channel, and the current levels stay as this
                // pass left them.
                if (e < write_) RestoreTree(tr, e, true);
                top->ended = true;
                EndTrack(tr, e, byGain);
            }
            break;
        }
    }
    current_ = nullptr;
}

void LateMixer::StopAllAt() {
    // Each track still current for its channel stops at its earliest change block, its barrier
    // ignored; an autofree channel is not put back, since it is released.
    for (int i = 0; i < trackCount_; ++i) {
        Track* tr = tracks_[static_cast<std::size_t>(i)];
        Channel* top = tr->top;
        if (top->track != tr) continue;
        const bool autofree = (top->flags & STREAM_AUTOFREE) != 0;
        const std::int64_t f = ChangeBlock(tr, false);
        current_ = tr;
        stamp_ = f * kB;
        const bool queued = tr->end > f;
        if (queued) CutAt(tr, f, !autofree, true);
        const bool playing = top->state == ACTIVE_PLAYING;
        // A channel whose track had already ended and which no longer plays is left as it is.
        if (!queued && !playing) continue;
        top->state = ACTIVE_STOPPED;
        top->PublishNow();
        device_.RemovePlaying(top);
        if (autofree) Release(top);
    }
    current_ = nullptr;
    // Channels with no track stop at the batch's first block.
    stamp_ = batch_ * kB;
    // Anything still playing without a track.
    RenderContext ctx = Context();
    device_.StopPlaying(ctx);
}

void LateMixer::Apply(const Command& c) {
    Channel* ch = c.channel;
    RenderContext ctx = Context();
    Track* tr = ch ? TrackOf(ch) : nullptr;
    // A Stop, a restart or a free of the whole channel is heard where the batch lands, always; the
    // rest (Pause, seeks, levels, a source leaving its mixer) render the channel again or put its
    // levels back, and never reach before a one-time mix-time procedure that ran.
    bool keepsState = true;
    // A Play, Free or Stop of a source goes to its mixer's track with keepsState, and so never
    // before the barrier.
    if ((c.type == Command::Play || c.type == Command::Free || c.type == Command::Stop) && tr && ch == tr->top)
        keepsState = false;
    const std::int64_t f = tr ? ChangeBlock(tr, keepsState) : batch_;
    // The channel's track sounds from f on (in the queued span, or from the write head on): a change
    // that takes it out of the mix or renders it again must end or redo it there. Only in the span is
    // there queued audio to mix again.
    const bool queued = tr && tr->end > f;
    const bool inSpan = queued && f < write_;
    current_ = tr;
    stamp_ = f * kB;
    switch (c.type) {
        case Command::Play: {
            // A channel inside a mix gets no track of its own.
            if (ch->parent) {
                device_.Apply(c, ctx);
                HandOver(c.extra);
                break;
            }
            const bool playingOn = ch->state == ACTIVE_PLAYING && tr && tr->end == Track::kOpen;
            if (playingOn && !c.value) {
                device_.Apply(c, ctx);  // already playing: nothing changes
                HandOver(c.extra);
                break;
            }
            // The old track is cut before the device acts, so a restart begins from the state
            // heard at f.
            if (queued) CutAt(tr, f, true, false);
            device_.Apply(c, ctx);
            if (ch->state == ACTIVE_PLAYING && c.extra)
                StartTrack(static_cast<Track*>(c.extra), f);
            else
                HandOver(c.extra);
            break;
        }
        case Command::Pause:
            if (queued && !ch->parent) CutAt(tr, f, true, true);
            device_.Apply(c, ctx);
            break;
        case Command::Stop:
            if (queued) {
                if (!ch->parent)
                    CutAt(tr, f, !(ch->flags & STREAM_AUTOFREE), true);
                else
                    RedoFrom(tr, f);  // the mixer goes on without this source
            }
            device_.Apply(c, ctx);
            break;
        case Command::Free:
            if (queued) {
                if (ch == tr->top)
                    CutAt(tr, f, false, false);
                else
                    RedoFrom(tr, f);
            }
            device_.Apply(c, ctx);
            break;
        case Command::SetPosition:
            if (queued) RedoFrom(tr, f);
            device_.Apply(c, ctx);
            // The frame from which the new position is heard, f*kB, is kept with the channel.
            ch->holdPosition = f * kB;
            break;
        case Command::SetAttribute:
        case Command::Slide: {
            const bool lane = tr && (ch == tr->top || (ch->parent == tr->top && tr->SourceLane(ch)));
            // A vol or pan change of a channel that has a lane only recomputes gains; any other
            // change to a queued track is heard from the write head on, and one inside the span
            // counts in atWriteHead.
            if (queued && IsGainAttribute(c.attribute) && lane) {
                PrepareGain(tr, f);
                device_.Apply(c, ctx);
                SnapshotAttributes(tr, ch, f);
                ch->holdGain = f * kB;
            } else {
                if (inSpan) ++atWriteHead;
                device_.Apply(c, ctx);
            }
            break;
        }
        case Command::AddSource: {
            device_.Apply(c, ctx);
            auto* lane = static_cast<Lane*>(c.extra);
            // The lane joins only an open track of this mixer, for a source of it that has no lane
            // yet and while AddSource takes it; otherwise it is handed over.
            if (lane && tr && tr->end == Track::kOpen && tr->top == ch && lane->channel &&
                lane->channel->parent == ch && !tr->SourceLane(lane->channel) && tr->AddSource(lane)) {
                lane->channel->heardPublishing = true;
            } else {
                HandOver(lane);
            }
            if (inSpan) ++atWriteHead;
            break;
        }
        case Command::AddEffect: {
            device_.Apply(c, ctx);
            auto* lane = static_cast<Lane*>(c.extra);
            // The whole lane is taken only by an open track of this channel that has none.
            if (lane && tr && tr->end == Track::kOpen && tr->top == ch && !tr->whole)
                tr->whole = lane;
            else
                HandOver(lane);
            if (inSpan) ++atWriteHead;
            break;
        }
        case Command::StopAll:
            StopAllAt();
            break;
        default:
            if (inSpan) ++atWriteHead;
            device_.Apply(c, ctx);
            HandOver(c.extra);
            break;
    }
    current_ = nullptr;
}

std::int64_t LateMixer::EndBatch(float* out) {
    for (int i = 0; i < trackCount_; ++i) {
        Track* tr = tracks_[static_cast<std::size_t>(i)];
        // Tracks marked by StartTrack or RedoFrom are rendered again up to the write head,
        // stopping once a block ends them.
        if (tr->redo == Track::kOpen) continue;
        const std::int64_t from = tr->redo;
        tr->redo = Track::kOpen;
        tr->laneGainEnd = Track::kOpen;
        for (std::int64_t b = from; b < write_ && tr->end == Track::kOpen; ++b)
            RenderTrackBlock(tr, b);
    }
    for (int i = 0; i < trackCount_; ++i) {
        Track* tr = tracks_[static_cast<std::size_t>(i)];
        if (tr->regain == Track::kOpen) continue;
        const std::int64_t from = tr->regain;
        tr->regain = Track::kOpen;
        // Gain passes run after the renders, so they see the blocks just rendered.
        Regain(tr, from);
    }
    const std::int64_t from = changed_;
    // Changed blocks are summed one after another into out; e.g. changed_ 7, write_ 10 and kB 256
    // write three blocks and return 1792, the first frame changed.
    if (out)
        for (std::int64_t b = from; b < write_; ++b)
            SumBlock(b, out + static_cast<std::size_t>(b - from) * kB * speakers_);
    changed_ = write_;
    return from * kB;
}

}  // namespace audio
