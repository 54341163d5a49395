#pragma once
// MIDI time code out: a full-frame message to locate the receivers, then, while it runs, four
// quarter-frame messages per frame on a steady clock of a thread of its own (the main thread's
// waits must not make the code stutter). Started, stopped and located by MIDI cues
// ("MTC PLAY 01:00:00:00", "MTC STOP", "MTC LOCATE 01:00:10:00").
//
// Threads: the calls from the main thread; `send` is called from the output's thread (and from
// the caller's for the full frames) and must be safe there.
#include <QString>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "timecode/Timecode.h"

namespace nv {

class MtcOutput {
  public:
    using Send = std::function<bool(const std::uint8_t* bytes, std::size_t size)>;
    using Clock = std::function<std::int64_t()>;  // nanoseconds, steady

    MtcOutput(Send send, Clock clock);
    ~MtcOutput();
    MtcOutput(const MtcOutput&) = delete;
    MtcOutput& operator=(const MtcOutput&) = delete;

    // Locates the receivers at `from` and runs from there.
    bool Play(const Timecode& from, TimecodeRate rate);
    // Runs on from where it stands.
    bool Continue();
    void Stop();
    // Locates at `at`; keeps running when it ran.
    bool Locate(const Timecode& at, TimecodeRate rate);

    bool Running() const;
    // The frame the code stands at or runs through now.
    std::int64_t Frame() const;
    TimecodeRate Rate() const;

  private:
    void Run();
    bool SendFullFrame(std::int64_t frame, TimecodeRate rate);
    std::int64_t FrameAtLocked(std::int64_t now) const;

    Send send_;
    Clock clock_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool running_ = false;
    std::uint64_t generation_ = 0;  // bumped at every start, stop and locate
    std::int64_t startFrame_ = 0;
    std::int64_t startNs_ = 0;
    TimecodeRate rate_ = TimecodeRate::Fps25;
    std::thread thread_;
};

// "MTC PLAY [hh:mm:ss:ff [rate]]", "MTC STOP", "MTC LOCATE hh:mm:ss:ff [rate]".
bool IsMtcCueText(const QString& text);
struct MtcCue {
    enum class Action { Play, Stop, Locate } action = Action::Play;
    bool hasTime = false;
    Timecode tc;
    TimecodeRate rate = TimecodeRate::Fps25;
};
struct MtcCueParse {
    bool ok = false;
    MtcCue cue;
    QString problem;
};
MtcCueParse ParseMtcCueText(const QString& text, TimecodeRate defaultRate);

}  // namespace nv
