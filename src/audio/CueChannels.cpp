/*
 * Builds and configures the playback chain of a cue row. LoadBass chooses a source (generated
 * sound, mono file, CD track, playlist entry or ordinary file; addresses go to LoadNetBass) and
 * wraps it in a tempo stream. SetParams applies equaliser, reverb, tempo, pan and volume; then the
 * length is recorded, the DSP attached, and the chain routed through a new mixer with a speaker
 * matrix. The row's handles live in the cue list's runtime arrays, and FreeOldChain clears them
 * before each new chain. Members such as MonoCue, ChannelInfo and SpeakerMask carry state between
 * steps, so the order of steps inside LoadBass matters.
 */
#include "audio/CueChannels.h"

#include <algorithm>
#include <cmath>

#include "audio/FileStream.h"
#include "audio/engine/AudioLtc.h"
#include "cuelist/GeneratedSound.h"
#include "audio/OutputDevices.h"
#include "audio/PanVolume.h"
#include "audio/SpeakerMatrix.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueList.h"
#include "cuelist/CuePath.h"
#include "support/Conversions.h"
#include "support/Fader.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {

namespace {

// Five band centres in hertz, paired by index with the cue columns that hold each band's gain.
constexpr float kEqCentres[5] = {80.0f, 250.0f, 1000.0f, 4000.0f, 8000.0f};
constexpr int kEqColumns[5] = {CueCol::Eq1, CueCol::Eq2, CueCol::Eq3, CueCol::Eq4, CueCol::Eq5};
constexpr float kEqBandwidth = 12.0f;  // semitones
constexpr float kReverbHighFreqRatio = 0.1f;
// Connecting to an address is tried this many times before giving up.
constexpr int kNetAttempts = 4;

// The extension as written, with its dot; empty when the last path component has none.
QString Extension(const QString& name) {
    // For "music\\a.b\\track" the dot lies before the last separator, so the result is empty;
    // "song.MP3" gives ".MP3", with its case kept.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype sep = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (dot < 0 || dot < sep) return QString();
    return name.mid(dot);
}

QString ErrorText() {
    return QString::number(audio::ErrorGetCode());
}

}  // namespace

CueChannels::CueChannels(OperatorPort& op, CueList& cues, OutputDevices& devices, Fader& pan)
    : op_(op), cues_(cues), devices_(devices), pan_(pan), playlist_(op) {}

CueChannels::~CueChannels() = default;

void CueChannels::SoundFileProblem(const QString& text) {
    op_.ShowError(QStringLiteral("Sound File problem"), text);
}

// Missing slots are filled with null pointers and created on first use. Each context sits behind
// its own unique_ptr, so resizing the vector moves only pointers and the address handed to a DSP
// stays valid.
CueDspContext& CueChannels::Context(int row) {
    // Contexts are never freed or moved while CueChannels lives: a DSP may still be running on
    // the chain of a row that has been rebuilt since.
    if (static_cast<std::size_t>(row) >= contexts_.size())
        contexts_.resize(static_cast<std::size_t>(row) + 1);
    auto& c = contexts_[static_cast<std::size_t>(row)];
    if (!c) c = std::make_unique<CueDspContext>();
    return *c;
}

void CueChannels::SetCuePan(int row, int pan) {
    auto& cuePan = cues_.Runtime().CuePan;
    // Rows outside the runtime pan array are ignored. A pan of 150 is stored as 100, both in the
    // array and in the atomic the DSP reads.
    if (row < 0 || static_cast<std::size_t>(row) >= cuePan.size()) return;
    pan = std::clamp(pan, -100, 100);
    cuePan[static_cast<std::size_t>(row)] = static_cast<std::int16_t>(pan);
    Context(row).pan.store(pan, std::memory_order_relaxed);
}

int CueChannels::RowOfCdStream(audio::HSTREAM cdStream) const {
    if (!cdStream) return -1;
    const auto it = std::find(cdStreams_.begin(), cdStreams_.end(), cdStream);
    return it == cdStreams_.end() ? -1 : static_cast<int>(it - cdStreams_.begin());
}

void CueChannels::CdEndProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user) {
    // user is the CueChannels registered with the end sync in CreateSource; the ending channel
    // goes to onCdEnd.
    auto* self = static_cast<CueChannels*>(user);
    if (self && self->onCdEnd) self->onCdEnd(channel);
}

void CueChannels::FreeOldChain(int row) {
    auto& rt = cues_.Runtime();
    const auto r = static_cast<std::size_t>(row);
    audio::StreamFree(rt.CueStream[r]);
    // A mixer that never played is not freed by the engine on its own; a playing one belongs to
    // a cue still sounding and ends by itself.
    if (rt.CueMixer[r] && audio::ChannelIsActive(rt.CueMixer[r]) != audio::ACTIVE_PLAYING)
        audio::StreamFree(rt.CueMixer[r]);
    // Handles are zeroed so a later free or lookup never reaches a freed handle. The CD slot is
    // cleared so RowOfCdStream stops finding this row.
    rt.CueStream[r] = 0;
    rt.CueMixer[r] = 0;
    if (r < cdStreams_.size()) cdStreams_[r] = 0;
}

audio::HSTREAM CueChannels::CreateSource(const QString& name, const QString& path, bool playlistEntry) {
    const QByteArray file = path.toUtf8();
    const void* f = file.constData();
    // The checks run in order: generated sound text first, then any mono cue as a plain file (even
    // a CD track), then a CD track outside a playlist, and otherwise the general file loader.
    if (IsGeneratedSoundText(name))
        return audio::LTC_StreamCreate(name.toUtf8().constData(), MonoCue ? kMonoStreamFlags : kFileStreamFlags);
    if (MonoCue) return audio::StreamCreateFile(false, f, 0, 0, kMonoStreamFlags);
    const QString ext = Extension(name);
    if (ext == QLatin1String(".cda") && !playlistEntry) {
        const audio::HSTREAM s = audio::CD_StreamCreateFile(file.constData(), kFileStreamFlags);
        if (!s) return 0;
        audio::Mixer_ChannelSetSync(s, audio::SYNC_END, 0, &CueChannels::CdEndProc, this);
        const int current = cues_.CurrentRow;
        const auto& adv = cues_.Table()[CueCol::AutoAdvance];
        // Whether to continue after the track depends on the current row's AutoAdvance column
        // being exactly "1", not on the row being loaded.
        CdContinue = current >= 0 && current < static_cast<int>(adv.size()) &&
                     adv[static_cast<std::size_t>(current)] == QLatin1String("1");
        CdActive = true;
        return s;
    }
    return CreateFileStream(path, kFileStreamFlags, kMidiStreamFlags, ext);
}

void CueChannels::LoadBass(const QString& Filename, int Cue) {
    if (LogLevel() > 0) Log(QStringLiteral("LoadBass"));
    // Addresses are loaded into the current row, not into Cue.
    if (Filename.toLower().contains(NetStreamMarker)) {
        LoadNetBass(Filename);
        return;
    }
    auto& rt = cues_.Runtime();
    if (Cue < 0 || static_cast<std::size_t>(Cue) >= rt.CueStream.size()) return;
    // The old chain is freed before anything new is made, so a failure below leaves the row
    // without a chain.
    FreeOldChain(Cue);
    CdActive = false;
    PlaylistActive = false;
    // The row says how it is routed; a playlist's entries follow their row too.
    const QString& stereo = cues_.Table()[CueCol::Stereo][static_cast<std::size_t>(Cue)];
    // "1" or an empty cell means stereo; any other text, such as "0", makes the cue mono.
    MonoCue = !(stereo == QLatin1String("1") || stereo.isEmpty());

    CuePathResolver resolver(cues_.CueFolder);
    audio::HSTREAM source = 0;
    // The extension is compared as written, so only a lower-case ".m3u" counts as a playlist.
    if (Extension(Filename) == QLatin1String(".m3u")) {
        // Mono cues read playlists too; only the entries' streams are made mono.
        PlaylistActive = true;
        // A missing playlist returns without a message.
        if (!resolver.FileExists(Filename)) return;
        if (playlist_.Playplaylist(resolver.Resolve(Filename), cues_.CueFolder))
            source = CreateSource(playlist_.PlaylistEntry, playlist_.EntryPath, true);
    } else {
        source = CreateSource(Filename, resolver.Resolve(Filename), false);
        // Only CD sources are recorded, so RowOfCdStream can map an ending track back to its row.
        if (CdActive && source) {
            if (cdStreams_.size() <= static_cast<std::size_t>(Cue))
                cdStreams_.resize(static_cast<std::size_t>(Cue) + 1);
            cdStreams_[static_cast<std::size_t>(Cue)] = source;
        }
    }

    // Every chain is a tempo stream over its source, which is what the Speed column's tempo
    // attribute acts on.
    const audio::HSTREAM channel = source ? audio::FX_TempoCreate(source, kTempoFlags) : 0;
    if (!channel) {
        if (source) audio::StreamFree(source);
        SoundFileProblem(
            QStringLiteral("Can't play the file! Please check the format and location.\n\rFile name: ") +
            Filename);
        return;
    }
    // A chain whose effects or attributes cannot be set is freed and not stored.
    if (!SetParams(channel, Cue)) {
        audio::StreamFree(channel);
        SoundFileProblem(
            QStringLiteral("Can't set up the file! Please check the format and location.\n\rFile name: ") +
            Filename);
        return;
    }
    // ChannelInfo must be filled here, because AttachDsp, AddToMixer and Buildmatrix read its
    // channel count.
    audio::ChannelGetInfo(channel, &ChannelInfo);
    // The length is stored before the 8-bit check, so a refused file still leaves its length in
    // the row.
    ReadLength(channel, Cue);
    if (ChannelInfo.flags & audio::SAMPLE_8BITS) {
        // The refused chain is freed: nothing else would ever release it.
        audio::StreamFree(channel);
        op_.ShowError(QStringLiteral("Cue File problem"),
                      QStringLiteral("8-bit sources are not allowed. Please select another."));
        return;
    }
    // The stream is stored before AddToMixer, because Buildmatrix finds the channel through
    // CueStream.
    rt.CueStream[static_cast<std::size_t>(Cue)] = channel;
    AttachDsp(channel, Cue, MonoCue);
    rt.CueMixer[static_cast<std::size_t>(Cue)] = AddToMixer(channel, Cue, MonoCue);
    audio::ChannelUpdate(channel, 0);
    CurrentChannel = channel;
    // SetCueTime reads the current row's stream, which need not be Cue's.
    SetCueTime();
}

void CueChannels::LoadNetBass(const QString& Filename) {
    auto& rt = cues_.Runtime();
    const int row = cues_.CurrentRow;
    if (row < 0 || static_cast<std::size_t>(row) >= rt.CueStream.size()) return;
    // Like a file, an address replaces the row's earlier chain.
    FreeOldChain(row);
    const QByteArray address = Filename.toUtf8();
    audio::HSTREAM source = 0;
    // Up to four tries, stopping at the first stream that opens.
    for (int attempt = 0; attempt < kNetAttempts && !source; ++attempt)
        source = audio::StreamCreateURL(address.constData(), 0, kFileStreamFlags, nullptr, nullptr);
    if (!source) {
        SoundFileProblem(QStringLiteral("Can't play the file! Error is ") + ErrorText() +
                         QStringLiteral("\n\r") + QStringLiteral("File name: ") + Filename);
        CurrentChannel = 0;
        return;
    }
    const audio::HSTREAM channel = audio::FX_TempoCreate(source, kTempoFlags);
    if (!channel) {
        audio::StreamFree(source);
        SoundFileProblem(
            QStringLiteral("Can't play the file! Please check the format and location.\n\rFile name: ") +
            Filename);
        CurrentChannel = 0;
        return;
    }
    if (!SetParams(channel, row)) {
        audio::StreamFree(channel);
        return;
    }
    const auto r = static_cast<std::size_t>(row);
    audio::ChannelGetInfo(channel, &ChannelInfo);
    ReadLength(channel, row);
    rt.CueStream[r] = channel;
    // Address streams always take the stereo routing, and CurrentChannel and the cue time are left
    // as they were.
    AttachDsp(channel, row, false);
    rt.CueMixer[r] = AddToMixer(channel, row, false);
    audio::ChannelUpdate(channel, 0);
}

void CueChannels::ReadLength(audio::DWORD channel, int row) {
    const auto& t = cues_.Table();
    const auto r = static_cast<std::size_t>(row);
    double start = 0;
    double stop = 0;
    // Both texts must parse for the section length to count; the second parse runs only when the
    // first succeeds.
    const bool parsed =
        TryStrToFloat(t[CueCol::StartTime][r], start) && TryStrToFloat(t[CueCol::StopTime][r], stop);
    double length = stop - start;
    // A length of exactly -1 or an unparsed cell means the whole file. Start 2 and stop 10 store
    // 8; start 0 and stop -1 use the engine's length; an unknown engine length gives 0.
    if (!parsed || length == -1.0) {
        const audio::QWORD bytes = audio::ChannelGetLength(channel, audio::POS_BYTE);
        length = bytes == static_cast<audio::QWORD>(-1)
                     ? 0.0
                     : std::max(0.0, audio::ChannelBytes2Seconds(channel, bytes));
    }
    cues_.Runtime().CueLength[r] = static_cast<float>(length);
}

void CueChannels::AttachDsp(audio::DWORD channel, int row, bool mono) {
    auto& rt = cues_.Runtime();
    const auto r = static_cast<std::size_t>(row);
    CueDspContext& ctx = Context(row);
    // Channel count and pan are written before the DSP is set, so its first call already reads
    // them.
    ctx.channels.store(static_cast<int>(ChannelInfo.chans), std::memory_order_relaxed);
    ctx.pan.store(rt.CuePan[r], std::memory_order_relaxed);
    rt.CueDspProc[r] = mono ? CueDspProcKind::Mono : CueDspProcKind::Balance;
    rt.CueDsp[r] = audio::ChannelSetDSP(channel, mono ? &MonoDsp : &BalanceDsp, &ctx, 1);
}

audio::HSTREAM CueChannels::AddToMixer(audio::DWORD channel, int row, bool mono) {
    // The speaker count is refreshed from the device info before the mixer is made with that many
    // outputs, a negative count becoming 0.
    devices_.DeviceSpeakers = static_cast<int>(devices_.DeviceInfo.speakers);
    const audio::HSTREAM mixer = audio::Mixer_StreamCreate(
        kCueMixerFreq, static_cast<audio::DWORD>(std::max(devices_.DeviceSpeakers, 0)), kCueMixerFlags);
    // Taken right after creation, before later calls replace the engine's last error code.
    const QString mixerError = ErrorText();
    addedChannel_ = 0;
    const auto& speakers = cues_.Table()[CueCol::Speakers];
    if (mono) {
        // The row's own outputs: the mask of the cue loaded before must not route this one.
        SpeakerMask = StrToIntSafe(speakers[static_cast<std::size_t>(row)]);
        if (audio::Mixer_StreamAddChannel(mixer, channel, kMonoAddFlags)) addedChannel_ = channel;
        Buildmonomatrix();
    } else {
        audio::Mixer_StreamAddChannel(mixer, channel, kStereoAddFlags);
        // The speaker options reload the row's routing and keep what this channel and device have.
        SpeakerMask = AdjustSpeakerMask(StrToIntSafe(speakers[static_cast<std::size_t>(row)]),
                                        static_cast<int>(ChannelInfo.chans), devices_.DeviceSpeakers);
        if (onSpeakerOptionsRefresh) onSpeakerOptionsRefresh();
        Buildmatrix(row);
    }
    if (!mixer && LogLevel() > 0) Log(QStringLiteral("Mixer error ") + mixerError);
    return mixer;
}

bool CueChannels::SetParams(audio::DWORD mChan, int Cue) {
    const auto& t = cues_.Table();
    const auto r = static_cast<std::size_t>(Cue);
    // Each call stands left of &&, so it runs even after an earlier failure; only the combined
    // result is returned.
    bool ok = SetCueEQ(mChan, Cue);
    const int startLeft = StrToIntSafe(t[CueCol::StartLeft][r]);
    const int startRight = StrToIntSafe(t[CueCol::StartRight][r]);
    PanAndVolume pv;
    if (startLeft == 0 && startRight == 0) {
        // Starts silent; the mix time brings it up, already at the pan it ends with.
        pv.pan =
            CalcPanAndVolume(StrToIntSafe(t[CueCol::EndLeft][r]), StrToIntSafe(t[CueCol::EndRight][r])).pan;
        pv.volume = 0.0f;
    } else {
        pv = CalcPanAndVolume(startLeft, startRight);
    }
    if (LogLevel() > 0)
        Log(QStringLiteral("Channel= ") + QString::number(mChan) + QStringLiteral(" Pan= ") +
            QString::number(pv.pan));
    ok = audio::ChannelSetAttribute(mChan, audio::ATTRIB_PAN, pv.pan) && ok;
    ok = audio::ChannelSetAttribute(mChan, audio::ATTRIB_VOL, pv.volume) && ok;
    {
        // The flag is raised around the fader move and then restored to its previous value, so an
        // update already in progress stays marked.
        const bool was = faderUpdating_ ? *faderUpdating_ : false;
        if (faderUpdating_) *faderUpdating_ = true;
        // The pan is multiplied by 100 and rounded: a pan of 0.35 puts the fader at 35.
        pan_.SetPosition(static_cast<int>(std::nearbyint(pv.pan * 100.0f)));
        if (faderUpdating_) *faderUpdating_ = was;
    }
    SetCuePan(Cue, pan_.Position());
    if (!ok) {
        op_.ShowError(
            QStringLiteral("Sound file problem"),
            QStringLiteral("The program cannot set the equalizer and reverb. Please check its bitrate and "
                           "number of channels."));
        return false;
    }
    return true;
}

bool CueChannels::SetCueEQ(audio::DWORD mChan, int Cue) {
    const auto& t = cues_.Table();
    const auto r = static_cast<std::size_t>(Cue);
    auto& fx = cues_.Runtime().CueFx[r];
    for (audio::HFX h : fx)
        audio::ChannelRemoveFX(mChan, h);  // handles of an earlier chain fail harmlessly
    bool ok = true;
    for (int k = 0; k < 5; ++k) {
        fx[static_cast<std::size_t>(k)] = audio::ChannelSetFX(mChan, audio::FX_PARAMEQ, 1);
        ok = fx[static_cast<std::size_t>(k)] != 0 && ok;
    }
    fx[5] = audio::ChannelSetFX(mChan, audio::FX_REVERB, 1);
    ok = fx[5] != 0 && ok;
    for (int b = 0; b < 5; ++b)
        ok = SetEq(b + 1, kEqCentres[b], static_cast<float>(StrToFloatSafe(t[kEqColumns[b]][r])), Cue) && ok;

    audio::ReverbParams reverb;
    if (audio::FXGetParameters(fx[5], &reverb)) {
        const double w = -StrToFloatSafe(t[CueCol::Reverb1][r]);
        reverb.fHighFreqRTRatio = kReverbHighFreqRatio;
        // With w the negated Reverb1, the mix is -0.012 w³ clamped to -96..0: Reverb1 of -10 gives
        // -12, -20 gives -96, and any positive value gives 0.
        reverb.fReverbMix = static_cast<float>(std::clamp(-0.012 * w * w * w, -96.0, 0.0));
        reverb.fReverbTime =
            static_cast<float>(std::clamp(StrToFloatSafe(t[CueCol::Reverb2][r]), 0.001, 3000.0));
        ok = audio::FXSetParameters(fx[5], &reverb) && ok;
    } else {
        ok = false;
    }
    ok = audio::ChannelSetAttribute(mChan, audio::ATTRIB_TEMPO,
                                    static_cast<float>(StrToFloatSafe(t[CueCol::Speed][r]))) &&
         ok;
    return ok;
}

bool CueChannels::SetEq(int Band, float Center, float Gain, int Cue) {
    auto& fxs = cues_.Runtime().CueFx;
    // Bands count from 1; an invalid band or row fails without touching any effect.
    if (Band < 1 || Band > 5 || Cue < 0 || static_cast<std::size_t>(Cue) >= fxs.size()) return false;
    const audio::HFX fx = fxs[static_cast<std::size_t>(Cue)][static_cast<std::size_t>(Band - 1)];
    audio::ParamEqParams p;
    if (!audio::FXGetParameters(fx, &p)) return false;
    p.fCenter = Center;
    p.fBandwidth = kEqBandwidth;
    p.fGain = std::clamp(Gain, -15.0f, 15.0f);
    return audio::FXSetParameters(fx, &p) != 0;
}

// An unknown or non-positive length gives 0; others are cut down to hundredths, so 12.349 becomes
// 12.34.
float CueChannels::fixfilelength(audio::DWORD channel) {
    const audio::QWORD bytes = audio::ChannelGetLength(channel, audio::POS_BYTE);
    if (bytes == static_cast<audio::QWORD>(-1)) return 0.0f;
    const double seconds = audio::ChannelBytes2Seconds(channel, bytes);
    if (seconds <= 0) return 0.0f;
    return static_cast<float>(std::floor(seconds * 100.0) / 100.0);
}

void CueChannels::SetCueTime() {
    const auto& streams = cues_.Runtime().CueStream;
    const int row = cues_.CurrentRow;
    const audio::DWORD channel = row >= 0 && static_cast<std::size_t>(row) < streams.size()
                                     ? streams[static_cast<std::size_t>(row)]
                                     : 0;
    CueTimeSeconds = fixfilelength(channel);
    CueTimeRounded = static_cast<int>(std::nearbyint(CueTimeSeconds));
    // A length that rounds to 0 returns early: the label keeps its previous text and onCueTime is
    // not called.
    if (CueTimeRounded <= 0) return;
    // Minutes and seconds take two digits each: 125.6 seconds rounds to 126 and reads "02:06",
    // with "125.60" as the exact text.
    CueTimeLabel = QString::asprintf("%2.2d:%2.2d", CueTimeRounded / 60, CueTimeRounded % 60);
    if (onCueTime) onCueTime({CueTimeLabel, QString::asprintf("%4.2f", static_cast<double>(CueTimeSeconds))});
}

void CueChannels::Buildmatrix(int cue) {
    const auto& streams = cues_.Runtime().CueStream;
    if (cue < 0 || static_cast<std::size_t>(cue) >= streams.size()) return;
    const audio::DWORD channel = streams[static_cast<std::size_t>(cue)];
    if (!channel) return;
    // The channel count comes from the last ChannelInfo read, which LoadBass fills for this chain;
    // a mask of 0 falls back to the default for that count.
    const int chans = static_cast<int>(ChannelInfo.chans);
    if (SpeakerMask == 0) SpeakerMask = DefaultStereoMask(chans);
    const auto m = StereoMatrix(SpeakerMask, chans, devices_.DeviceSpeakers);
    // The matrix has one row per device speaker, at most 8, and one column per source channel.
    const auto rows = static_cast<audio::DWORD>(std::clamp(devices_.DeviceSpeakers, 0, 8));
    if (!audio::Mixer_ChannelSetMatrix(channel, m.data(), rows, static_cast<audio::DWORD>(chans)))
        op_.ShowError(
            QStringLiteral("Speaker problem"),
            QStringLiteral("Could not set speaker configuration.\n\rPossible change in outputs since cue "
                           "creation."));
}

void CueChannels::Buildmonomatrix() {
    // addedChannel_ is 0 when the mono add failed, and then no matrix is set.
    if (!addedChannel_) return;
    const auto m = MonoMatrix(SpeakerMask, devices_.DeviceSpeakers);
    const auto rows = static_cast<audio::DWORD>(std::clamp(devices_.DeviceSpeakers, 0, 8));
    if (!audio::Mixer_ChannelSetMatrix(addedChannel_, m.data(), rows, 1))
        op_.ShowError(
            QStringLiteral("Speaker problem"),
            QStringLiteral("Could not set speaker configuration.\n\rPossible change in outputs since cue "
                           "creation."));
}

}  // namespace nv
