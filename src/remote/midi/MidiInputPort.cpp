/*
 * Opens one RtMidi input and receives its bytes on the back end's thread through a static
 * callback. With a system queue, system messages go there stamped with their arrival time. Other
 * bytes are cut into channel messages by the parser and pushed onto the input queue. `wake` is
 * called only when a message came out. Open first closes any earlier port, and Close cancels the
 * callback before the client is destroyed.
 */
#include "remote/midi/MidiInputPort.h"

#include <RtMidi.h>

#include <chrono>

#include "remote/midi/MidiInputQueue.h"
#include "remote/midi/MidiSystemQueue.h"
#include "support/Log.h"

namespace nv {

MidiInputPort::MidiInputPort(MidiInputQueue& queue, std::function<void()> wake, MidiSystemQueue* system)
    : queue_(queue), wake_(std::move(wake)), system_(system) {}

MidiInputPort::~MidiInputPort() {
    Close();
}

bool MidiInputPort::Open(const MidiPortAddress& port) {
    Close();
    try {
        auto in = std::make_unique<RtMidiIn>(static_cast<RtMidi::Api>(port.api),
                                             MidiPortDirectory::ClientName().toStdString());
        // Active sensing never reaches the show; SysEx (MIDI Show Control, time-code locates) and
        // time code do when someone reads them (clock bytes are dropped by the parser).
        const bool system = system_ != nullptr;
        // RtMidi's order is SysEx, timing, active sensing. Without a system queue all three are
        // ignored.
        in->ignoreTypes(!system, !system, true);
        // Resetting the parser keeps state from the previous port out of this port's first bytes.
        parser_.Reset();
        // The callback is set before the port opens, so bytes arriving right after opening go
        // through Deliver.
        in->setCallback(&MidiInputPort::Deliver, this);
        in->openPort(port.index, "Norvane MIDI In");
        // On failure `in` is destroyed at scope exit and in_ stays empty, so IsOpen stays false.
        if (!in->isPortOpen()) {
            Log(QStringLiteral("Midi input ") + port.name + QStringLiteral(" did not open"));
            return false;
        }
        // in_ and name_ are set only after a successful open.
        in_ = std::move(in);
        name_ = port.name;
        return true;
    } catch (const RtMidiError& e) {
        Log(QStringLiteral("Midi input ") + port.name + QStringLiteral(": ") +
            QString::fromStdString(e.getMessage()));
        return false;
    }
}

void MidiInputPort::Close() {
    if (!in_) return;
    try {
        in_->cancelCallback();
        in_->closePort();
    } catch (const RtMidiError& e) {
        Log(QStringLiteral("Midi input ") + name_ + QStringLiteral(": ") +
            QString::fromStdString(e.getMessage()));
    }
    // Destroying the client joins ALSA's reader thread or deactivates the JACK client.
    in_.reset();
    name_.clear();
}

void MidiInputPort::Deliver(double, std::vector<unsigned char>* bytes, void* self) {
    auto* port = static_cast<MidiInputPort*>(self);
    // A null or empty delivery is ignored.
    if (!bytes || bytes->empty()) return;
    if (port->system_ && IsShowSystemMessage(bytes->data(), bytes->size())) {
        // The stamp is taken on the delivery thread in steady-clock nanoseconds, so it records the
        // arrival and not when the main thread gets to it.
        const std::int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
        // A system message never reaches the parser, and one the system queue refuses wakes
        // nobody.
        if (port->system_->Push(bytes->data(), bytes->size(), at)) port->wake_();
        return;
    }
    bool any = false;
    port->parser_.Feed(bytes->data(), bytes->size(), [&](const MidiShortMessage& m) {
        port->queue_.Push(m);
        any = true;
    });
    if (any) port->wake_();
}

}  // namespace nv
