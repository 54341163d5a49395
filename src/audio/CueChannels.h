#pragma once
// The playback chain of a sound cue and the cue's sound parameters on it.
//
// A chain is: a decoding source stream for the cue's file, a tempo stream around it (the cue's
// channel, CueStream), the cue's DSP, five equaliser bands and a reverb on the channel, and a
// mixer of its own (CueMixer) on the cue's device, into which the channel is added with the
// cue's speaker matrix. The mixer is what is played, paused and stopped; the channel is what is
// positioned, read and slid.
//
// Threads: main thread only, right after the cue's device was made current
// (OutputDevices::SelectCueDevice), since the engine creates streams on the current device. The
// DSP procedures run in the mix and read only a CueDspContext owned here: CueChannels must outlive
// the chains it built (stop them, or free the engine, before destroying it).
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "audio/CueDsp.h"
#include "audio/Playlist.h"
#include "audio/engine/Types.h"

namespace nv {

class OperatorPort;
class CueList;
class OutputDevices;
class Fader;

// Creation flag words of a chain.
inline constexpr audio::DWORD kFileStreamFlags =
    audio::UNICODE | audio::STREAM_DECODE | audio::STREAM_PRESCAN | audio::SAMPLE_FLOAT;
inline constexpr audio::DWORD kMidiStreamFlags = audio::UNICODE | audio::STREAM_DECODE;
inline constexpr audio::DWORD kMonoStreamFlags = audio::UNICODE | audio::STREAM_DECODE | audio::SAMPLE_MONO;
inline constexpr audio::DWORD kTempoFlags = audio::STREAM_DECODE | audio::FX_FREESOURCE;
inline constexpr audio::DWORD kCueMixerFlags = audio::STREAM_AUTOFREE | audio::MIXER_END;
inline constexpr audio::DWORD kCueMixerFreq = 44100;
inline constexpr audio::DWORD kStereoAddFlags =
    audio::MIXER_CHAN_NORAMPIN | audio::STREAM_AUTOFREE | audio::MIXER_CHAN_MATRIX | audio::MIXER_CHAN_BUFFER;
inline constexpr audio::DWORD kMonoAddFlags = kStereoAddFlags | audio::MIXER_CHAN_DOWNMIX;

// What the views show once a cue's length is known.
struct CueTimeDisplay {
    QString cueTime;   // main window's CueTime label, "mm:ss"
    QString stopTime;  // cue editor's Stoptime field, "%4.2f" seconds
};

class CueChannels {
  public:
    CueChannels(OperatorPort& op, CueList& cues, OutputDevices& devices, Fader& pan);

    // The flag that tells fader listeners the program, not the operator, is moving a fader.
    // SetParams raises it while it puts the pan fader on a new cue's pan.
    void SetFaderUpdatingFlag(bool* flag) { faderUpdating_ = flag; }
    ~CueChannels();
    CueChannels(const CueChannels&) = delete;
    CueChannels& operator=(const CueChannels&) = delete;

    // Builds the chain of row `Cue` from `Filename` (the cue's File cell or a playlist entry,
    // taken against the cue file's folder). Failures are reported and leave the row without one.
    void LoadBass(const QString& Filename, int Cue);
    // Builds the chain of the current row from an internet stream address.
    void LoadNetBass(const QString& Filename);

    // Equaliser, reverb, tempo, start levels and pan of row `Cue` onto channel `mChan`. False
    // (after the message) when the channel refused them.
    bool SetParams(audio::DWORD mChan, int Cue);
    // Replaces the effects on `mChan` by the row's equaliser bands, reverb and tempo.
    bool SetCueEQ(audio::DWORD mChan, int Cue);
    // One equaliser band (1..5) of row `Cue`: centre Hz, gain dB.
    bool SetEq(int Band, float Center, float Gain, int Cue);

    // The channel's length in seconds, truncated to hundredths; 0 for a channel without one.
    static float fixfilelength(audio::DWORD channel);
    // Takes the selected cue's length and shows it.
    void SetCueTime();

    // Speaker matrix of row `cue`'s channel from SpeakerMask.
    void Buildmatrix(int cue);
    // Mono matrix of the channel just added to its mixer, from SpeakerMask (bit 4 + k: output k).
    void Buildmonomatrix();

    // Sets a row's pan (-100..100) for its balance DSP. Everything that changes CuePan goes
    // through here so that the DSP of a playing chain hears it.
    void SetCuePan(int row, int pan);

    // The row whose chain was built from CD stream `cdStream`, or -1.
    int RowOfCdStream(audio::HSTREAM cdStream) const;

    Playlist& CurrentPlaylist() { return playlist_; }

    audio::HCHANNEL CurrentChannel = 0;
    audio::ChannelInfo ChannelInfo{};
    bool MonoCue = false;  // the row loaded last routes mono: its Stereo cell is neither "1" nor empty
    int SpeakerMask = 0;   // routing of the row loaded last (stereo: reduced to what exists)
    bool PlaylistActive = false;
    bool CdActive = false;
    bool CdContinue = false;
    const QString NetStreamMarker = QStringLiteral(".com");
    float CueTimeSeconds = 0;
    int CueTimeRounded = 0;
    QString CueTimeLabel;  // the CueTime label's text, "mm:ss"

    // Shown when a cue's length is known (position window and cue editor reset with it).
    std::function<void(const CueTimeDisplay&)> onCueTime;
    // The speaker options dialog refreshes its boxes from SpeakerMask.
    std::function<void()> onSpeakerOptionsRefresh;
    // End of a CD track (main thread, through the engine's event delivery).
    std::function<void(audio::HSTREAM cdStream)> onCdEnd;

  private:
    audio::HSTREAM CreateSource(const QString& name, const QString& path, bool playlistEntry);
    void ReadLength(audio::DWORD channel, int row);
    void AttachDsp(audio::DWORD channel, int row, bool mono);
    audio::HSTREAM AddToMixer(audio::DWORD channel, int row, bool mono);
    CueDspContext& Context(int row);
    void FreeOldChain(int row);
    void SoundFileProblem(const QString& text);
    static void CdEndProc(audio::HSYNC handle, audio::DWORD channel, audio::DWORD data, void* user);

    OperatorPort& op_;
    CueList& cues_;
    OutputDevices& devices_;
    Fader& pan_;
    bool* faderUpdating_ = nullptr;
    Playlist playlist_;
    std::vector<std::unique_ptr<CueDspContext>> contexts_;
    std::vector<audio::HSTREAM> cdStreams_;
    audio::HSTREAM addedChannel_ = 0;  // the channel last added to a cue mixer
};

}  // namespace nv
