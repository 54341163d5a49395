// Channel calls: transport, positions, attributes and slides, flags, levels and data.
#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/engine/ApiInternal.h"
#include "audio/engine/Audio.h"
#include "audio/engine/LateMixer.h"
#include "audio/engine/SourceStream.h"

namespace audio {

using namespace detail;

namespace {

// All bits set: the value QWORD queries return on failure.
constexpr QWORD kBad = static_cast<QWORD>(-1);

// Records the error code and returns kBad, the QWORD counterpart of Fail.
QWORD FailQ(int code) {
    SetError(code);
    return kBad;
}

bool IsDecode(const Channel* ch) {
    return (ch->flags & STREAM_DECODE) != 0;
}

// Checks run in order: decoding channels cannot be played, then the device must be initialized,
// then started. The channel is marked live before the command is sent.
BOOL Play(Call& call, Channel* ch, bool restart) {
    if (IsDecode(ch)) return Fail(ERROR_DECODE);
    if (!ch->device->Initialized()) return Fail(ERROR_INIT);
    if (!ch->device->Started()) return Fail(ERROR_START);
    MarkLive(ch);
    Command c;
    c.type = Command::Play;
    c.channel = ch;
    // The restart flag travels in the command's value as 1 or 0.
    c.value = restart ? 1 : 0;
    // A device that mixes late keeps what it queued of every played channel; the room for that is made
    // here, never on the mixing thread (a channel played from inside a mix goes without).
    if (LateMixer* late = ch->device->Late(); late && !MixingDevice())
        c.extra = late->MakeTrack(ch, ch->effectCount > 0);
    // The callback stores the published state that other threads read, such as ChannelIsActive's
    // pubState.
    if (!call.Send(ch, c, [ch] {
            ch->pubState.store(ACTIVE_PLAYING);
            ch->pubEnded.store(false);
        }))
        return 0;
    return Ok();
}

// Reads from a decoding channel that no mixer pulls, on the calling thread.
std::int64_t DirectRead(Call& call, Channel* ch, float* out, std::int64_t frames) {
    // Renders in chunks of at most kMaxBlock into the interleaved buffer, offset by done * chans
    // samples, and stops at the channel's end or at the first short chunk; the result is the
    // frames actually read.
    RenderContext ctx;
    ctx.sink = &call.engine.MainSink();
    ctx.blocking = true;
    ctx.logVolume = call.engine.curveLog != 0;
    std::int64_t done = 0;
    while (done < frames && !ch->ended) {
        const std::int64_t n = std::min<std::int64_t>(kMaxBlock, frames - done);
        const std::int64_t got = ch->Render(out + done * ch->chans, n, ctx);
        done += got;
        if (got < n) break;
    }
    return done;
}

}  // namespace

BOOL ChannelPlay(DWORD handle, BOOL restart) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    return Play(call, ch, restart != 0);
}

// The same as ChannelPlay without restart.
BOOL ChannelStart(DWORD handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    return Play(call, ch, false);
}

BOOL ChannelPause(DWORD handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (IsDecode(ch)) return Fail(ERROR_DECODE);
    // Only a playing channel can be paused: one already paused fails with ERROR_ALREADY, any other
    // state with ERROR_NOTAVAIL.
    const DWORD st = ch->pubState.load();
    if (st == ACTIVE_PAUSED) return Fail(ERROR_ALREADY);
    if (st != ACTIVE_PLAYING) return Fail(ERROR_NOTAVAIL);
    Command c;
    c.type = Command::Pause;
    c.channel = ch;
    if (!call.Send(ch, c, [ch] { ch->pubState.store(ACTIVE_PAUSED); })) return 0;
    return Ok();
}

BOOL ChannelStop(DWORD handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    Command c;
    c.type = Command::Stop;
    c.channel = ch;
    // A decoding channel is marked ended, which ChannelIsActive then reports as stopped; any other
    // channel is set to ACTIVE_STOPPED.
    if (!call.Send(ch, c, [ch] {
            if (IsDecode(ch))
                ch->pubEnded.store(true);
            else
                ch->pubState.store(ACTIVE_STOPPED);
        }))
        return 0;
    return Ok();
}

BOOL ChannelUpdate(DWORD handle, DWORD) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    // On a mixing thread this call does nothing and succeeds.
    if (MixingDevice()) return Ok();
    // Decoding is asked to hurry; nobody waits for it. A mix that reaches audio not decoded yet holds
    // the channel where it is for that period and goes on from there.
    if (BottomSource(ch)) call.engine.Pool().Kick();
    return Ok();
}

DWORD ChannelIsActive(DWORD handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    // An unknown handle reads as stopped.
    if (!ch) return ACTIVE_STOPPED;
    SetError(ERROR_OK);
    // For decoding channels: ended means stopped, stalled means stalled, anything else reports as
    // playing.
    if (IsDecode(ch)) {
        if (ch->pubEnded.load()) return ACTIVE_STOPPED;
        return ch->pubStalled.load() ? ACTIVE_STALLED : ACTIVE_PLAYING;
    }
    return ch->pubState.load();
}

BOOL ChannelGetInfo(DWORD handle, ChannelInfo* info) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (!info) return Fail(ERROR_ILLPARAM);
    info->freq = static_cast<DWORD>(ch->rate);
    info->chans = static_cast<DWORD>(ch->chans);
    info->flags = ch->flags;
    info->ctype = ch->ctype;
    info->origres = static_cast<DWORD>(ch->sourceBits);
    info->plugin = 0;
    // Hands out a pointer into the channel's own string, or null when it has no file name.
    info->filename = ch->filename.empty() ? nullptr : ch->filename.c_str();
    return Ok();
}

DWORD ChannelGetDevice(DWORD handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return static_cast<DWORD>(-1);
    SetError(ERROR_OK);
    return static_cast<DWORD>(ch->device->Number());
}

QWORD ChannelGetLength(DWORD handle, DWORD mode) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return kBad;
    // Only byte lengths are given: length in frames times BytesPerFrame; a negative length means
    // unknown and fails.
    if (mode != POS_BYTE) return FailQ(ERROR_NOTAVAIL);
    const std::int64_t len = ch->LengthFrames();
    if (len < 0) return FailQ(ERROR_NOTAVAIL);
    SetError(ERROR_OK);
    return static_cast<QWORD>(len) * ch->BytesPerFrame();
}

QWORD ChannelGetPosition(DWORD handle, DWORD mode) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return kBad;
    if (mode != POS_BYTE) return FailQ(ERROR_NOTAVAIL);
    SetError(ERROR_OK);
    // On the channel's own mixing thread the live position is read, elsewhere the published copy;
    // a negative position reads as 0.
    const std::int64_t pos = MixingDevice() == ch->device ? ch->pos : ch->pubPos.load();
    return static_cast<QWORD>(std::max<std::int64_t>(0, pos)) * ch->BytesPerFrame();
}

BOOL ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (mode != POS_BYTE) return Fail(ERROR_NOTAVAIL);
    // A byte offset inside a frame rounds down to that frame's start.
    const std::int64_t frame = static_cast<std::int64_t>(pos / static_cast<QWORD>(ch->BytesPerFrame()));
    if (pos > static_cast<QWORD>(INT64_MAX)) return Fail(ERROR_POSITION);
    SourceStream* bottom = BottomSource(ch);
    // Mixer channels skip the length and seek checks; a channel whose cache cannot seek may only
    // be set to its current published position.
    if (ch->ctype != CTYPE_MIXER) {
        const std::int64_t len = ch->LengthFrames();
        if (len >= 0 && frame > len) return Fail(ERROR_POSITION);
        if (bottom && !bottom->Cache()->Seekable() && frame != ch->pubPos.load()) return Fail(ERROR_POSITION);
    }
    // The target is pinned before the command is sent.
    if (bottom) bottom->Cache()->Pin(frame);
    Command c;
    c.type = Command::SetPosition;
    c.channel = ch;
    c.value = frame;
    if (!call.Send(ch, c, [ch, frame] {
            ch->pubPos.store(frame);
            ch->pubEnded.store(false);
        }))
        return 0;
    // The new position is pinned and decoded first; the caller never waits for it (see ChannelUpdate).
    if (bottom && !MixingDevice()) call.engine.Pool().Kick();
    return Ok();
}

double ChannelBytes2Seconds(DWORD handle, QWORD pos) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return -1.0;
    SetError(ERROR_OK);
    // Bytes past a whole frame are dropped; example: 96000 whole frames at 48000 Hz give 2.0
    // seconds.
    return static_cast<double>(pos / static_cast<QWORD>(ch->BytesPerFrame())) / ch->rate;
}

QWORD ChannelSeconds2Bytes(DWORD handle, double pos) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return kBad;
    if (!std::isfinite(pos) || pos < 0) return FailQ(ERROR_ILLPARAM);
    SetError(ERROR_OK);
    // The 1e-6 keeps a product that floating-point error leaves just below a whole frame count
    // from losing that frame.
    const auto frames = static_cast<QWORD>(std::floor(pos * ch->rate + 1e-6));
    return frames * ch->BytesPerFrame();
}

namespace {

// Ranges: a set volume must be at least 0, a slid one at least -1; pan -1..1; tempo -95..5000 and
// only on tempo channels; non-finite values always fail.
bool ValidValue(DWORD attribute, float value, bool slide, const Channel* ch) {
    if (!std::isfinite(value)) return false;
    switch (attribute) {
        case ATTRIB_VOL:
            return slide ? value >= -1.0f : value >= 0.0f;
        case ATTRIB_PAN:
            return value >= -1.0f && value <= 1.0f;
        case ATTRIB_TEMPO:
            return ch->ctype == CTYPE_TEMPO && value >= -95.0f && value <= 5000.0f;
        default:
            return false;
    }
}

}  // namespace

BOOL ChannelGetAttribute(DWORD handle, DWORD attribute, float* value) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (!value) return Fail(ERROR_ILLPARAM);
    // The same inside/outside choice as ChannelGetPosition: live values on the channel's mixing
    // thread, published copies elsewhere.
    const bool inside = MixingDevice() == ch->device;
    switch (attribute) {
        case ATTRIB_VOL:
            *value = inside ? ch->vol.Value() : ch->pubVol.load();
            break;
        case ATTRIB_PAN:
            *value = inside ? ch->pan.Value() : ch->pubPan.load();
            break;
        case ATTRIB_TEMPO:
            if (ch->ctype != CTYPE_TEMPO) return Fail(ERROR_ILLTYPE);
            *value = inside ? ch->tempo.Value() : ch->pubTempo.load();
            break;
        default:
            return Fail(ERROR_ILLTYPE);
    }
    return Ok();
}

BOOL ChannelSetAttribute(DWORD handle, DWORD attribute, float value) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (attribute != ATTRIB_VOL && attribute != ATTRIB_PAN && attribute != ATTRIB_TEMPO)
        return Fail(ERROR_ILLTYPE);
    if (attribute == ATTRIB_TEMPO && ch->ctype != CTYPE_TEMPO) return Fail(ERROR_ILLTYPE);
    if (!ValidValue(attribute, value, false, ch)) return Fail(ERROR_ILLPARAM);
    Command c;
    c.type = Command::SetAttribute;
    c.channel = ch;
    c.attribute = attribute;
    c.target = value;
    if (!call.Send(ch, c, [ch, attribute, value] {
            (attribute == ATTRIB_VOL   ? ch->pubVol
             : attribute == ATTRIB_PAN ? ch->pubPan
                                       : ch->pubTempo)
                .store(value);
            // Clearing the attribute's sliding bit means ChannelIsSliding stops reporting a slide
            // on this attribute once the value is set.
            ch->pubSliding.fetch_and(~(1u << attribute));
        }))
        return 0;
    return Ok();
}

BOOL ChannelSlideAttribute(DWORD handle, DWORD attribute, float value, DWORD timeMs) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    // SLIDE_LOG is stripped before the attribute checks and honoured only for volume.
    const bool logarithmic = (attribute & SLIDE_LOG) != 0;
    const DWORD attr = attribute & ~SLIDE_LOG;
    if (attr != ATTRIB_VOL && attr != ATTRIB_PAN && attr != ATTRIB_TEMPO) return Fail(ERROR_ILLTYPE);
    if (attr == ATTRIB_TEMPO && ch->ctype != CTYPE_TEMPO) return Fail(ERROR_ILLTYPE);
    if (!ValidValue(attr, value, true, ch)) return Fail(ERROR_ILLPARAM);
    Command c;
    c.type = Command::Slide;
    c.channel = ch;
    c.attribute = attr;
    c.target = value;
    c.logarithmic = logarithmic && attr == ATTRIB_VOL;
    // The time becomes frames at the channel's rate: 500 ms at 48000 Hz is 24000 frames.
    c.value = static_cast<std::int64_t>(std::llround(static_cast<double>(timeMs) * ch->rate / 1000.0));
    if (!call.Send(ch, c, [ch, attr] { ch->pubSliding.fetch_or(1u << attr); })) return 0;
    return Ok();
}

BOOL ChannelIsSliding(DWORD handle, DWORD attribute) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    SetError(ERROR_OK);
    const DWORD bits = ch->pubSliding.load();
    // Attribute 0 asks whether any attribute slides; a SLIDE_LOG bit in the attribute is ignored.
    if (attribute == 0) return bits != 0;
    return (bits & (1u << (attribute & ~SLIDE_LOG))) != 0;
}

DWORD ChannelFlags(DWORD handle, DWORD flags, DWORD mask) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return static_cast<DWORD>(-1);
    // Only the loop and autofree bits change; other bits of mask are ignored, and the new flags
    // are returned.
    const DWORD changeable = SAMPLE_LOOP | STREAM_AUTOFREE;
    mask &= changeable;
    const DWORD now = (ch->flags.load() & ~mask) | (flags & mask);
    ch->flags.store(now);
    SetError(ERROR_OK);
    return now;
}

DWORD ChannelGetLevel(DWORD handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return static_cast<DWORD>(-1);
    // A decoding channel that no mixer pulls is measured by reading ahead through DirectRead, so
    // those frames are taken from the channel just as a ChannelGetData read would take them.
    if (IsDecode(ch) && !ch->live.load() && !MixingDevice()) {
        // A decoding channel of its own: measure the next 20 ms.
        const std::int64_t frames = std::max(1, ch->rate / 50);
        std::vector<float> buf(static_cast<std::size_t>(frames) * ch->chans);
        const std::int64_t got = DirectRead(call, ch, buf.data(), frames);
        if (got <= 0) {
            SetError(ERROR_NOTAVAIL);
            return static_cast<DWORD>(-1);
        }
        float l = 0, r = 0;
        for (std::int64_t i = 0; i < got; ++i) {
            for (int c = 0; c < ch->chans; ++c) {
                const float a = std::fabs(buf[i * ch->chans + c]);
                // Peaks of absolute values: even channels count as left, odd ones as right, and a
                // mono channel feeds both.
                if (ch->chans == 1 || c % 2 == 0) l = std::max(l, a);
                if (ch->chans == 1 || c % 2 == 1) r = std::max(r, a);
            }
        }
        ch->PublishLevel(l, r);
        SetError(ERROR_OK);
        return ch->pubLevel.load();
    }
    SetError(ERROR_OK);
    // A non-decoding channel that is not playing always reads level 0.
    if (!IsDecode(ch) && ch->pubState.load() != ACTIVE_PLAYING) return 0;
    return ch->pubLevel.load();
}

DWORD ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return static_cast<DWORD>(-1);
    // The comma operator lets Fail record the error while -1 is returned.
    if (!IsDecode(ch)) return Fail(ERROR_NOTAVAIL), static_cast<DWORD>(-1);
    // Only a decoding channel that is not live, has no owner and is read outside a mix can be read
    // directly.
    if (ch->live.load() || ch->owner || MixingDevice()) return Fail(ERROR_NOTAVAIL), static_cast<DWORD>(-1);
    if (!buffer) return Fail(ERROR_ILLPARAM), static_cast<DWORD>(-1);
    // The byte length is cut to whole frames: 4000 bytes of stereo floats are 500 frames; the
    // bytes actually read are returned.
    const std::int64_t frames = length / (ch->chans * sizeof(float));
    if (ch->ended) return Fail(ERROR_NOTAVAIL), static_cast<DWORD>(-1);
    const std::int64_t got = DirectRead(call, ch, static_cast<float*>(buffer), frames);
    SetError(ERROR_OK);
    return static_cast<DWORD>(got * ch->chans * sizeof(float));
}

}  // namespace audio
