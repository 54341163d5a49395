// Stream creation and freeing: files of every format, internet streams, tempo streams and mixers.
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "audio/engine/ApiInternal.h"
#include "audio/engine/Audio.h"
#include "audio/engine/FfmpegDecoder.h"
#include "audio/engine/MixerStream.h"
#include "audio/engine/SourceStream.h"
#include "audio/engine/TempoStream.h"

namespace audio {

using namespace detail;

namespace detail {

// The device new streams are made on: the calling thread's current device, which must be initialised.
Device* CreationDevice(Engine& e) {
    Device* d = e.GetDevice(CurrentDeviceNumber(e));
    if (!d || !d->Initialized()) {
        SetError(ERROR_INIT);
        return nullptr;
    }
    return d;
}

HSTREAM MakeSourceStream(Engine& e, Device* d, std::unique_ptr<Decoder> decoder, DWORD ctype, DWORD flags,
                         const std::string& name) {
    const int rate = decoder->Rate();
    const int bits = decoder->SourceBits();
    auto cache = std::make_shared<ChunkCache>(std::move(decoder), e.Options().historyBytes, e.Options().aheadChunks);
    const DWORD keep = flags & (SAMPLE_FLOAT | SAMPLE_MONO | SAMPLE_LOOP | STREAM_AUTOFREE | STREAM_DECODE |
                                STREAM_PRESCAN);
    auto* s = new SourceStream(ctype, keep | (bits == 8 ? SAMPLE_8BITS : 0), cache, rate);
    s->sourceBits = bits;
    s->filename = name;
    s->device = d;
    const DWORD h = Register(e, s);
    if (!h) {
        delete s;
        return 0;
    }
    e.Pool().Add(cache);
    SetError(ERROR_OK);
    return h;
}

}  // namespace detail

namespace {

using Check = std::function<bool(const FfmpegDecoder&)>;

HSTREAM CreateWithFfmpeg(BOOL mem, const void* file, DWORD flags, const Check& accept) {
    Call call;
    Engine& e = call.engine;
    if (mem) return Fail(ERROR_NOTAVAIL);
    if (!file) return Fail(ERROR_ILLPARAM);
    Device* d = CreationDevice(e);
    if (!d) return 0;
    const std::string name(static_cast<const char*>(file));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return Fail(ERROR_FILEOPEN);
    FfmpegDecoder::Options o;
    o.outRate = d->Rate();
    o.mono = (flags & SAMPLE_MONO) != 0;
    o.prescan = (flags & STREAM_PRESCAN) != 0;
    int error = ERROR_OK;
    auto decoder = FfmpegDecoder::Open(name, o, error);
    if (!decoder) return Fail(error);
    if (accept && !accept(*decoder)) return Fail(ERROR_FORMAT);
    return MakeSourceStream(e, d, std::move(decoder), CTYPE_FILE, flags, name);
}

bool CodecIs(const FfmpegDecoder& d, std::initializer_list<const char*> names) {
    const std::string c = d.CodecName();
    for (const char* n : names)
        if (c == n) return true;
    return false;
}

}  // namespace

HSTREAM StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, nullptr);
}

HSTREAM WMA_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) { return d.CodecName().rfind("wma", 0) == 0; });
}

HSTREAM FLAC_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) { return CodecIs(d, {"flac"}); });
}

HSTREAM MP4_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) {
        return d.FormatName().find("mp4") != std::string::npos && CodecIs(d, {"aac"});
    });
}

HSTREAM AAC_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) { return CodecIs(d, {"aac"}); });
}

HSTREAM ALAC_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) { return CodecIs(d, {"alac"}); });
}

HSTREAM AC3_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) { return CodecIs(d, {"ac3", "eac3"}); });
}

HSTREAM StreamCreateURL(const char* url, DWORD, DWORD flags, void*, void*) {
    Call call;
    Engine& e = call.engine;
    if (!url || !*url) return Fail(ERROR_ILLPARAM);
    Device* d = CreationDevice(e);
    if (!d) return 0;
    FfmpegDecoder::Options o;
    o.outRate = d->Rate();
    o.mono = (flags & SAMPLE_MONO) != 0;
    o.network = true;
    o.timeoutMs = static_cast<int>(e.netTimeoutMs.load());
    int error = ERROR_OK;
    auto decoder = FfmpegDecoder::Open(url, o, error);
    if (!decoder) return Fail(error);
    return MakeSourceStream(e, d, std::move(decoder), CTYPE_URL, flags, url);
}

BOOL StreamFree(HSTREAM handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (ch->owner && ch->owner->ctype == CTYPE_TEMPO) return Fail(ERROR_NOTAVAIL);  // the tempo stream owns it
    if (!ch->live.load() && !MixingDevice()) {
        if (ch->releaseQueued) {
            call.engine.Handles().Remove(handle);  // already on its way out
            return Ok();
        }
        if (ch->owner && ch->owner->ctype == CTYPE_MIXER) {
            Command c;
            c.type = Command::RemoveSource;
            c.channel = ch;
            call.Send(ch, c);
        }
        call.engine.FreeTree(ch);
        return Ok();
    }
    // Callers see it gone at once; the mix lets go of it and the object is freed after that.
    call.engine.Handles().Remove(handle);
    Command c;
    c.type = Command::Free;
    c.channel = ch;
    call.Send(ch, c);
    return Ok();
}

HSTREAM FX_TempoCreate(DWORD channel, DWORD flags) {
    Call call;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (!(src->flags & STREAM_DECODE)) return Fail(ERROR_DECODE);
    if (src->owner || src->live.load()) return Fail(ERROR_ALREADY);
    auto* t = new TempoStream(src, flags & (STREAM_DECODE | STREAM_AUTOFREE | FX_FREESOURCE | SAMPLE_LOOP));
    t->device = src->device;
    const DWORD h = Register(call.engine, t);
    if (!h) {
        t->ReleaseSource();
        src->parent = nullptr;
        delete t;
        return 0;
    }
    src->owner = t;
    return Ok() ? h : 0;
}

HSTREAM Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags) {
    Call call;
    Engine& e = call.engine;
    if (chans < 1 || chans > static_cast<DWORD>(MixerStream::kMaxOutputs)) return Fail(ERROR_ILLPARAM);
    Device* d = CreationDevice(e);
    if (!d) return 0;
    if (freq == 0) freq = static_cast<DWORD>(d->Rate());
    if (freq > 384000) return Fail(ERROR_ILLPARAM);
    auto* m = new MixerStream(flags & (STREAM_DECODE | STREAM_AUTOFREE | MIXER_END | SAMPLE_FLOAT),
                              static_cast<int>(chans), static_cast<int>(freq));
    m->device = d;
    const DWORD h = Register(e, m);
    if (!h) {
        delete m;
        return 0;
    }
    return Ok() ? h : 0;
}

BOOL Mixer_StreamAddChannel(HSTREAM mixer, DWORD channel, DWORD flags) {
    Call call;
    Channel* m = call.FindChannel(mixer);
    if (!m) return 0;
    if (m->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (src == m) return Fail(ERROR_ILLPARAM);
    if (!(src->flags & STREAM_DECODE)) return Fail(ERROR_DECODE);
    if (src->owner || src->live.load()) return Fail(ERROR_ALREADY);
    if (src->chans > kMaxChannels) return Fail(ERROR_FORMAT);
    // A decoding chain joins the mixer's device.
    for (Channel* c = src; c; c = c->Source()) c->device = m->device;
    src->owner = m;
    if (m->live.load()) MarkLive(src);
    if (flags & STREAM_AUTOFREE) src->flags |= STREAM_AUTOFREE;
    Command c;
    c.type = Command::AddSource;
    c.channel = m;
    c.object = src;
    c.value = flags;
    call.Send(m, c);
    return Ok();
}

BOOL Mixer_ChannelRemove(DWORD channel) {
    Call call;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (!src->owner || src->owner->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    Command c;
    c.type = Command::RemoveSource;
    c.channel = src;
    call.Send(src, c);
    src->owner = nullptr;
    return Ok();
}

HSTREAM Mixer_ChannelGetMixer(DWORD channel) {
    Call call;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (!src->owner || src->owner->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    return Ok() ? src->owner->handle : 0;
}

BOOL Mixer_ChannelSetMatrix(DWORD channel, const float* matrix, DWORD outputs, DWORD inputs) {
    Call call;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (!src->owner || src->owner->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    if (!matrix || outputs != static_cast<DWORD>(src->owner->chans) || inputs != static_cast<DWORD>(src->chans))
        return Fail(ERROR_ILLPARAM);
    auto* block = new MatrixBlock();
    block->outputs = static_cast<int>(outputs);
    block->inputs = static_cast<int>(inputs);
    for (DWORD o = 0; o < outputs; ++o) {
        for (DWORD i = 0; i < inputs; ++i) {
            const float g = matrix[o * inputs + i];
            if (!std::isfinite(g)) {
                delete block;
                return Fail(ERROR_ILLPARAM);
            }
            block->gains[o * kMaxChannels + i] = g;
        }
    }
    Command c;
    c.type = Command::SetMatrix;
    c.channel = src;
    c.object = block;
    if (!call.Send(src, c)) {
        delete block;
        return 0;
    }
    return Ok();
}

}  // namespace audio
