// Syncs, DSP procedures and effects.
#include <cstring>

#include "audio/engine/ApiInternal.h"
#include "audio/engine/Audio.h"
#include "audio/engine/DspEffect.h"
#include "audio/engine/LateMixer.h"
#include "audio/engine/ParamEq.h"
#include "audio/engine/Reverb.h"

namespace audio {

using namespace detail;

namespace {

// Names a new object and hands it to its channel's mix; on failure nothing of it is left.
DWORD Attach(Call& call, Channel* ch, Object* object, Command::Type type, Object* extra = nullptr) {
    // Registering first gives the object the handle that both the command and the return value
    // carry; if the table refuses, the object and any extra are deleted and ERROR_MEM is set.
    if (!call.engine.Handles().Add(object)) {
        delete object;
        delete extra;
        return Fail(ERROR_MEM);
    }
    Command c;
    c.type = type;
    c.channel = ch;
    c.object = object;
    c.extra = extra;
    // If the command cannot be sent, the registration is undone and both objects are deleted, so
    // nothing of the attempt survives. The function returns 0 without setting an error code of its
    // own.
    if (!call.Send(ch, c)) {
        call.engine.Handles().Remove(object->handle);
        delete object;
        delete extra;
        return 0;
    }
    SetError(ERROR_OK);
    return object->handle;
}

}  // namespace

HSYNC ChannelSetSync(DWORD handle, DWORD type, QWORD param, SyncProc* proc, void* user) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    // The MIXTIME and ONETIME modifier bits are stripped to get the base type, and only POS, END,
    // SLIDE and FREE are accepted. For example, SYNC_POS|SYNC_ONETIME gives base SYNC_POS with
    // onetime set.
    const DWORD base = type & ~(SYNC_MIXTIME | SYNC_ONETIME);
    if (base != SYNC_POS && base != SYNC_END && base != SYNC_SLIDE && base != SYNC_FREE)
        return Fail(ERROR_ILLTYPE);
    if (!proc) return Fail(ERROR_ILLPARAM);
    const auto fill = [&](Sync* s) {
        s->type = base;
        s->mixtime = (type & SYNC_MIXTIME) != 0;
        s->onetime = (type & SYNC_ONETIME) != 0;
        // For SYNC_POS, param is a byte position turned into a frame. For example, stereo float is
        // 8 bytes per frame, so param 88200 gives frame 11025. Every other type gets frame 0.
        s->frame =
            base == SYNC_POS ? static_cast<std::int64_t>(param / static_cast<QWORD>(ch->BytesPerFrame())) : 0;
        s->proc = proc;
        s->user = user;
        s->channel = ch;
        s->channelHandle = handle;
    };
    // Nothing is allocated or named here. The call fails with ERROR_NOTAVAIL for a channel of
    // another device and with ERROR_MEM when no spare is left. Send's result is not checked, and
    // the spare's existing handle is returned.
    if (Device* mixing = MixingDevice()) {
        // Inside a mix (a two-stage fade sets its second stage from the first one's slide sync): take a
        // spare sync made ready on the caller side.
        if (mixing != ch->device) return Fail(ERROR_NOTAVAIL);
        Sync* spare = nullptr;
        if (!mixing->PopSpareSync(spare)) return Fail(ERROR_MEM);
        fill(spare);
        Command c;
        c.type = Command::AddSync;
        c.channel = ch;
        c.object = spare;
        call.Send(ch, c);
        SetError(ERROR_OK);
        return spare->handle;
    }
    // Outside a mix, the sync is made here and goes through Attach, which names it and queues
    // AddSync.
    auto* s = new Sync();
    fill(s);
    return Attach(call, ch, s, Command::AddSync);
}

HSYNC Mixer_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SyncProc* proc, void* user) {
    // Sources are rendered by their mixer as it mixes, so a channel's syncs already fire in mix order.
    return ChannelSetSync(handle, type, param, proc, user);
}

BOOL ChannelRemoveSync(DWORD handle, HSYNC sync) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    auto* s = call.engine.Handles().FindAs<Sync>(sync, Kind::Sync);
    // A sync handle that belongs to another channel is refused, just like an unknown one.
    if (!s || s->channel != ch) return Fail(ERROR_HANDLE);
    // Inside a mix the handle is dropped later, with the object, on the caller side.
    if (!MixingDevice()) call.engine.Handles().Remove(sync);
    Command c;
    c.type = Command::RemoveSync;
    c.channel = ch;
    // The command carries the object itself, so the render side can unlink it even after its
    // handle is gone.
    c.object = s;
    call.Send(ch, c);
    return Ok();
}

namespace {

DWORD AddEffect(Call& call, Channel* ch, Effect* e) {
    e->channel = ch;
    // The effect is prepared with the channel's channel count and rate before it is queued, so the
    // render side receives it ready to run.
    e->Prepare(ch->chans, ch->rate);
    // A played mixer that gets effects of its own is mixed whole from then on: on a late-mixing device
    // that needs a lane of its own.
    Lane* whole = nullptr;
    // A whole lane is made only for the first effect on a live mixer of a late-mixing device. With
    // effectCount already 1, a second effect gets none.
    if (LateMixer* late = ch->device ? ch->device->Late() : nullptr;
        late && ch->ctype == CTYPE_MIXER && ch->live.load() && ch->effectCount == 0)
        whole = late->MakeWholeLane(ch);
    const DWORD h = Attach(call, ch, e, Command::AddEffect, whole);
    // The count rises only on success; on failure Attach has already deleted both the effect and
    // the lane.
    if (h) ++ch->effectCount;
    return h;
}

BOOL RemoveEffect(Call& call, Channel* ch, DWORD handle, Kind kind) {
    // The kind check keeps a DSP handle from being removed through ChannelRemoveFX, and an FX
    // handle from being removed through ChannelRemoveDSP.
    auto* e = call.engine.Handles().FindAs<Effect>(handle, kind);
    if (!e || e->channel != ch) return Fail(ERROR_HANDLE);
    call.engine.Handles().Remove(handle);
    // The count never goes below zero, even if it is already 0.
    if (ch->effectCount > 0) --ch->effectCount;
    Command c;
    c.type = Command::RemoveEffect;
    c.channel = ch;
    c.object = e;
    call.Send(ch, c);
    return Ok();
}

}  // namespace

HDSP ChannelSetDSP(DWORD handle, DspProc* proc, void* user, int priority) {
    Call call;
    // DSP procedures are neither added nor removed from inside a mix; the call returns 0 there.
    if (!Call::OutsideMix()) return 0;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (!proc) return Fail(ERROR_ILLPARAM);
    auto* d = new DspEffect(proc, user, priority);
    d->channelHandle = handle;
    return AddEffect(call, ch, d);
}

BOOL ChannelRemoveDSP(DWORD handle, HDSP dsp) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    return RemoveEffect(call, ch, dsp, Kind::Dsp);
}

HFX ChannelSetFX(DWORD handle, DWORD type, int priority) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    Effect* e = nullptr;
    // Only the two built-in effect types are accepted. Any other type fails before anything is
    // allocated.
    if (type == FX_PARAMEQ)
        e = new ParamEq(priority);
    else if (type == FX_REVERB)
        e = new Reverb(priority);
    else
        return Fail(ERROR_ILLTYPE);
    return AddEffect(call, ch, e);
}

BOOL ChannelRemoveFX(DWORD handle, HFX fx) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    return RemoveEffect(call, ch, fx, Kind::Fx);
}

BOOL FXGetParameters(HFX fx, void* params) {
    Call call;
    auto* e = call.engine.Handles().FindAs<Effect>(fx, Kind::Fx);
    if (!e) return Fail(ERROR_HANDLE);
    if (!params) return Fail(ERROR_ILLPARAM);
    // The layout of params is chosen by the effect's type, and any type other than FX_PARAMEQ is
    // read as reverb. Values come from e->params, which FXSetParameters updates at once, so a set
    // followed by a get returns the new values before the mix applies them.
    if (e->type == FX_PARAMEQ) {
        auto* p = static_cast<ParamEqParams*>(params);
        p->fCenter = e->params[0];
        p->fBandwidth = e->params[1];
        p->fGain = e->params[2];
    } else {
        auto* p = static_cast<ReverbParams*>(params);
        p->fInGain = e->params[0];
        p->fReverbMix = e->params[1];
        p->fReverbTime = e->params[2];
        p->fHighFreqRTRatio = e->params[3];
    }
    return Ok();
}

BOOL FXSetParameters(HFX fx, const void* params) {
    Call call;
    auto* e = call.engine.Handles().FindAs<Effect>(fx, Kind::Fx);
    if (!e) return Fail(ERROR_HANDLE);
    if (!params) return Fail(ERROR_ILLPARAM);
    // Values are validated before anything is stored, so invalid input leaves the effect
    // unchanged. The fourth slot of the block is 0 for ParamEq.
    Effect::ParamBlock block{};
    if (e->type == FX_PARAMEQ) {
        const auto* p = static_cast<const ParamEqParams*>(params);
        block = {p->fCenter, p->fBandwidth, p->fGain, 0.0f};
        if (!ParamEq::Valid(block)) return Fail(ERROR_ILLPARAM);
    } else {
        const auto* p = static_cast<const ReverbParams*>(params);
        block = {p->fInGain, p->fReverbMix, p->fReverbTime, p->fHighFreqRTRatio};
        if (!Reverb::Valid(block)) return Fail(ERROR_ILLPARAM);
    }
    e->params = block;
    Command c;
    c.type = Command::SetEffectParams;
    c.channel = e->channel;
    c.object = e;
    c.params = block;
    if (!call.Send(e->channel, c)) return 0;
    return Ok();
}

}  // namespace audio
