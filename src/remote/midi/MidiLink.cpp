/*
 * Ties MIDI ports to the show. It opens ports by name and checks every kWatchMs for a chosen port
 * that vanished or came back. On each wake-up it hands system messages to onSystem before the
 * input handler takes channel messages. An output cue takes two steps: ParseMidi turns the cue
 * text into a message, or hands it to the extended cue texts, and records whether it was valid;
 * MidiCue then sends what the last parse produced. A chosen port that is not present is marked
 * lost, and the watch opens it once it appears.
 */
#include "remote/midi/MidiLink.h"

#include "remote/midi/MidiCommandText.h"
#include "support/Delay.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {
constexpr int kWatchMs = 2000;
constexpr int kCloseSettleMs = 10;

// An empty name or "None", in any case and with surrounding spaces, means no port.
bool IsNone(const QString& name) {
    return name.trimmed().isEmpty() ||
           name.trimmed().compare(QLatin1String("None"), Qt::CaseInsensitive) == 0;
}
}  // namespace

// The handler's `later` posts a zero-delay timer so the next notification runs after the event
// loop's turn. The input wakes the main thread through wakeup_, whose Wake is what the delivery
// thread calls.
MidiLink::MidiLink(MidiSettings settings, OperatorPort& op, ShowCommands& show)
    : op_(op),
      settings_(std::move(settings)),
      inName_(IsNone(settings_.inPort) ? None() : settings_.inPort),
      outName_(IsNone(settings_.outPort) ? None() : settings_.outPort),
      wakeup_([this] { Notification(); }),
      handler_(show, queue_, [this] { QTimer::singleShot(0, this, [this] { Notification(); }); }),
      in_(queue_, [this] { wakeup_.Wake(); }, &systemQueue_) {
    handler_.SetChannel(settings_.channel);
    watch_.setInterval(kWatchMs);
    connect(&watch_, &QTimer::timeout, this, [this] { Watch(); });
}

MidiLink::~MidiLink() {
    // The input's delivery thread must be gone before the queue and the wake it uses.
    in_.Close();
    out_.Close();
}

void MidiLink::Notification() {
    // Time code first: it is placed by its arrival stamp, but the show should hear it at once.
    if (const std::uint64_t dropped = systemQueue_.TakeDropped())
        Log(QStringLiteral("Midi input: %1 system messages were too long or came too fast and were dropped")
                .arg(dropped));
    // A copy: a reader may run nested waits, in which the next notification takes further slots.
    while (const MidiSystemMessage* m = systemQueue_.Pop()) {
        const MidiSystemMessage message = *m;
        if (onSystem) onSystem(message);
    }
    // Channel messages are taken only after every queued system message has been handed out.
    handler_.Notification();
}

QStringList MidiLink::InputPorts() {
    return MidiPortDirectory::Names(ports_.Inputs());
}

QStringList MidiLink::OutputPorts() {
    return MidiPortDirectory::Names(ports_.Outputs());
}

void MidiLink::GetMidi() {
    // A port missing at start-up keeps its name and is marked lost, so Watch opens it later. A
    // port that is present but fails to open has already been reported by OpenInput and set to
    // None.
    if (inName_ != None() && OpenInput() == Opening::Missing) {
        Log(QStringLiteral("Midi input ") + inName_ +
            QStringLiteral(" is not there; it opens when it appears"));
        inLost_ = true;
    }
    if (outName_ != None() && OpenOutput() == Opening::Missing) {
        Log(QStringLiteral("Midi output ") + outName_ +
            QStringLiteral(" is not there; it opens when it appears"));
        outLost_ = true;
    }
    // The watch runs from here on, both for lost ports and for ports that vanish later.
    watch_.start();
}

MidiLink::Opening MidiLink::OpenInput() {
    const auto port = ports_.FindInput(inName_);
    if (!port) return Opening::Missing;
    // Both queues are emptied while no port delivers, so nothing from an earlier port reaches the
    // show.
    queue_.Clear();
    systemQueue_.Clear();
    inLost_ = false;
    if (in_.Open(*port)) {
        if (LogLevel() > 0) Log(QStringLiteral("Midi input ") + port->name + QStringLiteral(" open"));
        return Opening::Opened;
    }
    op_.MessageDlg(
        {QStringLiteral("Midi Input problem"),
         inName_ + QStringLiteral(" could not be opened or started.\n\rMidi In will be set to \"None\"."),
         MsgKind::Error, mbOK, mbOK});
    // Once the name is None, neither OpenDevs nor Watch tries this port again.
    inName_ = None();
    return Opening::Failed;
}

MidiLink::Opening MidiLink::OpenOutput() {
    const auto port = ports_.FindOutput(outName_);
    if (!port) return Opening::Missing;
    outLost_ = false;
    if (out_.Open(*port)) {
        if (LogLevel() > 0) Log(QStringLiteral("Midi output ") + port->name + QStringLiteral(" open"));
        return Opening::Opened;
    }
    op_.MessageDlg(
        {QStringLiteral("Midi Output problem"),
         outName_ + QStringLiteral(" could not be opened or started.\n\rMidi Out will be set to \"None\"."),
         MsgKind::Error, mbOK, mbOK});
    outName_ = None();
    return Opening::Failed;
}

void MidiLink::OpenDevs() {
    // A port chosen from the menu was listed a moment ago; one that vanished since waits like a
    // lost one.
    if (inName_ != None() && !in_.IsOpen() && OpenInput() == Opening::Missing) inLost_ = true;
    if (outName_ != None() && !out_.IsOpen() && OpenOutput() == Opening::Missing) outLost_ = true;
}

void MidiLink::CloseDevs() {
    in_.Close();
    out_.Close();
    Delay(kCloseSettleMs);
}

void MidiLink::ChooseInput(const QString& name) {
    if (IsNone(name)) {
        // Only the input goes: MIDI output cues keep their port.
        in_.Close();
        inName_ = None();
        inLost_ = false;
        return;
    }
    // Choosing a port closes both ports and then reopens both through OpenDevs, so the other
    // chosen port opens again if it is still listed.
    CloseDevs();
    inName_ = name;
    inLost_ = false;
    OpenDevs();
}

void MidiLink::ChooseOutput(const QString& name) {
    if (IsNone(name)) {
        out_.Close();
        outName_ = None();
        outLost_ = false;
        return;
    }
    CloseDevs();
    outName_ = name;
    outLost_ = false;
    OpenDevs();
    // onOutputChosen runs only when the new output actually opened.
    if (out_.IsOpen() && onOutputChosen) onOutputChosen();
}

void MidiLink::Watch() {
    // Each pass makes at most one change per direction. A vanished port is closed and marked lost,
    // and it is reopened on a later pass once it is listed again.
    if (in_.IsOpen() && !ports_.FindInput(inName_)) {
        in_.Close();
        inLost_ = true;
        Log(QStringLiteral("Midi input ") + inName_ +
            QStringLiteral(" went away; the show goes on without it until it is back"));
    } else if (inLost_ && inName_ != None() && ports_.FindInput(inName_)) {
        // If reopening fails, OpenInput has shown the box and set the name to None, which ends the
        // watch for this port.
        if (OpenInput() == Opening::Opened)
            Log(QStringLiteral("Midi input ") + inName_ + QStringLiteral(" is back"));
    }
    if (out_.IsOpen() && !ports_.FindOutput(outName_)) {
        out_.Close();
        outLost_ = true;
        Log(QStringLiteral("Midi output ") + outName_ +
            QStringLiteral(" went away; MIDI cues are not sent until it is back"));
    } else if (outLost_ && outName_ != None() && ports_.FindOutput(outName_)) {
        if (OpenOutput() == Opening::Opened)
            Log(QStringLiteral("Midi output ") + outName_ + QStringLiteral(" is back"));
    }
}

bool MidiLink::ParseMidi(const QString& text) {
    // Extended cue texts come first: when `claims` accepts the text, their own parse decides and
    // the MIDI command parser is not used.
    lastExtended_ = cueTexts.claims && cueTexts.claims(text);
    if (lastExtended_) {
        lastOk_ = cueTexts.parse && cueTexts.parse(text);
        return lastOk_;
    }
    const MidiCommandParse r = ParseMidiCommand(text, handler_.Channel(), last_);
    // The same-channel warning does not stop the parse, so a text can draw the warning and still
    // be ok.
    if (r.sameChannelAsInput)
        op_.MessageDlg({MidiCommandProblemTitle(), MidiSameChannelWarning(), MsgKind::Warning, mbOK, mbOK});
    if (!r.problem.isEmpty())
        op_.MessageDlg({MidiCommandProblemTitle(), r.problem, MsgKind::Error, mbOK, mbOK});
    // lastOk_ follows every parse, so a failed parse blocks MidiCue even though last_ keeps the
    // earlier message. last_ also supplies D2 for a two-part text: "C1.5" after "91.3C.40" keeps
    // D2 0x40.
    lastOk_ = r.ok;
    if (r.ok) last_ = r.message;
    return r.ok;
}

bool MidiLink::MidiCue() {
    if (!lastOk_) {
        // Sending the message of an earlier cue instead would be worse than sending nothing.
        Log(QStringLiteral("Midi cue not sent: its command text is not a MIDI command"));
        return false;
    }
    // Extended texts are sent through their own callback; without one, the cue counts as not sent.
    if (lastExtended_) return cueTexts.send && cueTexts.send();
    if (!out_.IsOpen()) {
        op_.MessageDlg(
            {QStringLiteral("MIDI interface problem"),
             QStringLiteral("You have not yet selected a MIDI output device.\r\nPlease go to Options > "
                            "Set MIDI Output Port to do so."),
             MsgKind::Warning, mbOK, mbOK});
        return false;
    }
    // A failed send returns false here without a box or a log.
    if (!out_.Send(last_)) return false;
    if (LogLevel() > 0) {
        const auto hex = [](std::uint8_t b) {
            // Each byte is written as two upper-case hex digits; for example, status 0x91 prints
            // as "91" and data 0x05 as "05".
            return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        };
        Log(QStringLiteral("Midi out ") + hex(last_.status) + QLatin1Char(' ') + hex(last_.data1) +
            QLatin1Char(' ') + hex(last_.data2));
    }
    return true;
}

}  // namespace nv
