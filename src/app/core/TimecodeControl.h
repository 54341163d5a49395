#pragma once
// Time code and MIDI Show Control in the program. The show follows an incoming time code (MTC
// through the MIDI input, or LTC decoded from an audio input) and fires the cues whose names carry
// a time code trigger when the code passes them; the code's state (locked, freewheel, lost) is
// told in the status row and shown by the window's time code display. MSC messages on the MIDI
// input fire, stop, load and reset cues; with a time code source the time-of-day trigger of a
// selected clock cue ("h:mm") follows the code's time of day instead of the wall clock; MIDI cues send MSC ("MSC GO 12") and run the program's
// own MTC output ("MTC PLAY 01:00:00:00").
//
// Settings (norvane.ini): section [Timecode] Source (None, MTC, LTC), Fps, LossFrames, OnLoss
// (Freewheel, Hold), FreewheelFrames, LtcInput, LtcChannel, MtcOut; section [MSC] MscDeviceId,
// MscCommandFormat, MscOutDeviceId, MscOutCommandFormat.
//
// Threads: main thread only. The MTC output runs a thread of its own; LTC is decoded on the main
// thread from blocks the capture hands over.
#include <QString>
#include <memory>
#include <vector>

#include "app/core/ShowParticipant.h"
#include "cuelist/CueList.h"
#include "timecode/MtcOutput.h"
#include "timecode/MtcReader.h"
#include "timecode/TimecodeFollower.h"

namespace nv {

class MscInput;
class LtcInput;
struct MidiSystemMessage;

enum class TimecodeSource { None, Mtc, Ltc };

struct TimecodeSettings {
    TimecodeSource source = TimecodeSource::None;
    TimecodeRate rate = TimecodeRate::Fps25;
    TimecodeClockSettings clock;
    QString ltcInput;  // capture device; empty: the default one
    int ltcChannel = 1;
    bool mtcOut = true;
    int mscDeviceId = 0x7F;
    int mscCommandFormat = 0x7F;
    int mscOutDeviceId = 0x7F;
    int mscOutCommandFormat = 0x7F;
};

// What the window's time code display shows.
struct TimecodeStatus {
    QString source;  // "MTC", "LTC", "None"
    QString time;    // "01:00:10:12", "--:--:--:--" before the first reading
    TimecodeState state = TimecodeState::NoSource;
    QString rate;
};

class TimecodeControl : public ShowParticipant, private CueLoadObserver {
  public:
    TimecodeControl();
    ~TimecodeControl() override;

    void Created(MainShow& show) override;
    void CloseRequested(MainShow& show) override;

    TimecodeStatus Status() const;
    const TimecodeSettings& Settings() const { return settings_; }
    MtcOutput* Mtc() { return mtcOut_.get(); }
    // The cues with triggers of the open show.
    const TimecodeTriggers& Triggers() const { return follower_->Triggers(); }

  private:
    void CueLoadFinished() override;
    void System(const MidiSystemMessage& m);
    void FireTrigger(int row);
    // The selected clock cue fires when the running code passes its h:mm.
    void TimeOfDay(double seconds, bool running);
    void StateChanged(TimecodeState state);
    bool ParseCueText(const QString& text);
    bool SendCueText();

    MainShow* show_ = nullptr;
    TimecodeSettings settings_;
    std::unique_ptr<TimecodeFollower> follower_;
    MtcReader mtcIn_;
    std::unique_ptr<MtcOutput> mtcOut_;
    std::unique_ptr<MscInput> msc_;
    std::unique_ptr<LtcInput> ltc_;
    // The cue text parsed last: MSC bytes, or an MTC action.
    bool lastIsMsc_ = false;
    std::vector<std::uint8_t> lastMsc_;
    MtcCue lastMtc_;
    bool haveTimeOfDay_ = false;
    double lastLabelSeconds_ = 0;
};

// Reads the [Timecode] and [MSC] keys.
class SettingsAccess;
TimecodeSettings ReadTimecodeSettings(const SettingsAccess& s);

}  // namespace nv
