/*
 * Wraps one RtMidi output client. Open closes any previous port, then builds a client for the
 * address's back end and keeps it only once the port at its index reports open. Every path that
 * touches the client holds the one mutex, so a send from another thread never meets a half-closed
 * client. RtMidi errors are logged and become false.
 */
#include "remote/midi/MidiOutputPort.h"

#include <RtMidi.h>

#include "support/Log.h"

namespace nv {

MidiOutputPort::MidiOutputPort() = default;

MidiOutputPort::~MidiOutputPort() {
    Close();
}

bool MidiOutputPort::Open(const MidiPortAddress& port) {
    // Close takes the lock itself and std::mutex is not recursive, so it must run before the lock
    // is held here.
    Close();
    std::lock_guard hold(lock_);
    try {
        auto out = std::make_unique<RtMidiOut>(static_cast<RtMidi::Api>(port.api),
                                               MidiPortDirectory::ClientName().toStdString());
        out->openPort(port.index, "Norvane MIDI Out");
        if (!out->isPortOpen()) {
            Log(QStringLiteral("Midi output ") + port.name + QStringLiteral(" did not open"));
            return false;
        }
        out_ = std::move(out);
        name_ = port.name;
        return true;
    } catch (const RtMidiError& e) {
        Log(QStringLiteral("Midi output ") + port.name + QStringLiteral(": ") +
            QString::fromStdString(e.getMessage()));
        return false;
    }
}

void MidiOutputPort::Close() {
    std::lock_guard hold(lock_);
    if (!out_) return;
    try {
        out_->closePort();
    } catch (const RtMidiError& e) {
        Log(QStringLiteral("Midi output ") + name_ + QStringLiteral(": ") +
            QString::fromStdString(e.getMessage()));
    }
    // Reset even when closePort threw, so the port always ends up closed.
    out_.reset();
    name_.clear();
}

bool MidiOutputPort::Send(const MidiShortMessage& message) {
    const int length = MidiMessageLength(message.status);
    // A status such as 0xF0 has length 0 and sends nothing; 0xC0 has length 2, so data2 is left
    // off.
    if (length == 0) return false;
    const unsigned char bytes[3] = {message.status, message.data1, message.data2};
    return SendRaw(bytes, static_cast<std::size_t>(length));
}

bool MidiOutputPort::SendRaw(const std::uint8_t* bytes, std::size_t size) {
    std::lock_guard hold(lock_);
    if (!out_ || !bytes || size == 0) return false;
    try {
        out_->sendMessage(bytes, size);
        return true;
    } catch (const RtMidiError& e) {
        Log(QStringLiteral("Midi output ") + name_ + QStringLiteral(": ") +
            QString::fromStdString(e.getMessage()));
        return false;
    }
}

}  // namespace nv
