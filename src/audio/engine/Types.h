#pragma once
// Value types, flags, attributes, sync types and error codes of the audio engine's call surface.
// The numbers are this engine's own; callers use the names only.
#include <cstdint>

namespace audio {

using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using BOOL = int;

using HSTREAM = DWORD;
using HCHANNEL = DWORD;
using HSYNC = DWORD;
using HDSP = DWORD;
using HFX = DWORD;

// Called for a sync: on the main thread (through ProcessEvents) or, for mix-time syncs, inside the mix.
using SyncProc = void(HSYNC handle, DWORD channel, DWORD data, void* user);
// Called inside the mix with 32-bit float samples, interleaved; length in bytes.
using DspProc = void(HDSP handle, DWORD channel, void* buffer, DWORD length, void* user);

// Error codes (ErrorGetCode). 5 and 9 are the numbers operators see in the show's messages.
constexpr int ERROR_OK = 0;
constexpr int ERROR_MEM = 1;
constexpr int ERROR_FILEOPEN = 2;
constexpr int ERROR_DRIVER = 3;
constexpr int ERROR_FORMAT = 4;
constexpr int ERROR_HANDLE = 5;
constexpr int ERROR_POSITION = 6;
constexpr int ERROR_INIT = 7;
constexpr int ERROR_DEVICE = 8;
constexpr int ERROR_START = 9;
constexpr int ERROR_ALREADY = 10;
constexpr int ERROR_ILLPARAM = 11;
constexpr int ERROR_ILLTYPE = 12;
constexpr int ERROR_NOTAVAIL = 13;
constexpr int ERROR_DECODE = 14;
constexpr int ERROR_CODEC = 15;
constexpr int ERROR_TIMEOUT = 16;
constexpr int ERROR_NOCD = 17;
constexpr int ERROR_CDTRACK = 18;
constexpr int ERROR_UNKNOWN = -1;

// Init flags.
constexpr DWORD DEVICE_LATENCY = 1u << 0;

// Stream and sample flags (creation flags and ChannelInfo::flags).
constexpr DWORD SAMPLE_8BITS = 1u << 0;
constexpr DWORD SAMPLE_MONO = 1u << 1;
constexpr DWORD SAMPLE_LOOP = 1u << 2;
constexpr DWORD SAMPLE_FLOAT = 1u << 3;
constexpr DWORD STREAM_PRESCAN = 1u << 4;
constexpr DWORD STREAM_AUTOFREE = 1u << 5;
constexpr DWORD STREAM_DECODE = 1u << 6;
constexpr DWORD UNICODE = 1u << 7;  // accepted; file names are UTF-8 on this platform
constexpr DWORD FX_FREESOURCE = 1u << 8;
constexpr DWORD MIXER_END = 1u << 9;
constexpr DWORD MIXER_CHAN_NORAMPIN = 1u << 10;
constexpr DWORD MIXER_CHAN_MATRIX = 1u << 11;
constexpr DWORD MIXER_CHAN_BUFFER = 1u << 12;
constexpr DWORD MIXER_CHAN_DOWNMIX = 1u << 13;

// Position modes.
constexpr DWORD POS_BYTE = 0;

// Attributes; SLIDE_LOG may be or-ed into the attribute of ChannelSlideAttribute.
constexpr DWORD ATTRIB_VOL = 1;
constexpr DWORD ATTRIB_PAN = 2;
constexpr DWORD ATTRIB_TEMPO = 3;
constexpr DWORD SLIDE_LOG = 1u << 24;

// Sync types and modifiers.
constexpr DWORD SYNC_POS = 1;
constexpr DWORD SYNC_END = 2;
constexpr DWORD SYNC_SLIDE = 3;
constexpr DWORD SYNC_FREE = 4;
constexpr DWORD SYNC_MIXTIME = 1u << 30;
constexpr DWORD SYNC_ONETIME = 1u << 31;

// ChannelIsActive results.
constexpr DWORD ACTIVE_STOPPED = 0;
constexpr DWORD ACTIVE_PLAYING = 1;
constexpr DWORD ACTIVE_STALLED = 2;
constexpr DWORD ACTIVE_PAUSED = 3;

// Configuration options (SetConfig / GetConfig).
constexpr DWORD CONFIG_BUFFER = 1;         // sound card queue, ms (0 automatic); for devices opened after
constexpr DWORD CONFIG_UPDATEPERIOD = 2;   // device period, ms; for devices opened after
constexpr DWORD CONFIG_CURVE_VOL = 3;      // 0 linear, 1 logarithmic volume curve
constexpr DWORD CONFIG_FLOATDSP = 4;       // DSP procedures get float samples (always the case here)
constexpr DWORD CONFIG_UPDATETHREADS = 5;  // decoder threads
constexpr DWORD CONFIG_MIXER_BUFFER = 6;   // mixer source buffer, in update periods
constexpr DWORD CONFIG_NET_TIMEOUT = 7;    // internet stream connect/read timeout, ms

// Effect types.
constexpr DWORD FX_PARAMEQ = 1;
constexpr DWORD FX_REVERB = 2;

// DeviceInfo::flags.
constexpr DWORD DEVICE_ENABLED = 1u << 0;
constexpr DWORD DEVICE_DEFAULT = 1u << 1;
constexpr DWORD DEVICE_INIT = 1u << 2;

// GetDeviceState results.
constexpr DWORD DEVICE_STATE_OK = 0;    // sounding (or not a device that can go away)
constexpr DWORD DEVICE_STATE_LOST = 1;  // the output went away: its cues play on silently, it is retried

struct DeviceInfo {
    const char* name = nullptr;    // valid until the engine is reset
    const char* driver = nullptr;  // back end: "nosound", "offline", "ALSA", "JACK", ...
    DWORD flags = 0;
};

struct Info {
    DWORD flags = 0;
    DWORD minbuf = 0;   // minimum buffer length, ms
    DWORD latency = 0;  // how late a change (a Go, a Stop, a level) is heard, ms
    DWORD speakers = 0;
    DWORD freq = 0;
    DWORD queue = 0;    // audio kept queued ahead of the speaker, ms (mixed again on a change where the
                        // output allows it, so it can be much longer than `latency`)
};

struct ChannelInfo {
    DWORD freq = 0;
    DWORD chans = 0;
    DWORD flags = 0;    // SAMPLE_* and STREAM_* flags; SAMPLE_8BITS for 8-bit sources
    DWORD ctype = 0;    // one of the CTYPE_* values
    DWORD origres = 0;  // bits per sample of the source, 0 when not known
    HCHANNEL plugin = 0;
    const char* filename = nullptr;
};

constexpr DWORD CTYPE_FILE = 1;
constexpr DWORD CTYPE_MIDI = 2;
constexpr DWORD CTYPE_CD = 3;
constexpr DWORD CTYPE_URL = 4;
constexpr DWORD CTYPE_TEMPO = 5;
constexpr DWORD CTYPE_MIXER = 6;

// Parametric equaliser band: centre in Hz, bandwidth in semitones, gain in dB (-15..15).
struct ParamEqParams {
    float fCenter = 1000.0f;
    float fBandwidth = 12.0f;
    float fGain = 0.0f;
};

// Reverb: input gain dB (-96..0), wet mix dB (-96..0), decay time ms (0.001..3000),
// high-frequency decay time as a ratio of the decay time (0.001..0.999).
struct ReverbParams {
    float fInGain = 0.0f;
    float fReverbMix = 0.0f;
    float fReverbTime = 1000.0f;
    float fHighFreqRTRatio = 0.001f;
};

}  // namespace audio
