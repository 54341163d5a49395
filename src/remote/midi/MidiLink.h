#pragma once
// MIDI for the show: the input whose notes and program changes fire and select cues, the output
// MIDI output cues send on, the choice of both ports by name, and a watch that notices a port
// going away (reported once; the show goes on) and coming back (opened again by itself).
//
// A port is kept by its display name (MidiPortName.h). A saved port that is not there at start is
// not forgotten: it opens when it appears, and its name is what the settings keep. Choosing a port
// that then cannot be opened sets the choice back to "None", with a message.
//
// Threads: main thread only. The input's messages cross from the back end's thread through a
// lock-free queue and an eventfd (MidiInputPort, MidiWakeup).
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "remote/midi/MidiInputHandler.h"
#include "remote/midi/MidiInputPort.h"
#include "remote/midi/MidiInputQueue.h"
#include "remote/midi/MidiOutputPort.h"
#include "remote/midi/MidiPortDirectory.h"
#include "remote/midi/MidiShortMessage.h"
#include "remote/midi/MidiSystemQueue.h"
#include "remote/midi/MidiWakeup.h"

namespace nv {

class OperatorPort;
class ShowCommands;

struct MidiSettings {
    QString inPort = QStringLiteral("None");
    QString outPort = QStringLiteral("None");
    int channel = 1;  // the channel input listens on, 1..16; 0 listens on all
};

class MidiLink : public QObject {
  public:
    static QString None() { return QStringLiteral("None"); }

    MidiLink(MidiSettings settings, OperatorPort& op, ShowCommands& show);
    ~MidiLink() override;

    // Start-up: the saved ports are looked up and opened; the watch starts.
    void GetMidi();
    // The entries of the two port menus after "None", listed now.
    QStringList InputPorts();
    QStringList OutputPorts();
    // The chosen ports ("None" for none) as the settings keep them.
    QString InputName() const { return inName_; }
    QString OutputName() const { return outName_; }
    bool InputOpen() const { return in_.IsOpen(); }
    bool OutputOpen() const { return out_.IsOpen(); }

    // A menu entry was chosen: both ports are closed and the chosen ones opened again. "None"
    // closes only the port of its own menu.
    void ChooseInput(const QString& name);
    void ChooseOutput(const QString& name);
    void OpenDevs();
    void CloseDevs();

    // Parses a MIDI output cue's command text into the message the next MIDI cue sends; the
    // refusals and the same-channel warning are shown to the operator.
    bool ParseMidi(const QString& text);
    // The MIDI output cue: sends the message parsed last. False (nothing sent) when that text was
    // not valid or no output is open ("MIDI interface problem").
    bool MidiCue();
    MidiShortMessage LastParsed() const { return last_; }

    // The output port was chosen and opened (the editor then offers MIDI output cues).
    std::function<void()> onOutputChosen;

    // SysEx (MIDI Show Control, time-code locates) and time-code quarter frames from the input, on
    // the main thread in the order they arrived (dropped while it is not set).
    std::function<void(const MidiSystemMessage&)> onSystem;
    // MIDI cue texts beyond the short messages ("MSC GO 12", "MTC PLAY 01:00:00:00"). When
    // `claims` takes a cue's text, `parse` reads it at selection (false when it is not valid; it
    // tells the operator why) and `send` sends it at Go.
    struct CueTextExtension {
        std::function<bool(const QString& text)> claims;
        std::function<bool(const QString& text)> parse;
        std::function<bool()> send;
    };
    CueTextExtension cueTexts;
    // Sends bytes as one message on the output (any thread); false when no output is open.
    bool SendRaw(const std::uint8_t* bytes, std::size_t size) { return out_.SendRaw(bytes, size); }

    // Checks now for ports gone or back (the watch does it every two seconds).
    void Watch();

  private:
    enum class Opening { Opened, Missing, Failed };
    // A port that is there but does not open is reported and the choice goes back to "None".
    Opening OpenInput();
    Opening OpenOutput();
    void Notification();

    OperatorPort& op_;
    MidiSettings settings_;
    QString inName_;
    QString outName_;
    bool inLost_ = false;  // chosen but not there (at start, or went away)
    bool outLost_ = false;
    MidiShortMessage last_;
    bool lastOk_ = false;
    bool lastExtended_ = false;  // the last cue text parsed was one of `cueTexts`

    MidiPortDirectory ports_;
    MidiInputQueue queue_;
    MidiSystemQueue systemQueue_;
    MidiWakeup wakeup_;
    MidiInputHandler handler_;
    MidiInputPort in_;
    MidiOutputPort out_;
    QTimer watch_;
};

}  // namespace nv
