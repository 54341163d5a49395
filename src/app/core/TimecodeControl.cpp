/*
 * Connects the show to an incoming time code and to MIDI Show Control, and sends MSC bytes and MTC
 * from MIDI cue texts. Created reads the settings and builds the follower, whose callbacks fire
 * trigger cues, report state changes and drive the selected clock cue; it also hooks MIDI system
 * messages and cue texts, and starts LTC capture when LTC is chosen. CueLoadFinished rebuilds the
 * trigger list from the cue names after each load, and System hands each MIDI system message to
 * the MTC reader or the MSC input. ParseCueText keeps the last parsed cue text for SendCueText, so
 * a text must be parsed before it is sent. CloseRequested unhooks the callbacks and clears show_,
 * after which the guarded handlers return at once.
 */
#include "app/core/TimecodeControl.h"

#include <chrono>

#include "app/core/LtcInput.h"
#include "app/core/MainShow.h"
#include "app/core/RemoteControl.h"
#include "show/GoOperation.h"
#include "cuelist/Settings.h"
#include "remote/midi/MidiLink.h"
#include "remote/msc/MscCueText.h"
#include "remote/msc/MscInput.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {

// Notice kind shared by the time code notices; StateChanged appends the state name to it, so each
// state gets a kind of its own.
const QString kKind = QStringLiteral("timecode");
// Monotonic time in nanoseconds, handed to the follower and to the MTC output as their time base,
// so changes to the wall clock do not step them.
std::int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString SourceText(TimecodeSource s) {
    switch (s) {
        case TimecodeSource::Mtc: return QStringLiteral("MTC");
        case TimecodeSource::Ltc: return QStringLiteral("LTC");
        default: return QStringLiteral("None");
    }
}

}  // namespace

// An empty or unknown source gives None and an unparseable rate gives 25 fps; loss frames and the
// LTC channel are at least 1, and freewheel frames at least 0. Example: " mtc" is trimmed and
// upper-cased to "MTC".
TimecodeSettings ReadTimecodeSettings(const SettingsAccess& s) {
    TimecodeSettings t;
    const QString source = s.ReadString(SettingKey::TimecodeSource).trimmed().toUpper();
    t.source = source == QLatin1String("MTC")   ? TimecodeSource::Mtc
               : source == QLatin1String("LTC") ? TimecodeSource::Ltc
                                                : TimecodeSource::None;
    t.rate = ParseRate(s.ReadString(SettingKey::TimecodeFps)).value_or(TimecodeRate::Fps25);
    t.clock.lossFrames = std::max(1, s.ReadInt(SettingKey::TimecodeLossFrames));
    // Any OnLoss value other than "Hold" (in any case) means freewheel, so an empty or misspelled
    // value freewheels.
    t.clock.freewheel = s.ReadString(SettingKey::TimecodeOnLoss).trimmed().compare(QLatin1String("Hold"),
                                                                                  Qt::CaseInsensitive) != 0;
    t.clock.freewheelFrames = std::max(0, s.ReadInt(SettingKey::TimecodeFreewheelFrames));
    t.ltcInput = s.ReadString(SettingKey::TimecodeLtcInput).trimmed();
    t.ltcChannel = std::max(1, s.ReadInt(SettingKey::TimecodeLtcChannel));
    t.mtcOut = s.ReadBool(SettingKey::TimecodeMtcOut);
    // MSC ids and formats are 7-bit, so only the low seven bits are kept: 200 (0xC8) becomes 72
    // (0x48).
    t.mscDeviceId = s.ReadInt(SettingKey::MscDeviceId) & 0x7F;
    t.mscCommandFormat = s.ReadInt(SettingKey::MscCommandFormat) & 0x7F;
    t.mscOutDeviceId = s.ReadInt(SettingKey::MscOutDeviceId) & 0x7F;
    t.mscOutCommandFormat = s.ReadInt(SettingKey::MscOutCommandFormat) & 0x7F;
    return t;
}

TimecodeControl::TimecodeControl() = default;

TimecodeControl::~TimecodeControl() {
    if (show_) show_->Cues().RemoveObserver(this);
}

void TimecodeControl::Created(MainShow& show) {
    show_ = &show;
    // The settings are read first because the follower is built from settings_.clock.
    show.SettingsFile().Read([&](const SettingsAccess& s) { settings_ = ReadTimecodeSettings(s); });
    follower_ = std::make_unique<TimecodeFollower>(SteadyNs, settings_.clock);
    follower_->onFire = [this](int row) { FireTrigger(row); };
    follower_->onState = [this](TimecodeState state) { StateChanged(state); };
    // With no source, onPosition stays unset and the wall clock's onMinute is left as it was, so
    // clock cues keep following the wall clock.
    if (settings_.source != TimecodeSource::None) {
        follower_->onPosition = [this](double seconds, bool running) { TimeOfDay(seconds, running); };
        // The show's clock is the time code now: the wall clock's minutes no longer fire clock cues.
        show.Clock().onMinute = [] {};
    }
    show.Cues().AddObserver(this);

    ShowControl& control = show.Show();
    msc_ = std::make_unique<MscInput>(
        control, show.Operator(),
        [&show] {
            const auto& keys = show.Cues().Runtime().CueCallKey;
            return std::vector<QString>(keys.begin(), keys.end());
        },
        MscSettings{static_cast<std::uint8_t>(settings_.mscDeviceId),
                    static_cast<std::uint8_t>(settings_.mscCommandFormat)});

    MidiLink* midi = show.Remote().Midi();
    if (midi) {
        midi->onSystem = [this](const MidiSystemMessage& m) { System(m); };
        // Texts that look like MSC or MTC cues are claimed here; parse and send route them to
        // ParseCueText and SendCueText.
        midi->cueTexts.claims = [](const QString& text) { return IsMscCueText(text) || IsMtcCueText(text); };
        midi->cueTexts.parse = [this](const QString& text) { return ParseCueText(text); };
        midi->cueTexts.send = [this] { return SendCueText(); };
        if (settings_.mtcOut)
            mtcOut_ = std::make_unique<MtcOutput>(
                [midi](const std::uint8_t* b, std::size_t n) { return midi->SendRaw(b, n); }, SteadyNs);
    } else if (settings_.source == TimecodeSource::Mtc) {
        show.Operator().Notice(kKind, QStringLiteral("Time code: MTC is chosen but MIDI input is not built into this run"));
    }

    if (settings_.source == TimecodeSource::Ltc) {
        ltc_ = std::make_unique<LtcInput>(settings_.ltcInput, settings_.ltcChannel, settings_.rate,
                                          [this](const TimecodeSync& s) { follower_->Reading(s); });
        QString why;
        if (!ltc_->Start(&why))
            show.Operator().Notice(kKind, QStringLiteral("Time code: LTC input could not start: ") + why,
                                   NoticeLevel::Error);
    }
    LogIfEnabled(QStringLiteral("Time code source ") + SourceText(settings_.source) + QStringLiteral(", ") +
        RateText(settings_.rate) + QStringLiteral(" fps, on loss ") +
        (settings_.clock.freewheel ? QStringLiteral("freewheel") : QStringLiteral("hold")));
}

void TimecodeControl::CloseRequested(MainShow& show) {
    // LTC is stopped first so that no reading reaches the follower during teardown, and onFire is
    // cleared so that no cue fires after close.
    ltc_.reset();
    if (follower_) follower_->onFire = nullptr;
    if (mtcOut_) mtcOut_->Stop();
    if (MidiLink* midi = show.Remote().Midi()) {
        midi->onSystem = nullptr;
        // Clearing the hooks drops the lambdas that capture this.
        midi->cueTexts = {};
    }
    mtcOut_.reset();
    show.Cues().RemoveObserver(this);
    // With show_ null, the guarded handlers return early and the destructor does not remove the
    // observer a second time.
    show_ = nullptr;
}

void TimecodeControl::CueLoadFinished() {
    if (!show_) return;
    std::vector<TimecodeTrigger> list;
    const int rows = show_->Show().RowCount();
    for (int row = 0; row < rows; ++row) {
        QString problem;
        // A parse problem is told even when no trigger results. Cue numbers in notices are the row
        // + 1.
        auto t = ParseTimecodeTrigger(show_->Cues().CueName(row), settings_.rate, &problem);
        if (!problem.isEmpty())
            show_->Operator().Notice(kKind, QStringLiteral("Cue %1: time code trigger not used: ").arg(row + 1) + problem);
        if (!t) continue;
        t->row = row;
        list.push_back(*t);
    }
    // Triggers without a source would never fire, so the operator is told how many there are.
    if (!list.empty() && settings_.source == TimecodeSource::None)
        show_->Operator().Notice(kKind, QStringLiteral("%1 cues have time code triggers, but no time code source is set "
                                                       "([Timecode] Source in norvane.ini)")
                                            .arg(list.size()),
                                 NoticeLevel::Info);
    LogIfEnabled(QStringLiteral("Time code triggers: %1").arg(list.size()));
    // Relies on Created having built follower_ before any load finishes.
    follower_->SetTriggers(std::move(list));
}

void TimecodeControl::System(const MidiSystemMessage& m) {
    // 0xF1 is the MIDI quarter-frame status byte. Quarter frames are used only with an MTC source;
    // otherwise they are dropped and never reach the MSC input.
    if (m.size >= 2 && m.bytes[0] == 0xF1) {
        if (settings_.source != TimecodeSource::Mtc) return;
        if (const auto s = mtcIn_.QuarterFrame(m.bytes[1], m.atNs)) follower_->Reading(*s);
        return;
    }
    // With an MTC source, a full-frame message is taken as a reading; every other system message
    // goes to the MSC input.
    if (settings_.source == TimecodeSource::Mtc) {
        if (const auto s = mtcIn_.FullFrame(m.bytes, m.size, m.atNs)) {
            follower_->Reading(*s);
            return;
        }
    }
    if (msc_) msc_->Take(m.bytes, m.size);
}

void TimecodeControl::StateChanged(TimecodeState state) {
    if (!show_) return;
    const QString text = QStringLiteral("Time code (") + SourceText(settings_.source) + QStringLiteral(") ") +
                         QString::fromLatin1(TimecodeStateName(state)) + QStringLiteral(" at ") +
                         TimecodeText(follower_->Clock().Current(), follower_->Clock().Rate());
    // Lost and freewheel count as warnings, and the other states are info.
    const bool bad = state == TimecodeState::Lost || state == TimecodeState::Freewheel;
    // Each state is a kind of its own, so the row shows the newest state at once (a lost code right
    // after its freewheel) and a flapping code folds per state; every change is logged all the same.
    const QString kind = kKind + QLatin1Char(' ') + QString::fromLatin1(TimecodeStateName(state));
    // When Notice returns false, the text is logged here instead.
    if (!show_->Operator().Notice(kind, text, bad ? NoticeLevel::Warning : NoticeLevel::Info)) LogIfEnabled(text);
}

void TimecodeControl::TimeOfDay(double, bool running) {
    // Clock cues name a time of day as "h:mm"; the code's labels are its time of day.
    const TimecodeClock& clock = follower_->Clock();
    const Timecode now = clock.Current();
    // The code's label in seconds: 01:02:03:12 at 25 fps gives 3600 + 120 + 3 + 0.48 = 3723.48.
    const double label = now.hours * 3600.0 + now.minutes * 60.0 + now.seconds + now.frames / RealFps(clock.Rate());
    const double previous = lastLabelSeconds_;
    // The step counts only after a running reading, with no backward move and no jump larger than
    // kMaxStepSeconds, so a locate never fires a clock cue it jumped past.
    const bool continuous = haveTimeOfDay_ && label >= previous && label - previous <= TimecodeTriggers::kMaxStepSeconds;
    lastLabelSeconds_ = label;
    // Storing running means that a stopped reading makes the next step non-continuous.
    haveTimeOfDay_ = running;
    if (!show_ || !running || !continuous) return;
    ShowControl& control = show_->Show();
    ShowState& s = control.State();
    if (!s.ClockArmed || s.EditActive) return;
    const QString spot = control.Sel(CueCol::TimeLineSpot);
    const int colon = spot.indexOf(QLatin1Char(':'));
    if (colon < 0) return;
    // "13:05" gives 13*3600 + 5*60 = 47100 seconds; a part that is not a number counts as 0.
    const double target = spot.left(colon).trimmed().toInt() * 3600.0 + spot.mid(colon + 1).trimmed().toInt() * 60.0;
    // Fires only when the target lies in (previous, label]. For example, previous 47099.96 and
    // label 47100.0 fires, and the next step, with previous 47100, does not fire again.
    if (!(previous < target && target <= label)) return;
    // The cue is disarmed before the go, so it fires once per arming.
    s.ClockArmed = false;
    s.TimelineSourceRow = -1;
    LogIfEnabled(QStringLiteral("Time code reached the clock cue's ") + spot);
    control.Go().PlayaFile(QStringLiteral("wallwait"), false);
}

void TimecodeControl::FireTrigger(int row) {
    if (!show_ || show_->Closing) return;
    ShowControl& control = show_->Show();
    // A row past the current row count comes from a stale trigger list and is skipped.
    if (!control.ShowLoaded() || row >= control.RowCount()) return;
    const TimecodeClock& clock = follower_->Clock();
    LogIfEnabled(QStringLiteral("Time code trigger: cue %1 at ").arg(row + 1) + TimecodeText(clock.Current(), clock.Rate()));
    control.SelectAndPrepare(row);
    control.GoTriggered(kKind);
}

TimecodeStatus TimecodeControl::Status() const {
    TimecodeStatus s;
    s.source = SourceText(settings_.source);
    if (!follower_) return s;
    const TimecodeClock& clock = follower_->Clock();
    s.state = clock.State();
    // Before the first reading, the configured rate and a dashed time are shown.
    s.rate = RateText(s.state != TimecodeState::NoSource ? clock.Rate() : settings_.rate);
    s.time = s.state == TimecodeState::NoSource ? QStringLiteral("--:--:--:--") : TimecodeText(clock.Current(), clock.Rate());
    return s;
}

bool TimecodeControl::ParseCueText(const QString& text) {
    OperatorPort& op = show_->Operator();
    const QString title = QStringLiteral("Midi Command problem");
    // MSC texts are built with the outgoing device id and command format. Any other text is parsed
    // as MTC at the configured rate.
    if (IsMscCueText(text)) {
        const MscCueParse r = ParseMscCueText(text, static_cast<std::uint8_t>(settings_.mscOutDeviceId),
                                              static_cast<std::uint8_t>(settings_.mscOutCommandFormat));
        if (!r.ok) {
            // On failure, the operator sees the problem and the stored cue from the last success
            // is kept.
            op.MessageDlg({title, r.problem, MsgKind::Error, mbOK, mbOK});
            return false;
        }
        // A successful parse replaces the stored cue that SendCueText sends next.
        lastIsMsc_ = true;
        lastMsc_ = r.bytes;
        return true;
    }
    const MtcCueParse r = ParseMtcCueText(text, settings_.rate);
    if (!r.ok) {
        op.MessageDlg({title, r.problem, MsgKind::Error, mbOK, mbOK});
        return false;
    }
    lastIsMsc_ = false;
    lastMtc_ = r.cue;
    return true;
}

bool TimecodeControl::SendCueText() {
    MidiLink* midi = show_ ? show_->Remote().Midi() : nullptr;
    if (!midi || !midi->OutputOpen()) {
        show_->Operator().MessageDlg(
            {QStringLiteral("MIDI interface problem"),
             QStringLiteral("You have not yet selected a MIDI output device.\r\nPlease go to Options > "
                            "Set MIDI Output Port to do so."),
             MsgKind::Warning, mbOK, mbOK});
        return false;
    }
    // MSC bytes go out as they are and are logged as spaced hex.
    if (lastIsMsc_) {
        LogIfEnabled(QStringLiteral("Midi out MSC ") + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(lastMsc_.data()),
                                                                              static_cast<int>(lastMsc_.size()))
                                                                       .toHex(' ')));
        return midi->SendRaw(lastMsc_.data(), lastMsc_.size());
    }
    // The MTC actions need the MTC output, which exists only with MtcOut on and a MIDI link
    // present.
    if (!mtcOut_) {
        Log(QStringLiteral("MTC cue not sent: MTC output is off ([Timecode] MtcOut=0)"));
        return false;
    }
    switch (lastMtc_.action) {
        case MtcCue::Action::Stop:
            mtcOut_->Stop();
            LogIfEnabled(QStringLiteral("MTC out stopped"));
            return true;
        case MtcCue::Action::Locate:
            LogIfEnabled(QStringLiteral("MTC out located at ") + TimecodeText(lastMtc_.tc, lastMtc_.rate));
            return mtcOut_->Locate(lastMtc_.tc, lastMtc_.rate);
        case MtcCue::Action::Play:
            // PLAY without a time continues from wherever the output stands.
            if (!lastMtc_.hasTime) {
                LogIfEnabled(QStringLiteral("MTC out runs on"));
                return mtcOut_->Continue();
            }
            LogIfEnabled(QStringLiteral("MTC out plays from ") + TimecodeText(lastMtc_.tc, lastMtc_.rate));
            return mtcOut_->Play(lastMtc_.tc, lastMtc_.rate);
    }
    // Reached only for an action value outside the three handled above.
    return false;
}

}  // namespace nv
