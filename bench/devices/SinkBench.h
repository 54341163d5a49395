#pragma once
// What the sound card benchmarks share: a PulseAudio server of their own with one null sink, a live
// recording of its monitor with arrival times, the engine on that sink, a tone file, and a compile load
// that keeps both cores busy.
//
// Threads: the benchmark's thread; the recording reads on a thread of its own.
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// A folder of the benchmark's own, removed at the end.
class Scratch {
  public:
    Scratch();
    ~Scratch();
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The sink's monitor, read as it plays (parec with a 10 ms fragment): the left channel's samples, each
// block stamped with the time it arrived here.
class MonitorRecording {
  public:
    MonitorRecording();
    ~MonitorRecording();
    bool Started() const { return pid_ > 0; }
    void Stop();
    // Arrival time of the first sample louder than `level` (0..1) that arrived after `after`; nullopt-like
    // Clock::time_point{} when none.
    Clock::time_point FirstSoundAfter(Clock::time_point after, double level = 0.05);
    // Arrival time of the first whole window of `windowMs` quieter than `level` that arrived after `after`.
    Clock::time_point FirstSilenceAfter(Clock::time_point after, double level = 0.001, int windowMs = 5);
    // Arrival time of the first whole 1 ms window whose peak is below `level` (0..1) that arrived after
    // `after` (a fade that has begun, on a 1 kHz tone).
    Clock::time_point FirstBelowAfter(Clock::time_point after, double level);
    // Silent 5 ms windows between the first and the last sound: the drop-outs.
    int GapWindows(double level = 0.01);
    // Seconds from the first sound to the last.
    double SoundSeconds(double level = 0.01);

  private:
    void Read();
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::int16_t> left_;
    std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;  // end index of a block, when
};

// The peer a Go is measured against: pacat playing into the sink with a short queue
// (--latency-msec), fed in real time through its standard input (silence a couple of milliseconds
// ahead), so that a "Go" is the moment a tone is handed to it.
class PacatPeer {
  public:
    explicit PacatPeer(int latencyMs);
    ~PacatPeer();
    bool Started() const { return pid_ > 0; }
    // Hands a 1 kHz tone of `ms` to pacat now; returns that moment.
    Clock::time_point Go(int ms);

  private:
    void Feed();
    pid_t pid_ = -1;
    int fd_ = -1;
    std::atomic<bool> quit_{false};
    std::atomic<long> toneLeft_{0};
    std::thread feeder_;
};

// Two loops of compiles of a project file (as `make -j2` would), for at most `seconds`; ended by their
// process ids. `ownSession`: started as from another terminal (a session, and so a scheduling group,
// of their own, as a build on the show machine runs); else in the benchmark's own session and group.
class CompileLoad {
  public:
    CompileLoad(int seconds, bool ownSession);
    ~CompileLoad();

  private:
    std::vector<pid_t> pids_;
};

// A stereo sine file made with sox; false when sox is missing.
bool MakeTone(const std::string& path, double hz, double seconds, double amplitude);
// Every program the benchmarks need is on the PATH; prints the skip line when not.
bool HaveTools(const char* bench);
// Starts the engine on the device that plays into the benchmark's server (the server's own back end);
// its number, or -1. bufferMs: 0 automatic.
int StartEngineOnPulse(audio::DWORD bufferMs);
// file -> tempo -> mixer, made ready on the current device (not played). Returns the mixer.
audio::HSTREAM MakeCue(const std::string& file);
// Runs a program and returns its pid (stdout and stderr to /dev/null).
pid_t Launch(const std::vector<std::string>& args);

inline void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The middle value, -1 for none.
inline double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench
