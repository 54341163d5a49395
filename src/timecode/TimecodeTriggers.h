#pragma once
// Cues fired by the time code. A cue carries its trigger in its name, after the description, as
//   [TC hh:mm:ss:ff]          at the show's time code rate (setting Fps)
//   [TC hh:mm:ss:ff 25]       at a rate of its own: 24, 25, 29.97df (or 29.97), 30
// ("12-Thunder [TC 01:00:10:00]"; ";" before the frames also reads). The name is the one free
// text every cue kind has, so any cue can have a trigger and the cue file's records stay as they
// are; the tag shows in the list, where the operator sees when the cue will go.
//
// A trigger fires once when the running code passes its time: when the position moves forward
// from just before it to at or after it. A code that stands (a locate) fires nothing but arms the
// cues at and after it; a jump of more than two seconds (a locate while running) fires none of the
// cues it skipped; going back more than a second arms the cues after the new position again
// (a rehearsal runs the same scene twice); smaller steps back are jitter and change nothing.
//
// Threads: any; pure (the owner feeds it the clock's positions).
#include <QString>
#include <optional>
#include <vector>

#include "timecode/Timecode.h"

namespace nv {

struct TimecodeTrigger {
    int row = -1;
    Timecode tc;
    TimecodeRate rate = TimecodeRate::Fps25;
    double seconds = 0;  // on the real clock from midnight
};

// The trigger in a cue name; nothing without a tag. `problem` gets a text when a tag is there
// but its time or rate is not valid.
std::optional<TimecodeTrigger> ParseTimecodeTrigger(const QString& name, TimecodeRate defaultRate,
                                                    QString* problem = nullptr);

class TimecodeTriggers {
  public:
    static constexpr double kMaxStepSeconds = 2.0;
    static constexpr double kRearmBackSeconds = 1.0;

    void Set(std::vector<TimecodeTrigger> triggers);
    const std::vector<TimecodeTrigger>& All() const { return triggers_; }
    // The rows whose triggers the code passed since the last call, in time order.
    std::vector<int> Advance(double seconds, bool running);

  private:
    void ArmAt(double seconds);

    std::vector<TimecodeTrigger> triggers_;  // by time
    bool armed_ = false;
    double last_ = 0;
};

}  // namespace nv
