#pragma once
// The engine's call surface: the functions the show logic calls, by their names.
//
// Conventions: functions that return a handle return 0 on failure, BOOL functions return 0 on failure,
// and ErrorGetCode() then tells why (per thread). Byte positions and lengths are 64-bit; a byte is of the
// channel's sample format (4-byte floats with SAMPLE_FLOAT, 16-bit samples otherwise).
//
// Threads: any thread may call (calls are serialised by the engine's call lock). A mix-time sync or a DSP
// procedure runs inside a device's mix and may call these functions only on channels of that device, and
// only those that neither make nor free objects: positions, attributes and slides, play/pause/stop, flags,
// queries, and ChannelSetSync/ChannelRemoveSync (served from spares made ready on the caller side, so a
// two-stage fade can set its second stage from the first one's sync). Others fail with ERROR_NOTAVAIL there.
// Sync procedures other than mix-time ones run on the thread that calls ProcessEvents().
#include <functional>
#include <string>
#include <vector>

#include "audio/engine/Types.h"

namespace audio {

// ---- engine
DWORD GetVersion();
int ErrorGetCode();
BOOL Init(int device, DWORD freq, DWORD flags, void* window = nullptr, void* clsid = nullptr);
BOOL Free();
BOOL Start();
BOOL Stop();
BOOL SetDevice(DWORD device);
DWORD GetDevice();
BOOL GetDeviceInfo(DWORD device, DeviceInfo* info);
BOOL GetInfo(Info* info);
BOOL SetConfig(DWORD option, DWORD value);
DWORD GetConfig(DWORD option);
BOOL SetVolume(float volume);
float GetVolume();

// ---- events to the main thread
// Runs pending sync procedures and frees released objects; returns the number of procedures run.
int ProcessEvents();
// Called on an engine thread (never the device callback) whenever events become pending; it should only
// wake the main thread, which then calls ProcessEvents. Pass an empty function to remove it.
void SetEventNotifier(std::function<void()> notifier);

// ---- outputs that go away (a sound server restarted, a card unplugged)
// DEVICE_STATE_OK or DEVICE_STATE_LOST; (DWORD)-1 with ERROR_DEVICE for a device that does not exist. While
// lost, the device's cues play on silently on a clock of their own and the output is reopened when it
// comes back.
DWORD GetDeviceState(DWORD device);
// Called once per change (lost, back, real-time scheduling refused) on the engine's watchdog thread, with
// the device, its state after the change and a one-line description naming the device; it should only
// hand the notice to the thread that shows it. Pass an empty function to remove it.
void SetDeviceNotifier(std::function<void(DWORD device, DWORD state, const std::string& text)> notifier);

// ---- JACK outputs
// The ports a JACK output's out_1, out_2, … connect to, in order (empty: the server's physical playback
// ports); used when the output opens and whenever it comes back.
void SetJackConnections(const std::vector<std::string>& ports);

// ---- offline devices (engine reset in offline mode)
// Renders `frames` frames of the device's mix into `out` (frames x speakers floats; may be null).
BOOL OfflineAdvance(DWORD device, DWORD frames, float* out);

// ---- streams
HSTREAM StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM StreamCreateURL(const char* url, DWORD offset, DWORD flags, void* downloadProc = nullptr,
                        void* user = nullptr);
BOOL StreamFree(HSTREAM handle);
HSTREAM WMA_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM FLAC_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM MP4_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM AAC_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM ALAC_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
HSTREAM AC3_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// freq 0: the current device's rate.
HSTREAM MIDI_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                              DWORD freq);
// `file` names a track: "TrackNN.cda" in the drive's folder (or a device path such as /dev/sr0 before it).
HSTREAM CD_StreamCreateFile(const char* file, DWORD flags);
DWORD CD_GetTracks(DWORD drive);
// Track number in the low word, drive in the high word.
DWORD CD_StreamGetTrack(HSTREAM handle);
BOOL CD_StreamSetTrack(HSTREAM handle, DWORD track);

// ---- tempo
DWORD FX_GetVersion();
HSTREAM FX_TempoCreate(DWORD channel, DWORD flags);

// ---- channels
BOOL ChannelPlay(DWORD handle, BOOL restart);
BOOL ChannelStart(DWORD handle);
BOOL ChannelPause(DWORD handle);
BOOL ChannelStop(DWORD handle);
// Waits until the channel's audio at its position is decoded (at most a second); length is ignored.
BOOL ChannelUpdate(DWORD handle, DWORD length);
DWORD ChannelIsActive(DWORD handle);
BOOL ChannelGetInfo(DWORD handle, ChannelInfo* info);
DWORD ChannelGetDevice(DWORD handle);
QWORD ChannelGetLength(DWORD handle, DWORD mode);    // (QWORD)-1 on failure
QWORD ChannelGetPosition(DWORD handle, DWORD mode);  // (QWORD)-1 on failure
BOOL ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode);
double ChannelBytes2Seconds(DWORD handle, QWORD pos);  // negative on failure
QWORD ChannelSeconds2Bytes(DWORD handle, double pos);  // (QWORD)-1 on failure
BOOL ChannelGetAttribute(DWORD handle, DWORD attribute, float* value);
BOOL ChannelSetAttribute(DWORD handle, DWORD attribute, float value);
BOOL ChannelSlideAttribute(DWORD handle, DWORD attribute, float value, DWORD timeMs);
BOOL ChannelIsSliding(DWORD handle, DWORD attribute);
// Sets the flags in `mask` to their values in `flags` (SAMPLE_LOOP, STREAM_AUTOFREE); returns the flags,
// or (DWORD)-1 on failure.
DWORD ChannelFlags(DWORD handle, DWORD flags, DWORD mask);
// Peak levels of the last 20 ms: left in the low word, right in the high word, 0..32768; (DWORD)-1 on
// failure. For a decoding channel outside any mixer this reads (decodes) the next 20 ms.
DWORD ChannelGetLevel(DWORD handle);
// Reads float samples from a decoding channel outside any mixer; returns bytes read or (DWORD)-1.
DWORD ChannelGetData(DWORD handle, void* buffer, DWORD length);

// ---- syncs, DSP, effects
HSYNC ChannelSetSync(DWORD handle, DWORD type, QWORD param, SyncProc* proc, void* user);
HSYNC Mixer_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SyncProc* proc, void* user);
BOOL ChannelRemoveSync(DWORD handle, HSYNC sync);
HDSP ChannelSetDSP(DWORD handle, DspProc* proc, void* user, int priority);
BOOL ChannelRemoveDSP(DWORD handle, HDSP dsp);
HFX ChannelSetFX(DWORD handle, DWORD type, int priority);
BOOL ChannelRemoveFX(DWORD handle, HFX fx);
// params points to a ParamEqParams or ReverbParams, by the effect's type.
BOOL FXGetParameters(HFX fx, void* params);
BOOL FXSetParameters(HFX fx, const void* params);

// ---- mixers
HSTREAM Mixer_StreamCreate(DWORD freq, DWORD chans, DWORD flags);
BOOL Mixer_StreamAddChannel(HSTREAM mixer, DWORD channel, DWORD flags);
BOOL Mixer_ChannelRemove(DWORD channel);
HSTREAM Mixer_ChannelGetMixer(DWORD channel);
// matrix: `outputs` rows (the mixer's channel count) of `inputs` gains (the source's channel count).
BOOL Mixer_ChannelSetMatrix(DWORD channel, const float* matrix, DWORD outputs, DWORD inputs);

}  // namespace audio
