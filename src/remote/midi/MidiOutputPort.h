#pragma once
// One open MIDI output.
//
// Threads: main thread only.
#include <QString>
#include <memory>

#include "remote/midi/MidiPortDirectory.h"
#include "remote/midi/MidiShortMessage.h"

class RtMidiOut;

namespace nv {

class MidiOutputPort {
  public:
    MidiOutputPort();
    ~MidiOutputPort();
    MidiOutputPort(const MidiOutputPort&) = delete;
    MidiOutputPort& operator=(const MidiOutputPort&) = delete;

    bool Open(const MidiPortAddress& port);
    void Close();
    bool IsOpen() const { return out_ != nullptr; }
    QString Name() const { return name_; }
    // Sends the message with as many bytes as its status calls for; false when no port is open or
    // the back end refused it.
    bool Send(const MidiShortMessage& message);

  private:
    std::unique_ptr<RtMidiOut> out_;
    QString name_;
};

}  // namespace nv
