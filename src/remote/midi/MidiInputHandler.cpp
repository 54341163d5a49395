/*
 * Drains the MIDI input queue on the main thread and turns note, program and All Notes Off
 * messages into show actions, with at most one handled message per notification. The handling_
 * flag keeps a notification that arrives during a show action's nested waits from running inside
 * it. The `later` callback asks for another turn whenever messages remain.
 */
#include "remote/midi/MidiInputHandler.h"

#include "remote/ShowCommands.h"
#include "remote/midi/MidiInputQueue.h"
#include "support/Log.h"

namespace nv {
namespace {
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kAllNotesOff = 123;
}  // namespace

MidiInputHandler::MidiInputHandler(ShowCommands& show, MidiInputQueue& queue, std::function<void()> later)
    : show_(show), queue_(queue), later_(std::move(later)) {}

void MidiInputHandler::Notification() {
    if (handling_) return;  // taken up again when the running one is done
    if (const std::uint64_t dropped = queue_.TakeDropped())
        Log(QStringLiteral("Midi input: %1 messages arrived faster than they could be taken and were dropped")
                .arg(dropped));
    if (!show_.ShowLoaded()) {
        // Notes played before a show is open would fire the first show's cues when it arrives.
        while (queue_.Pop()) {
        }
        return;
    }
    handling_ = true;
    // Messages of other kinds or channels are skipped without ending the loop. Handle returns
    // false only for a program change naming a missing row, and then the next message is taken.
    while (const auto m = queue_.Pop()) {
        if (LogLevel() > 0) Log(QStringLiteral("Midi %1 %2 %3").arg(m->Kind()).arg(m->data1).arg(m->data2));
        if (!Listened(*m)) continue;
        if (Handle(*m)) break;
    }
    handling_ = false;
    // Messages left by the break, or pushed while handling, are taken after the event loop's turn
    // instead of here.
    if (!queue_.Empty() && later_) later_();
}

bool MidiInputHandler::Listened(const MidiShortMessage& m) const {
    const std::uint8_t kind = m.Kind();
    const bool ours = kind == kNoteOff || kind == kNoteOn || kind == kProgramChange ||
                      (kind == kControlChange && m.data1 == kAllNotesOff);
    // channel_ counts from 1 and MIDI channel numbers count from 0: MidiChannel 2 matches channel
    // number 1, and 0 matches every channel.
    return ours && (channel_ == 0 || m.Channel() == channel_ - 1);
}

int MidiInputHandler::RowOrFirst(int note, bool& exists) {
    // Note 1 means row 0. Note 0 gives row -1, which is logged as "Midi error in row -1", and row
    // 0 is selected instead.
    const int row = note - 1;
    exists = row >= 0 && row < show_.RowCount();
    if (exists) return row;
    Log(QStringLiteral("Midi error in row ") + QString::number(row));
    show_.SelectOnly(0);
    return 0;
}

bool MidiInputHandler::Handle(const MidiShortMessage& m) {
    if (m.Kind() == kControlChange) {
        show_.StopAll();
        // Preparing again only when rows exist means an empty show is only stopped.
        if (show_.RowCount() > 0) show_.SelectAndPrepare(show_.SelectedRow());
        return true;
    }
    // Notes and programs in a show without rows end the notification without touching the show.
    if (show_.RowCount() == 0) return true;
    bool exists = false;
    const int row = RowOrFirst(m.data1, exists);
    switch (m.Kind()) {
        case kProgramChange:
            if (!exists) return false;  // row 0 stays unprepared; the next message is taken
            show_.SelectAndPrepare(row);
            return true;
        case kNoteOn:
            if (m.data2 > 0) {
                show_.SelectAndPrepare(row);
                show_.GoTriggered(QStringLiteral("midi"));
                return true;
            }
            [[fallthrough]];  // a note on at velocity 0 is how most devices send a note off
        default:              // note off
            // For a missing row, row 0, already selected by RowOrFirst, is prepared here, and
            // nothing is stopped or paused.
            if (show_.SelectedRow() != row || !exists) show_.SelectAndPrepare(row);
            if (!exists) return true;
            if (m.data2 != 0)
                show_.StopAndRewind(row);
            else
                show_.PauseRow(row);
            return true;
    }
}

}  // namespace nv
