#pragma once
// One open MIDI output.
//
// Threads: main thread, except Send and SendRaw, which any thread may call (the time-code output
// sends its quarter frames from a thread of its own); a lock keeps them apart from each other and
// from Open and Close.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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
    // Sends bytes as one message (a SysEx, a quarter frame); false when no port is open or the
    // back end refused them.
    bool SendRaw(const std::uint8_t* bytes, std::size_t size);

  private:
    mutable std::mutex lock_;
    std::unique_ptr<RtMidiOut> out_;
    QString name_;
};

}  // namespace nv
