#pragma once
// Points the standard error at /dev/null for as long as it lives: libraries that print their
// diagnostics there (PortAudio's ALSA probing, libjack's failed connections) are kept out of the
// program's output while the engine asks them about outputs; what matters is reported once, by the
// engine. One silencer at a time: two interleaved ones could leave the standard error at /dev/null.
//
// Threads: any non-real-time thread; blocks while another thread holds a silencer.
#include <mutex>

namespace audio {

class StderrSilencer {
  public:
    StderrSilencer();
    ~StderrSilencer();
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;

  private:
    std::lock_guard<std::mutex> lock_;
    int saved_ = -1;
};

}  // namespace audio
