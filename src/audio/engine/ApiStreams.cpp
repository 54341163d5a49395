// Stream creation and freeing: files of every format, internet streams, tempo streams and mixers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "audio/engine/ApiInternal.h"
#include "audio/engine/Audio.h"
#include "audio/engine/CdDecoder.h"
#include "audio/engine/FfmpegDecoder.h"
#include "audio/engine/LateMixer.h"
#include "audio/engine/MidiDecoder.h"
#include "audio/engine/MixerStream.h"
#include "audio/engine/SourceStream.h"
#include "audio/engine/TempoStream.h"

namespace audio {

using namespace detail;

namespace detail {

// The device new streams are made on: the calling thread's current device, which must be initialised.
Device* CreationDevice(Engine& e) {
    // A current device number out of range is reported as ERROR_INIT, not ERROR_DEVICE.
    Device* d = e.GetDevice(CurrentDeviceNumber(e));
    if (!d || !d->Initialized()) {
        SetError(ERROR_INIT);
        return nullptr;
    }
    return d;
}

HSTREAM MakeSourceStream(Engine& e, Device* d, std::unique_ptr<Decoder> decoder, DWORD ctype, DWORD flags,
                         const std::string& name) {
    // decoder must be non-null; its rate and bit depth are read before it is moved into the cache.
    const int rate = decoder->Rate();
    const int bits = decoder->SourceBits();
    auto cache =
        std::make_shared<ChunkCache>(std::move(decoder), e.HistoryFrames(rate), e.Options().aheadChunks);
    // On failure the cache, and the decoder inside it, go away with the shared_ptr when this
    // function returns.
    if (!cache->Ok()) return Fail(ERROR_MEM);
    // Only these caller flags reach the stream; an 8-bit source adds SAMPLE_8BITS on top.
    const DWORD keep =
        flags & (SAMPLE_FLOAT | SAMPLE_MONO | SAMPLE_LOOP | STREAM_AUTOFREE | STREAM_DECODE | STREAM_PRESCAN);
    auto* s = new SourceStream(ctype, keep | (bits == 8 ? SAMPLE_8BITS : 0), cache, rate);
    s->sourceBits = bits;
    s->filename = name;
    s->device = d;
    const DWORD h = Register(e, s);
    // Register has already set ERROR_MEM; the stream is deleted here because the handle table
    // never took it.
    if (!h) {
        delete s;
        return 0;
    }
    // The cache is given to the pool only after registration, so a failed registration leaves no
    // pool work behind.
    e.Pool().Add(cache);
    SetError(ERROR_OK);
    return h;
}

}  // namespace detail

namespace {

using Check = std::function<bool(const FfmpegDecoder&)>;

// The checks every file-backed creator makes before it opens a decoder: a file name (memory
// streams are not supported), a device to create on, and a regular file. Null after a failure,
// whose error code is then set.
Device* FileCreationDevice(Engine& e, BOOL mem, const void* file, std::string& name) {
    // The comma expression sets the error through Fail and still returns a null device.
    if (mem) return Fail(ERROR_NOTAVAIL), nullptr;
    if (!file) return Fail(ERROR_ILLPARAM), nullptr;
    Device* d = CreationDevice(e);
    if (!d) return nullptr;
    // The name is filled in before the file check so the caller can use it to open the decoder.
    name = static_cast<const char*>(file);
    std::error_code ec;
    // The error_code overload does not throw; a missing path, a directory or an unreadable path
    // all end in ERROR_FILEOPEN.
    if (!std::filesystem::is_regular_file(name, ec)) return Fail(ERROR_FILEOPEN), nullptr;
    return d;
}

HSTREAM CreateWithFfmpeg(BOOL mem, const void* file, DWORD flags, const Check& accept) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    std::string name;
    Device* d = FileCreationDevice(e, mem, file, name);
    if (!d) return 0;
    FfmpegDecoder::Options o;
    // The decoder is asked for output at the creation device's rate.
    o.outRate = d->Rate();
    o.mono = (flags & SAMPLE_MONO) != 0;
    o.prescan = (flags & STREAM_PRESCAN) != 0;
    o.lengths = &e.Lengths();
    int error = ERROR_OK;
    auto decoder = FfmpegDecoder::Open(name, o, error);
    if (!decoder) return Fail(error);
    // A null check accepts any file the decoder opened; a rejecting check drops the opened decoder
    // and reports ERROR_FORMAT.
    if (accept && !accept(*decoder)) return Fail(ERROR_FORMAT);
    return MakeSourceStream(e, d, std::move(decoder), CTYPE_FILE, flags, name);
}

bool CodecIs(const FfmpegDecoder& d, std::initializer_list<const char*> names) {
    // Names are compared exactly; prefix matching is left to the individual checks.
    const std::string c = d.CodecName();
    for (const char* n : names)
        if (c == n) return true;
    return false;
}

}  // namespace

HSTREAM StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    // The general creator also takes MIDI files (a mono cue opens every file through it).
    if (!mem && file) {
        std::FILE* f = std::fopen(static_cast<const char*>(file), "rb");
        char magic[4] = {};
        // Only files that open and start with the four bytes "MThd" go to the MIDI creator. Short
        // or unreadable files fall through to the FFmpeg path, which reports their error.
        const bool midi = f && std::fread(magic, 1, 4, f) == 4 && std::string(magic, 4) == "MThd";
        if (f) std::fclose(f);
        // freq 0 makes the MIDI stream use the device's rate.
        if (midi) return MIDI_StreamCreateFile(mem, file, offset, length, flags, 0);
    }
    return CreateWithFfmpeg(mem, file, flags, nullptr);
}

HSTREAM WMA_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags,
                            [](const FfmpegDecoder& d) { return d.CodecName().rfind("wma", 0) == 0; });
}

HSTREAM FLAC_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) { return CodecIs(d, {"flac"}); });
}

HSTREAM MP4_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags) {
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) {
        // Unlike AAC_StreamCreateFile, AAC is accepted here only inside a container whose format
        // name contains "mp4".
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
    return CreateWithFfmpeg(mem, file, flags, [](const FfmpegDecoder& d) {
        return CodecIs(d, {"ac3", "eac3"});
    });
}

HSTREAM StreamCreateURL(const char* url, DWORD, DWORD flags, void*, void*) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    if (!url || !*url) return Fail(ERROR_ILLPARAM);
    Device* d = CreationDevice(e);
    if (!d) return 0;
    FfmpegDecoder::Options o;
    o.outRate = d->Rate();
    o.mono = (flags & SAMPLE_MONO) != 0;
    o.network = true;
    // The network timeout is read once, at creation; a later CONFIG_NET_TIMEOUT does not reach a
    // stream that is already open.
    o.timeoutMs = static_cast<int>(e.netTimeoutMs.load());
    int error = ERROR_OK;
    auto decoder = FfmpegDecoder::Open(url, o, error);
    if (!decoder) return Fail(error);
    return MakeSourceStream(e, d, std::move(decoder), CTYPE_URL, flags, url);
}

HSTREAM MIDI_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags, DWORD freq) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    std::string name;
    Device* d = FileCreationDevice(e, mem, file, name);
    if (!d) return 0;
    // freq 0 means the device's rate; above 384000 is rejected, but only after the file checks
    // have passed.
    if (freq > 384000) return Fail(ERROR_ILLPARAM);
    int error = ERROR_OK;
    auto decoder =
        MidiDecoder::Open(name, freq ? static_cast<int>(freq) : d->Rate(), (flags & SAMPLE_MONO) != 0, error);
    if (!decoder) return Fail(error);
    return MakeSourceStream(e, d, std::move(decoder), CTYPE_MIDI, flags, name);
}

HSTREAM CD_StreamCreateFile(const char* file, DWORD flags) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    if (!file) return Fail(ERROR_ILLPARAM);
    CdDecoder::Location where;
    // The name is parsed before the device check, so a bad name gives ERROR_FILEOPEN even when no
    // device is initialised.
    if (!CdDecoder::ParseName(file, where)) return Fail(ERROR_FILEOPEN);
    Device* d = CreationDevice(e);
    if (!d) return 0;
    int error = ERROR_OK;
    auto decoder = CdDecoder::Open(where, (flags & SAMPLE_MONO) != 0, error);
    if (!decoder) return Fail(error);
    const HSTREAM h = MakeSourceStream(e, d, std::move(decoder), CTYPE_CD, flags, file);
    // MakeSourceStream returns only a handle, so the stream is looked up again to record its drive
    // and track.
    if (auto* s = e.Handles().FindAs<SourceStream>(h, Kind::Stream)) {
        s->cdDrive = where.drive;
        s->cdTrack = where.track;
    }
    return h;
}

DWORD CD_GetTracks(DWORD drive) {
    Call call;
    int error = ERROR_OK;
    const int n = CdDecoder::TrackCount(static_cast<int>(drive), error);
    SetError(error);
    return n < 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(n);
}

DWORD CD_StreamGetTrack(HSTREAM handle) {
    Call call;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return static_cast<DWORD>(-1);
    if (ch->ctype != CTYPE_CD) {
        SetError(ERROR_NOTAVAIL);
        return static_cast<DWORD>(-1);
    }
    auto* s = static_cast<SourceStream*>(ch);
    SetError(ERROR_OK);
    // The drive is packed into the high 16 bits and the track into the low 16; for example, drive
    // 1 and track 5 give 0x00010005.
    return (static_cast<DWORD>(s->cdDrive) << 16) | static_cast<DWORD>(s->cdTrack & 0xFFFF);
}

BOOL CD_StreamSetTrack(HSTREAM handle, DWORD track) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    if (ch->ctype != CTYPE_CD) return Fail(ERROR_NOTAVAIL);
    auto* s = static_cast<SourceStream*>(ch);
    CdDecoder::Location where;
    where.drive = s->cdDrive;
    where.track = static_cast<int>(track & 0xFFFF);
    int error = ERROR_OK;
    // The new track is opened in mono when the stream has one channel, matching what the stream
    // already plays.
    auto decoder = CdDecoder::Open(where, ch->chans == 1, error);
    if (!decoder) return Fail(error);
    // The holder carries the new cache through the command; the mix swaps it in for the old one.
    auto* holder = new CacheHolder();
    const int rate = decoder->Rate();
    holder->cache = std::make_shared<ChunkCache>(std::move(decoder), call.engine.HistoryFrames(rate),
                                                 call.engine.Options().aheadChunks);
    if (!holder->cache->Ok()) {
        delete holder;
        return Fail(ERROR_MEM);
    }
    // The cache joins the pool before the command is sent, and it is taken out again if the
    // command cannot be sent.
    call.engine.Pool().Add(holder->cache);
    Command c;
    c.type = Command::SwapCache;
    c.channel = ch;
    c.object = holder;
    if (!call.Send(ch, c)) {
        call.engine.Pool().Remove(holder->cache);
        delete holder;
        return 0;
    }
    // The track number reads back as the new one at once, even while the swap is still queued.
    s->cdTrack = where.track;
    return Ok();
}

BOOL StreamFree(HSTREAM handle) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* ch = call.FindChannel(handle);
    if (!ch) return 0;
    // A tempo stream's source can only go through the tempo stream that owns it.
    if (ch->owner && ch->owner->ctype == CTYPE_TEMPO)
        return Fail(ERROR_NOTAVAIL);  // the tempo stream owns it
    // A channel no mix can reach is torn down directly, without a command to the device.
    if (!ch->live.load() && !MixingDevice()) {
        if (ch->releaseQueued) {
            // Only the handle is dropped; the queued release frees the object.
            call.engine.Handles().Remove(handle);  // already on its way out
            return Ok();
        }
        // The mixer's source list is changed in the mix too, so RemoveSource is sent before the
        // tree is freed, and the owner's own list is updated to match.
        if (ch->owner && ch->owner->ctype == CTYPE_MIXER) {
            Command c;
            c.type = Command::RemoveSource;
            c.channel = ch;
            c.object = ch->owner;
            call.Send(ch, c);
            auto& list = ch->owner->ownedSources;
            list.erase(std::remove(list.begin(), list.end(), ch), list.end());
            ch->owner = nullptr;
        }
        call.engine.FreeTree(ch);
        return Ok();
    }
    // Callers see it gone at once; the mix lets go of it and the object is freed after that.
    call.engine.Handles().Remove(handle);
    Command c;
    c.type = Command::Free;
    c.channel = ch;
    // The mixer's source list changes in the mix: the mixer must outlive the command too.
    c.object = ch->owner;
    if (ch->owner) {
        auto& list = ch->owner->ownedSources;
        list.erase(std::remove(list.begin(), list.end(), ch), list.end());
        ch->owner = nullptr;
    }
    call.Send(ch, c);
    return Ok();
}

HSTREAM FX_TempoCreate(DWORD channel, DWORD flags) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    // The source must be a decoding channel that no other chain owns and that no mix reaches.
    if (!(src->flags & STREAM_DECODE)) return Fail(ERROR_DECODE);
    if (src->owner || src->live.load()) return Fail(ERROR_ALREADY);
    auto* t = new TempoStream(src, flags & (STREAM_DECODE | STREAM_AUTOFREE | FX_FREESOURCE | SAMPLE_LOOP));
    t->device = src->device;
    const DWORD h = Register(call.engine, t);
    if (!h) {
        // The tempo stream lets go of its source and the parent link is cleared, so the source
        // stays usable through its own handle.
        t->ReleaseSource();
        src->parent = nullptr;
        delete t;
        return 0;
    }
    src->owner = t;
    // Ok always returns 1, so h is returned with ERROR_OK set.
    return Ok() ? h : 0;
}

HSTREAM Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Engine& e = call.engine;
    // Channel counts from 1 up to MixerStream::kMaxOutputs are accepted.
    if (chans < 1 || chans > static_cast<DWORD>(MixerStream::kMaxOutputs)) return Fail(ERROR_ILLPARAM);
    Device* d = CreationDevice(e);
    if (!d) return 0;
    if (freq > 384000) return Fail(ERROR_ILLPARAM);
    // A played mixer runs at its device's rate (its sources are decoded at that rate too); a decoding
    // mixer runs at the rate asked for.
    if (freq == 0 || !(flags & STREAM_DECODE)) freq = static_cast<DWORD>(d->Rate());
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
    if (!Call::OutsideMix()) return 0;
    Channel* m = call.FindChannel(mixer);
    if (!m) return 0;
    if (m->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (src == m) return Fail(ERROR_ILLPARAM);
    if (!(src->flags & STREAM_DECODE)) return Fail(ERROR_DECODE);
    if (src->owner || src->live.load()) return Fail(ERROR_ALREADY);
    // A source with more channels than kMaxChannels cannot fit a matrix row.
    if (src->chans > kMaxChannels) return Fail(ERROR_FORMAT);
    // Sources are decoded at their device's rate; a mixer at another rate would play them at the wrong speed.
    if (src->rate != m->rate) return Fail(ERROR_FORMAT);
    // A decoding chain joins the mixer's device.
    for (Channel* c = src; c; c = c->Source())
        c->device = m->device;
    src->owner = m;
    m->ownedSources.push_back(src);
    // A source joining a mixer that is already live is marked live too, so StreamFree on it later
    // takes the queued path.
    if (m->live.load()) MarkLive(src);
    // STREAM_AUTOFREE is only ever added here, never cleared.
    if (flags & STREAM_AUTOFREE) src->flags |= STREAM_AUTOFREE;
    Command c;
    c.type = Command::AddSource;
    c.channel = m;
    c.object = src;
    c.value = flags;
    // A source joining a played mixer on a late-mixing device gets a lane of its own.
    if (LateMixer* late = m->device->Late(); late && m->live.load())
        c.extra = late->MakeSourceLane(src, m->effectCount == 0);
    call.Send(m, c);
    return Ok();
}

BOOL Mixer_ChannelRemove(DWORD channel) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (!src->owner || src->owner->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    Command c;
    c.type = Command::RemoveSource;
    c.channel = src;
    c.object = src->owner;  // its source list changes in the mix
    // The command goes out before the owner's list is changed, and the owner rides along as the
    // command's object.
    call.Send(src, c);
    auto& list = src->owner->ownedSources;
    list.erase(std::remove(list.begin(), list.end(), src), list.end());
    src->owner = nullptr;
    return Ok();
}

HSTREAM Mixer_ChannelGetMixer(DWORD channel) {
    Call call;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (!src->owner || src->owner->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    // The owning mixer's handle is returned with ERROR_OK.
    return Ok() ? src->owner->handle : 0;
}

BOOL Mixer_ChannelSetMatrix(DWORD channel, const float* matrix, DWORD outputs, DWORD inputs) {
    Call call;
    if (!Call::OutsideMix()) return 0;
    Channel* src = call.FindChannel(channel);
    if (!src) return 0;
    if (!src->owner || src->owner->ctype != CTYPE_MIXER) return Fail(ERROR_HANDLE);
    // The matrix size must match exactly: as many outputs as the mixer has channels, and as many
    // inputs as the source has.
    if (!matrix || outputs != static_cast<DWORD>(src->owner->chans) ||
        inputs != static_cast<DWORD>(src->chans))
        return Fail(ERROR_ILLPARAM);
    auto* block = new MatrixBlock();
    block->outputs = static_cast<int>(outputs);
    block->inputs = static_cast<int>(inputs);
    for (DWORD o = 0; o < outputs; ++o) {
        for (DWORD i = 0; i < inputs; ++i) {
            // The caller's matrix is packed row by row with a stride of inputs, but it is stored
            // with a stride of kMaxChannels. For example, with 2 inputs, matrix[3] (output 1,
            // input 1) lands in gains[kMaxChannels + 1].
            const float g = matrix[o * inputs + i];
            // One non-finite gain rejects the whole matrix, and nothing is sent.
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
    // The block passes to the command only when Send succeeds; otherwise it is deleted here.
    if (!call.Send(src, c)) {
        delete block;
        return 0;
    }
    return Ok();
}

}  // namespace audio
