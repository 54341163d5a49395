/*
 * Wakes the main thread from another thread. Wake adds one to an eventfd counter, and the
 * QSocketNotifier then finds it readable. Readable reads the counter, which resets it, and calls
 * the handler once for however many wakes were folded together.
 */
#include "remote/midi/MidiWakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>

#include "support/Log.h"

namespace nv {

MidiWakeup::MidiWakeup(std::function<void()> handler) : handler_(std::move(handler)) {
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Without the descriptor no notifier is made and Wake returns at once, so the handler never
    // runs.
    if (fd_ < 0) {
        Log(QStringLiteral("Midi input cannot be heard: no event descriptor for it"));
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Readable(); });
}

MidiWakeup::~MidiWakeup() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void MidiWakeup::Wake() {
    if (fd_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter (never in practice) only means the main thread is already due to wake.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void MidiWakeup::Readable() {
    std::uint64_t count = 0;
    if (::read(fd_, &count, sizeof count) != sizeof count) return;
    if (handler_) handler_();
}

}  // namespace nv
