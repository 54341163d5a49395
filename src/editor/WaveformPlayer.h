#pragma once
// The waveform window's own playback of a sound file: a decoding stream through a mixer of its
// own on the chosen output, never the show's streams. A position sync at the section's stop jumps
// back to its start (with Loop) inside the mix, or stops the stream when the events are delivered.
//
// Threads: main thread only; the loop jump runs inside the mix and reads only the atomics of the
// context below.
#include <QString>
#include <atomic>

#include "audio/engine/Audio.h"

namespace nv {

class WaveformPlayer {
  public:
    WaveformPlayer() = default;
    ~WaveformPlayer() { Close(); }
    WaveformPlayer(const WaveformPlayer&) = delete;
    WaveformPlayer& operator=(const WaveformPlayer&) = delete;

    // Opens `path` on output `device` with `speakers` outputs. False when no decoder opens it.
    bool Open(const QString& path, int device, int speakers);
    void Close();
    bool IsOpen() const { return stream_ != 0; }
    double Length() const;

    // Plays the section from `start`; false with the engine's error code when it cannot start.
    bool Play(double start, int& errorCode);
    void Stop();
    bool Playing() const;
    // The play position in seconds; negative when nothing is open.
    double Position() const;
    // The section's stop, where the sync sits, and whether it loops back to `start`.
    void SetSection(double start, double stop, bool loop);

  private:
    struct Context {
        std::atomic<audio::QWORD> startBytes{0};
        std::atomic<bool> loop{false};
    };
    static void LoopProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user);
    static void StopProc(audio::HSYNC, audio::DWORD channel, audio::DWORD, void* user);

    audio::HSTREAM stream_ = 0;
    audio::HSTREAM mixer_ = 0;
    audio::HSYNC loopSync_ = 0;
    audio::HSYNC stopSync_ = 0;
    Context context_;
};

}  // namespace nv
