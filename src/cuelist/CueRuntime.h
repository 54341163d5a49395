#pragma once
// Per-cue runtime arrays: what the audio engine and show control know about each cue while the
// show runs. One element per cue row; cleared by every load of the cue file.
//
// Threads: main thread only. Audio-side code never reads these; it gets handles by value.
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace nv {

// Which DSP procedure a cue's chain runs; every cue starts with the balance procedure.
enum class CueDspProcKind : std::uint8_t { Balance, Mono };

struct CueRuntime {
    std::vector<QString> CueCallKey;         // lower-case cue call, for remote look-ups
    std::vector<std::int32_t> CueVideoMark;  // pause mark of a video cue
    std::vector<std::uint32_t> CueStream;    // source stream handle, 0 = none
    std::vector<std::uint32_t> CueMixer;     // mixer stream that plays the cue
    std::vector<std::array<std::uint32_t, 6>> CueFx;
    std::vector<float> CueLength;     // seconds
    std::vector<float> CueCountdown;  // seconds left of a running delay
    std::vector<bool> CueRunning;
    std::vector<std::uint32_t> CueSync;
    std::vector<std::uint32_t> CueFadeSync;
    std::vector<std::int16_t> CuePan;  // -100..100, applied by the cue's DSP
    std::vector<CueDspProcKind> CueDspProc;
    std::vector<std::uint32_t> CueDsp;
    std::vector<bool> CueFadeToPause;
    std::vector<bool> CueLoaded;

    // Every element of the new size is in its cleared state.
    void Reset(int rows) {
        const auto n = static_cast<std::size_t>(rows);
        CueCallKey.assign(n, QString());
        CueVideoMark.assign(n, 0);
        CueStream.assign(n, 0);
        CueMixer.assign(n, 0);
        CueFx.assign(n, {});
        CueLength.assign(n, 0.f);
        CueCountdown.assign(n, 0.f);
        CueRunning.assign(n, false);
        CueSync.assign(n, 0);
        CueFadeSync.assign(n, 0);
        CuePan.assign(n, 0);
        CueDspProc.assign(n, CueDspProcKind::Balance);
        CueDsp.assign(n, 0);
        CueFadeToPause.assign(n, false);
        CueLoaded.assign(n, false);
    }
};

}  // namespace nv
