/*
 * Holds a channel's render-side work: its sync and effect chains, producing frames while firing
 * position, end and slide syncs, applying volume and pan, and publishing state to atomics that
 * other threads read. Render produces audio in pieces that stop at pending position syncs, then
 * runs the effect chain over what was made. ApplyGain scales the buffer, while AdvanceGain hands
 * out per-frame left and right gains. Both then advance the slides, which can end the channel.
 * Publishing is skipped while commands are pending, and is held back by frame while the channel is
 * heard late.
 */
#include "audio/engine/Channel.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

// Volume attribute to linear gain: the attribute itself, or (v - 1) x 100 dB on the logarithmic curve.
inline float CurveGain(float v, bool logCurve) {
    // Zero, negative and NaN volumes all give silence. On the log curve, 1 gives unity and 0.5
    // gives -50 dB, about 0.0032.
    if (!(v > 0.0f)) return 0.0f;
    if (!logCurve) return v;
    return std::pow(10.0f, (v - 1.0f) * 5.0f);
}

}  // namespace

Channel::Channel(DWORD ctype, DWORD flags, int chans, int rate)
    : Object(Kind::Stream), ctype(ctype), flags(flags), chans(chans), rate(rate) {}

Channel::~Channel() {
    // Syncs and effects still in the chain go with their channel.
    for (Sync* s = syncs; s;) {
        Sync* n = s->next;
        delete s;
        s = n;
    }
    for (Effect* e = effects; e;) {
        Effect* n = e->next;
        delete e;
        e = n;
    }
}

// Linking twice is a no-op. Syncs are appended, so they keep the order they were added in. The
// pass stamp lets LinkedThisPass tell the firing loops about a sync linked during their own pass,
// for example from a mix-time procedure.
void Channel::LinkSync(Sync* s) {
    if (s->linked) return;
    s->next = nullptr;
    Sync** p = &syncs;
    while (*p)
        p = &(*p)->next;
    *p = s;
    s->linked = true;
    s->pass = syncPass_;
}

void Channel::UnlinkSync(Sync* s) {
    for (Sync** p = &syncs; *p; p = &(*p)->next) {
        if (*p == s) {
            *p = s->next;
            s->linked = false;
            return;
        }
    }
}

// Effects are kept in descending priority, and a new effect goes after existing ones of equal
// priority. For example, adding 3 to 5,3 gives 5,3,new 3.
void Channel::LinkEffect(Effect* e) {
    if (e->linked) return;
    Effect** p = &effects;
    while (*p && (*p)->priority >= e->priority)
        p = &(*p)->next;
    e->next = *p;
    *p = e;
    e->linked = true;
}

void Channel::UnlinkEffect(Effect* e) {
    for (Effect** p = &effects; *p; p = &(*p)->next) {
        if (*p == e) {
            *p = e->next;
            e->linked = false;
            return;
        }
    }
}

void Channel::Fire(Sync* s, DWORD data, RenderContext& ctx) {
    // A one-time sync is unlinked before its procedure runs, so it cannot fire again.
    if (s->onetime) UnlinkSync(s);
    // A mix-time sync runs inline on the mixing thread and, if it is one-time, is handed to the
    // sink for release afterwards. Any other sync becomes an Event for the sink, carrying the
    // object pointer.
    if (s->mixtime) {
        ctx.sink->MixTimeRan(s->onetime);
        s->proc(s->handle, handle, data, s->user);
        if (s->onetime) ctx.sink->Release(s);
        return;
    }
    Event ev;
    ev.onetime = s->onetime;
    ev.proc = s->proc;
    ev.user = s->user;
    ev.sync = s->handle;
    ev.channel = handle;
    ev.data = data;
    ev.object = s;
    ctx.sink->Push(ev);
}

void Channel::FireSyncs(DWORD type, DWORD data, RenderContext& ctx) {
    // The pass is raised before the loop, and next is saved before Fire because Fire may unlink s.
    ++syncPass_;
    for (Sync* s = syncs; s;) {
        Sync* next = s->next;
        if (s->linked && s->type == type && !LinkedThisPass(s)) Fire(s, data, ctx);
        s = next;
    }
}

void Channel::FireSlideSyncs(DWORD attribute, RenderContext& ctx) {
    FireSyncs(SYNC_SLIDE, attribute, ctx);
}

std::int64_t Channel::Render(float* out, std::int64_t frames, RenderContext& ctx) {
    std::int64_t done = 0;
    stalled = false;
    while (done < frames && !ended) {
        std::int64_t step = frames - done;
        // The step is cut to end at the nearest position sync still ahead, but is never shorter
        // than one frame.
        for (Sync* s = syncs; s; s = s->next)
            if (s->type == SYNC_POS && s->frame > pos)
                step = std::min(step, std::max<std::int64_t>(1, FramesUntil(s->frame)));
        const std::int64_t before = pos;
        const std::int64_t got = Produce(out + done * chans, step, ctx);
        done += got;
        const std::int64_t after = pos;
        if (after > before) {
            ++syncPass_;
            for (Sync* s = syncs; s;) {
                Sync* next = s->next;
                // Syncs whose frame lies in (before, after] fire, so one exactly at the new
                // position fires now and one at the old position does not fire again.
                if (s->linked && s->type == SYNC_POS && before < s->frame && s->frame <= after &&
                    !LinkedThisPass(s))
                    Fire(s, 0, ctx);
                s = next;
            }
        }
        if (ended) break;
        // A short Produce marks the channel stalled and ends this render.
        if (got < step) {
            stalled = true;
            break;
        }
    }
    // End syncs fire once per ending; the flag resets whenever the channel is not ended, so a
    // restarted channel can end again.
    if (ended && !endFired_) {
        endFired_ = true;
        FireSyncs(SYNC_END, 0, ctx);
    }
    if (!ended) endFired_ = false;
    // Effects run in chain order, highest priority first, over every frame produced in this call.
    if (done > 0 && effects) {
        for (Effect* e = effects; e; e = e->next)
            e->Process(out, static_cast<int>(done), chans);
    }
    Publish();
    return done;
}

// Positive pan lowers the left side: p=0.5 gives gl=g*0.5 and gr=g. Even channel indices count as
// left and odd ones as right. While sliding, each frame reads ValueAhead(i) without moving the
// slide, and AdvanceSlides then moves it by the whole block.
void Channel::ApplyGain(float* buffer, std::int64_t frames, RenderContext& ctx) {
    const bool volSliding = vol.Sliding();
    const bool panSliding = pan.Sliding() && chans >= 2;
    if (!volSliding && !panSliding) {
        const float g = CurveGain(vol.Value(), ctx.logVolume);
        const float p = chans >= 2 ? pan.Value() : 0.0f;
        const float gl = g * (p > 0 ? 1.0f - p : 1.0f);
        const float gr = g * (p < 0 ? 1.0f + p : 1.0f);
        if (gl == 1.0f && gr == 1.0f) {
            // unity: nothing to do
        } else if (chans == 1) {
            for (std::int64_t i = 0; i < frames; ++i)
                buffer[i] *= gl;
        } else {
            for (std::int64_t i = 0; i < frames; ++i) {
                float* f = buffer + i * chans;
                for (int c = 0; c < chans; c += 2)
                    f[c] *= gl;
                for (int c = 1; c < chans; c += 2)
                    f[c] *= gr;
            }
        }
    } else {
        for (std::int64_t i = 0; i < frames; ++i) {
            const float g = CurveGain(vol.ValueAhead(i), ctx.logVolume);
            const float p = chans >= 2 ? pan.ValueAhead(i) : 0.0f;
            const float gl = g * (p > 0 ? 1.0f - p : 1.0f);
            const float gr = g * (p < 0 ? 1.0f + p : 1.0f);
            float* f = buffer + i * chans;
            if (chans == 1) {
                f[0] *= gl;
            } else {
                for (int c = 0; c < chans; c += 2)
                    f[c] *= gl;
                for (int c = 1; c < chans; c += 2)
                    f[c] *= gr;
            }
        }
    }
    AdvanceSlides(frames, ctx);
}

// Gains are written out instead of applied. For a mono channel, the right gain equals the left
// one.
void Channel::AdvanceGain(float* left, float* right, std::int64_t frames, RenderContext& ctx) {
    const bool volSliding = vol.Sliding();
    const bool panSliding = pan.Sliding() && chans >= 2;
    if (!volSliding && !panSliding) {
        const float g = CurveGain(vol.Value(), ctx.logVolume);
        const float p = chans >= 2 ? pan.Value() : 0.0f;
        const float gl = g * (p > 0 ? 1.0f - p : 1.0f);
        const float gr = g * (p < 0 ? 1.0f + p : 1.0f);
        for (std::int64_t i = 0; i < frames; ++i) {
            left[i] = gl;
            right[i] = gr;
        }
    } else {
        for (std::int64_t i = 0; i < frames; ++i) {
            const float g = CurveGain(vol.ValueAhead(i), ctx.logVolume);
            const float p = chans >= 2 ? pan.ValueAhead(i) : 0.0f;
            left[i] = g * (p > 0 ? 1.0f - p : 1.0f);
            right[i] = chans >= 2 ? g * (p < 0 ? 1.0f + p : 1.0f) : left[i];
        }
    }
    AdvanceSlides(frames, ctx);
}

void Channel::AdvanceSlides(std::int64_t frames, RenderContext& ctx) {
    // A volume slide that lands with EndsChannel stops the channel before the slide syncs fire
    // with ATTRIB_VOL. Tempo is not advanced here.
    if (vol.Advance(frames)) {
        if (vol.EndsChannel()) {
            ended = true;
            state = ACTIVE_STOPPED;
        }
        FireSlideSyncs(ATTRIB_VOL, ctx);
    }
    if (pan.Sliding() && pan.Advance(frames)) FireSlideSyncs(ATTRIB_PAN, ctx);
    Publish();
}

void Channel::Publish() {
    // While the channel is heard late, values reach readers through PublishHeard and PublishLeft
    // instead.
    if (heardPublishing) return;
    PublishNow();
}

void Channel::PublishNow() {
    // Nothing is published while a queued command is pending, so readers never see values that the
    // command is about to replace.
    if (pendingCommands.load(std::memory_order_acquire) > 0) return;
    if (!heardPublishing) {
        pubPos.store(pos, std::memory_order_relaxed);
        pubVol.store(vol.Value(), std::memory_order_relaxed);
        pubPan.store(pan.Value(), std::memory_order_relaxed);
        pubTempo.store(tempo.Value(), std::memory_order_relaxed);
        DWORD sliding = 0;
        if (vol.Sliding()) sliding |= 1u << ATTRIB_VOL;
        if (pan.Sliding()) sliding |= 1u << ATTRIB_PAN;
        if (tempo.Sliding()) sliding |= 1u << ATTRIB_TEMPO;
        pubSliding.store(sliding, std::memory_order_relaxed);
    }
    // Played late, what the mix has not reached yet is published as it is heard; the state is the
    // command's, at once.
    pubEnded.store(ended, std::memory_order_relaxed);
    pubStalled.store(stalled, std::memory_order_relaxed);
    // The state is stored last, with release, after the other fields.
    pubState.store(state, std::memory_order_release);
}

void Channel::PublishHeard(std::int64_t frame, std::int64_t position, const Attribute& volume,
                           const Attribute& panning) {
    if (pendingCommands.load(std::memory_order_acquire) > 0) return;
    // The position is published only once the heard frame reaches holdPosition, and volume and pan
    // only from holdGain on. The tempo sliding bit is kept as it was.
    if (frame >= holdPosition) pubPos.store(position, std::memory_order_relaxed);
    if (frame < holdGain) return;
    pubVol.store(volume.Value(), std::memory_order_relaxed);
    pubPan.store(panning.Value(), std::memory_order_relaxed);
    DWORD sliding = pubSliding.load(std::memory_order_relaxed) & ~((1u << ATTRIB_VOL) | (1u << ATTRIB_PAN));
    if (volume.Sliding()) sliding |= 1u << ATTRIB_VOL;
    if (panning.Sliding()) sliding |= 1u << ATTRIB_PAN;
    pubSliding.store(sliding, std::memory_order_relaxed);
}

Channel::LeftMix Channel::LeavingMix(bool setState) const {
    LeftMix l;
    l.position = pos;
    l.volume = vol.Value();
    l.panning = pan.Value();
    if (vol.Sliding()) l.sliding |= 1u << ATTRIB_VOL;
    if (pan.Sliding()) l.sliding |= 1u << ATTRIB_PAN;
    l.setState = setState;
    l.state = state;
    l.hasEnded = ended;
    // The snapshot records the command epoch, so PublishLeft can tell whether a command came after
    // it.
    l.epoch = commandEpoch.load(std::memory_order_acquire);
    return l;
}

void Channel::PublishLeft(std::int64_t frame, const LeftMix& left) {
    if (pendingCommands.load(std::memory_order_acquire) > 0) return;
    if (frame >= holdPosition) pubPos.store(left.position, std::memory_order_relaxed);
    if (frame >= holdGain) {
        pubVol.store(left.volume, std::memory_order_relaxed);
        pubPan.store(left.panning, std::memory_order_relaxed);
        const DWORD others = pubSliding.load(std::memory_order_relaxed) & ~((1u << ATTRIB_VOL) | (1u << ATTRIB_PAN));
        pubSliding.store(others | left.sliding, std::memory_order_relaxed);
    }
    // The state is published only when it was asked for and no command has changed the epoch since
    // the snapshot.
    if (!left.setState || commandEpoch.load(std::memory_order_acquire) != left.epoch) return;
    pubEnded.store(left.hasEnded, std::memory_order_relaxed);
    pubState.store(left.state, std::memory_order_release);
}

void Channel::AccumulatePeak(float left, float right, std::int64_t frames) {
    levelL = std::max(levelL, left);
    levelR = std::max(levelR, right);
    levelFrames += frames;
    // Levels are published every rate/50 frames, which is 20 ms; at 48000 Hz that is 960 frames.
    if (levelFrames >= rate / 50) {
        PublishLevel(levelL, levelR);
        levelL = levelR = 0;
        levelFrames = 0;
    }
}

void Channel::AccumulateLevel(const float* buffer, std::int64_t frames, int channels) {
    for (std::int64_t i = 0; i < frames; ++i) {
        const float* f = buffer + i * channels;
        for (int c = 0; c < channels; ++c) {
            const float a = std::fabs(f[c]);
            // A mono sample counts toward both sides.
            if (channels == 1) {
                levelL = std::max(levelL, a);
                levelR = std::max(levelR, a);
            } else if (c % 2 == 0) {
                levelL = std::max(levelL, a);
            } else {
                levelR = std::max(levelR, a);
            }
        }
    }
    levelFrames += frames;
    if (levelFrames >= rate / 50) {
        PublishLevel(levelL, levelR);
        levelL = levelR = 0;
        levelFrames = 0;
    }
}

void Channel::PublishLevel(float left, float right) {
    auto toWord = [](float v) -> DWORD {
        // Levels are clamped to 0..1 and scaled to 0..32768, with left in the low word and right
        // in the high word.
        const float s = std::min(v, 1.0f) * 32768.0f;
        return static_cast<DWORD>(std::lround(std::max(0.0f, s)));
    };
    pubLevel.store(toWord(left) | (toWord(right) << 16), std::memory_order_relaxed);
}

}  // namespace audio
