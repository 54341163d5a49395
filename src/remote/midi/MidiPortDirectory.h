#pragma once
// The MIDI ports of the machine, of every back end that answers (the ALSA sequencer, then a JACK
// server when one runs), listed by the names the operator sees (MidiPortName.h). Norvane's own
// ports are left out, so the program never listens to itself.
//
// Threads: main thread only. Listing asks the back ends each time, so a port plugged in or taken
// away shows in the next list. A back end that is missing (no /dev/snd/seq, no JACK server) lists
// nothing and is asked again next time.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace nv {

// Where a port is found: the back end (an RtMidi API number) and the port's index in it.
struct MidiPortAddress {
    int api = 0;
    unsigned index = 0;
    QString name;  // display name
};

class MidiPortDirectory {
  public:
    // The name of the program's own clients (ports whose client part starts with it are ours).
    static QString ClientName();

    MidiPortDirectory();
    ~MidiPortDirectory();
    MidiPortDirectory(const MidiPortDirectory&) = delete;
    MidiPortDirectory& operator=(const MidiPortDirectory&) = delete;

    std::vector<MidiPortAddress> Inputs();
    std::vector<MidiPortAddress> Outputs();
    static QStringList Names(const std::vector<MidiPortAddress>& ports);
    // The port a saved name means now.
    std::optional<MidiPortAddress> FindInput(const QString& saved);
    std::optional<MidiPortAddress> FindOutput(const QString& saved);

  private:
    struct Backend;
    std::vector<std::unique_ptr<Backend>> backends_;
};

}  // namespace nv
