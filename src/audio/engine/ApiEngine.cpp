// Engine-level calls: devices, configuration, events, offline rendering.
#include <cmath>
#include <vector>

#include "audio/engine/ApiInternal.h"
#include "audio/engine/Audio.h"
#include "audio/engine/OfflineServerBackend.h"
#include "audio/engine/SourceStream.h"

namespace audio {

namespace detail {

// Each thread keeps its own last error, so ErrorGetCode reports only what the most recent call on
// the same thread set.
thread_local int tlsError = ERROR_OK;
namespace {
// The calling thread's chosen device number; -1 until Init or SetDevice runs on this thread.
thread_local int tlsDevice = -1;
}  // namespace

void SetError(int code) {
    tlsError = code;
}

// The thread's own choice wins while it is in range; otherwise the engine's last initialised
// device is used. For example, tlsDevice 3 with DeviceCount 2 falls back to LastInitialized, which
// can be -1 after Free.
int CurrentDeviceNumber(Engine& e) {
    if (tlsDevice >= 0 && tlsDevice < e.DeviceCount()) return tlsDevice;
    return e.LastInitialized();
}

void SetCurrentDeviceNumber(int n) {
    tlsDevice = n;
}

// Follows both the single Source() link and every owned source, so a mixer with tempo chains under
// it is marked down to each bottom stream.
void MarkLive(Channel* ch) {
    ch->live.store(true);
    if (Channel* s = ch->Source()) MarkLive(s);
    for (Channel* c : ch->ownedSources)
        MarkLive(c);
}

// Only tempo streams are stepped through; the first other non-mixer type is taken to be the
// SourceStream. A mixer anywhere on the way, or running off the end of the chain, gives nullptr.
SourceStream* BottomSource(Channel* ch) {
    while (ch) {
        if (ch->ctype == CTYPE_MIXER) return nullptr;
        if (ch->ctype != CTYPE_TEMPO) return static_cast<SourceStream*>(ch);
        ch = ch->Source();
    }
    return nullptr;
}

// A zero handle means the table did not take the channel; the caller still owns it and must delete
// it.
DWORD Register(Engine& e, Channel* ch) {
    const DWORD h = e.Handles().Add(ch);
    if (!h) SetError(ERROR_MEM);
    return h;
}

}  // namespace detail

using namespace detail;

// GetVersion and FX_GetVersion report the same packed number.
DWORD GetVersion() {
    return 0x02040001;
}
DWORD FX_GetVersion() {
    return 0x02040001;
}

int ErrorGetCode() {
    return detail::tlsError;
}

BOOL Init(int device, DWORD freq, DWORD flags, void*, void*) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    // A negative device picks 1 when more than one device exists, else 0; number 1 is also the one
    // GetDeviceInfo marks DEVICE_DEFAULT.
    if (device < 0) device = e.DeviceCount() > 1 ? 1 : 0;
    Device* d = e.GetDevice(device);
    if (!d) return Fail(ERROR_DEVICE);
    if (d->Initialized()) return Fail(ERROR_ALREADY);
    // A rate of 0 or one above 384000 falls back to 44100.
    if (freq == 0 || freq > 384000) freq = 44100;
    const int r = d->Init(static_cast<int>(freq));
    // ERROR_START is not a failure here: the device counts as initialised, becomes current and the
    // call returns success.
    if (r != ERROR_OK && r != ERROR_START) return Fail(r == ERROR_DEVICE ? ERROR_DEVICE : r);
    // The device becomes this thread's choice and the fallback for threads that have not chosen
    // one.
    SetCurrentDeviceNumber(device);
    e.SetLastInitialized(device);
    d->RefillSpareSyncs(e.Handles());
    return Ok();
}

BOOL Free() {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    Device* d = e.GetDevice(CurrentDeviceNumber(e));
    if (!d || !d->Initialized()) return Fail(ERROR_INIT);
    d->Free();
    // Everything made on the device goes with it.
    for (bool again = true; again;) {
        again = false;
        for (DWORD h : e.Handles().All()) {
            auto* ch = e.Handles().FindAs<Channel>(h, Kind::Stream);
            // A tree whose release is already queued (a playing auto-free stream that the stop let
            // go of) is freed by that event; freeing it here too would free it twice.
            if (ch && ch->device == d && !ch->owner && !ch->releaseQueued) {
                e.FreeTree(ch);
                again = true;
            }
        }
    }
    // Only the engine-wide fallback is cleared. This thread's tlsDevice still names the freed
    // device while it is in range, so later calls here fail with ERROR_INIT until Init or
    // SetDevice.
    if (e.LastInitialized() == d->Number()) e.SetLastInitialized(-1);
    return Ok();
}

BOOL Start() {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Device* d = call.engine.GetDevice(CurrentDeviceNumber(call.engine));
    if (!d || !d->Initialized()) return Fail(ERROR_INIT);
    // ERROR_START is reported whenever the device's Start returns false.
    return d->Start() ? Ok() : Fail(ERROR_START);
}

BOOL Stop() {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Device* d = call.engine.GetDevice(CurrentDeviceNumber(call.engine));
    if (!d || !d->Initialized()) return Fail(ERROR_INIT);
    d->Stop();
    return Ok();
}

BOOL SetDevice(DWORD device) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Device* d = call.engine.GetDevice(static_cast<int>(device));
    if (!d) return Fail(ERROR_DEVICE);
    if (!d->Initialized()) return Fail(ERROR_INIT);
    // Only the calling thread's choice changes; other threads keep theirs.
    SetCurrentDeviceNumber(static_cast<int>(device));
    return Ok();
}

DWORD GetDevice() {
    Call call;
    const int n = CurrentDeviceNumber(call.engine);
    Device* d = call.engine.GetDevice(n);
    if (!d || !d->Initialized()) {
        SetError(ERROR_INIT);
        return static_cast<DWORD>(-1);
    }
    SetError(ERROR_OK);
    return static_cast<DWORD>(n);
}

BOOL GetDeviceInfo(DWORD device, DeviceInfo* info) {
    Call call;
    Device* d = call.engine.GetDevice(static_cast<int>(device));
    if (!d) return Fail(ERROR_DEVICE);
    if (!info) return Fail(ERROR_ILLPARAM);
    // The returned pointers point into the device's own strings; they stay valid only while those
    // strings are unchanged.
    info->name = d->Name().c_str();
    info->driver = d->Driver().c_str();
    info->flags = DEVICE_ENABLED | (d->Initialized() ? DEVICE_INIT : 0) | (device == 1 ? DEVICE_DEFAULT : 0);
    return Ok();
}

BOOL GetInfo(Info* info) {
    Call call;
    Device* d = call.engine.GetDevice(CurrentDeviceNumber(call.engine));
    if (!d || !d->Initialized()) return Fail(ERROR_INIT);
    if (!info) return Fail(ERROR_ILLPARAM);
    const Backend* b = d->GetBackend();
    info->flags = 0;
    info->speakers = static_cast<DWORD>(d->Speakers());
    info->freq = static_cast<DWORD>(d->Rate());
    info->latency = static_cast<DWORD>(b->LatencyMs());
    info->queue = static_cast<DWORD>(b->QueueMs());
    // minbuf is one period in milliseconds plus the latency. For example, 1024 frames at 48000 Hz
    // is 21.33 ms, which rounds to 21; with a latency of 10 that gives 31.
    info->minbuf = static_cast<DWORD>(std::lround(1000.0 * b->PeriodFrames() / d->Rate())) + info->latency;
    return Ok();
}

BOOL SetConfig(DWORD option, DWORD value) {
    Call call;
    Engine& e = call.engine;
    switch (option) {
        case CONFIG_BUFFER:
            // 0 is accepted alongside the range 10 to 5000.
            if (value != 0 && (value < 10 || value > 5000)) return Fail(ERROR_ILLPARAM);
            e.bufferMs = value;
            return Ok();
        case CONFIG_UPDATEPERIOD:
            if (value < 1 || value > 100) return Fail(ERROR_ILLPARAM);
            e.updatePeriodMs = value;
            return Ok();
        case CONFIG_CURVE_VOL:
            e.curveLog = value ? 1 : 0;
            return Ok();
        case CONFIG_FLOATDSP:
            // DSP procedures always get float samples here; the setting is kept for GetConfig.
            e.floatDsp = value ? 1 : 0;
            return Ok();
        case CONFIG_UPDATETHREADS:
            if (value > 16) return Fail(ERROR_ILLPARAM);
            e.updateThreads = value;
            e.Pool().Resize(static_cast<int>(value));  // decoding needs one thread even at 0
            return Ok();
        case CONFIG_MIXER_BUFFER:
            if (value < 1 || value > 5) return Fail(ERROR_ILLPARAM);
            e.mixerBuffer = value;
            return Ok();
        case CONFIG_NET_TIMEOUT:
            if (value < 100 || value > 120000) return Fail(ERROR_ILLPARAM);
            e.netTimeoutMs = value;
            return Ok();
        default:
            return Fail(ERROR_ILLPARAM);
    }
}

DWORD GetConfig(DWORD option) {
    Call call;
    Engine& e = call.engine;
    // ERROR_OK is set first so every known option leaves it; only an unknown option replaces it
    // and returns 0xFFFFFFFF.
    SetError(ERROR_OK);
    switch (option) {
        case CONFIG_BUFFER:
            return e.bufferMs;
        case CONFIG_UPDATEPERIOD:
            return e.updatePeriodMs;
        case CONFIG_CURVE_VOL:
            return e.curveLog;
        case CONFIG_FLOATDSP:
            return e.floatDsp;
        case CONFIG_UPDATETHREADS:
            return e.updateThreads;
        case CONFIG_MIXER_BUFFER:
            return e.mixerBuffer;
        case CONFIG_NET_TIMEOUT:
            return e.netTimeoutMs;
        default:
            SetError(ERROR_ILLPARAM);
            return static_cast<DWORD>(-1);
    }
}

BOOL SetVolume(float volume) {
    Call call;
    // isfinite rejects NaN, which would pass both range comparisons.
    if (!std::isfinite(volume) || volume < 0.0f || volume > 1.0f) return Fail(ERROR_ILLPARAM);
    call.engine.masterVolume = volume;
    return Ok();
}

float GetVolume() {
    Call call;
    SetError(ERROR_OK);
    return call.engine.masterVolume;
}

int ProcessEvents() {
    // Inside a device's mix nothing is processed and 0 is returned, so queued events wait for a
    // call made outside a mix.
    if (MixingDevice()) return 0;
    return CurrentEngine().ProcessEvents();
}

void SetEventNotifier(std::function<void()> notifier) {
    CurrentEngine().SetNotifier(std::move(notifier));
}

BOOL OfflineAdvance(DWORD device, DWORD frames, float* out) {
    Call call;
    Device* d = call.engine.GetDevice(static_cast<int>(device));
    if (!d) return Fail(ERROR_DEVICE);
    if (!d->Initialized()) return Fail(ERROR_INIT);
    // Offline advancing is only for backends without their own thread, and never from inside a
    // mix.
    if (d->GetBackend()->Threaded() || MixingDevice()) return Fail(ERROR_NOTAVAIL);
    if (auto* server = dynamic_cast<OfflineServerBackend*>(d->GetBackend())) {
        // A server that keeps a queue: it plays on, and the device's mix is served as it goes.
        server->Play(frames, out);
        return Ok();
    }
    std::vector<float> scratch;
    // Without an output buffer the mix goes into scratch space and is dropped, in chunks of up to
    // 4096 frames; for example, 10000 frames mix as 4096, 4096 and 1808. With a buffer, one Mix
    // covers all frames, and out must hold frames times Speakers floats.
    if (!out) scratch.resize(static_cast<std::size_t>(std::min<DWORD>(frames, 4096)) * d->Speakers());
    DWORD done = 0;
    while (done < frames) {
        const DWORD n = out ? frames - done : std::min<DWORD>(4096, frames - done);
        d->Mix(out ? out + static_cast<std::size_t>(done) * d->Speakers() : scratch.data(),
               static_cast<int>(n));
        done += n;
    }
    return Ok();
}

}  // namespace audio
