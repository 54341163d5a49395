#pragma once
// One open MIDI input. Bytes arrive on the back end's thread (ALSA's reader thread, or JACK's
// real-time process thread), are cut into whole channel messages and pushed onto the queue; then
// `wake` tells the main thread. Nothing on that path blocks or allocates on our side.
//
// Threads: Open and Close on the main thread; Close returns once the back end's thread no longer
// delivers, so the queue and the wake may go after it.
#include <QString>
#include <functional>
#include <memory>

#include "remote/midi/MidiPortDirectory.h"
#include "remote/midi/MidiStreamParser.h"

class RtMidiIn;

namespace nv {

class MidiInputQueue;
class MidiSystemQueue;

class MidiInputPort {
  public:
    // `wake` must be safe to call from any thread and must not block. With `system`, SysEx and
    // time-code quarter frames are let through too and go there, stamped with their arrival.
    MidiInputPort(MidiInputQueue& queue, std::function<void()> wake, MidiSystemQueue* system = nullptr);
    ~MidiInputPort();
    MidiInputPort(const MidiInputPort&) = delete;
    MidiInputPort& operator=(const MidiInputPort&) = delete;

    // Opens and starts the port; false (with the reason logged) when it cannot.
    bool Open(const MidiPortAddress& port);
    void Close();
    bool IsOpen() const { return in_ != nullptr; }
    QString Name() const { return name_; }

  private:
    static void Deliver(double, std::vector<unsigned char>* bytes, void* self);

    MidiInputQueue& queue_;
    std::function<void()> wake_;
    MidiSystemQueue* system_ = nullptr;
    std::unique_ptr<RtMidiIn> in_;
    MidiStreamParser parser_;
    QString name_;
};

}  // namespace nv
