/*
 * Turns SysEx bytes from a MIDI port into show actions. Take parses the bytes with ParseMsc,
 * filters them by device id and command format with MscAccepts, and hands the messages it accepts
 * to Run. Run queues messages in pending_ and drains that queue in order, guarded by running_. A
 * message that arrives while an earlier one is still being acted on therefore waits its turn
 * instead of entering Act a second time. Act maps each command to ShowCommands calls, resolves cue
 * numbers to rows through RowOf, and reports every problem to the operator port through Tell.
 */
#include "remote/msc/MscInput.h"

#include "remote/ShowCommands.h"
#include "remote/msc/MscCueMatch.h"
#include "support/Log.h"
#include "support/OperatorPort.h"

namespace nv {
namespace {
const QString kKind = QStringLiteral("msc");
// Queued messages beyond this are dropped (and told): a sender in a loop must not pile up a show.
constexpr std::size_t kMaxPending = 256;
}  // namespace

// Builds the text in this order: the command name, the time as four two-digit fields (the
// fractional part is left out), the non-empty cue fields in the order number, list, path, then
// SET's control and value or FIRE's macro. For example, TIMED_GO with time 1:2:3:4 and cue "12"
// gives "TIMED_GO 01:02:03:04 12".
QString MscText(const MscMessage& m) {
    QString t = QString::fromStdString(MscCommandName(m.command));
    if (m.time)
        t += QStringLiteral(" %1:%2:%3:%4")
                 .arg(m.time->hours, 2, 10, QLatin1Char('0'))
                 .arg(m.time->minutes, 2, 10, QLatin1Char('0'))
                 .arg(m.time->seconds, 2, 10, QLatin1Char('0'))
                 .arg(m.time->frames, 2, 10, QLatin1Char('0'));
    for (const std::string* f : {&m.cueNumber, &m.cueList, &m.cuePath})
        if (!f->empty()) t += QLatin1Char(' ') + QString::fromStdString(*f);
    if (m.command == static_cast<std::uint8_t>(MscCommand::Set))
        t += QStringLiteral(" %1 %2").arg(m.control).arg(m.value);
    if (m.command == static_cast<std::uint8_t>(MscCommand::Fire)) t += QStringLiteral(" %1").arg(m.macro);
    return t;
}

MscInput::MscInput(ShowCommands& show, OperatorPort& op, CueCalls cueCalls, MscSettings settings)
    : show_(show), op_(op), cueCalls_(std::move(cueCalls)), settings_(settings) {}

bool MscInput::Take(const std::uint8_t* bytes, std::size_t size) {
    const auto m = ParseMsc(bytes, size);
    if (!m) {
        // A malformed MSC message is told; other SysEx (time code, a desk's own) is not ours.
        if (size >= 4 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[3] == 0x02) {
            Tell(QStringLiteral("MSC: a message that breaks the MSC rules was ignored"));
            return true;
        }
        return false;
    }
    // A message for another device or format is still claimed with true, but it only reaches the
    // log, and only when logging is on.
    if (!MscAccepts(*m, settings_.deviceId, settings_.commandFormat)) {
        if (LogLevel() > 0)
            Log(QStringLiteral("MSC for device %1, format %2 is not for us: ").arg(m->deviceId).arg(m->commandFormat) +
                MscText(*m));
        return true;
    }
    Run(*m);
    return true;
}

void MscInput::Run(const MscMessage& message) {
    // The limit is checked before the push, so pending_ never holds more than kMaxPending
    // messages. An overflowing message is reported and lost.
    if (pending_.size() >= kMaxPending) {
        Tell(QStringLiteral("MSC: messages arrive faster than cues can be prepared; ") + MscText(message) +
             QStringLiteral(" was dropped"));
        return;
    }
    pending_.push_back(message);
    // When running_ is set, an outer Run further up the stack is draining the queue; its while
    // loop picks this message up after the current one.
    if (running_) return;  // taken up by the running call once its message is done
    running_ = true;
    while (!pending_.empty()) {
        // The message is copied and popped before Act. A nested Run that pushes during Act then
        // only appends behind it, and the queue front is always the next message still to run.
        const MscMessage m = pending_.front();
        pending_.pop_front();
        Act(m);
    }
    running_ = false;
}

void MscInput::Tell(const QString& text, bool problem) {
    op_.Notice(kKind, text, problem ? NoticeLevel::Warning : NoticeLevel::Info);
}

// Asks cueCalls_ for the current cue calls (an empty list when none is set), and MscCueRow matches
// the number against them. Any result that is negative or not below RowCount is reported, and
// callers treat a negative return as no row.
int MscInput::RowOf(const MscMessage& m, const QString& what) {
    const QString number = QString::fromStdString(m.cueNumber);
    const int row = MscCueRow(cueCalls_ ? cueCalls_() : std::vector<QString>{}, number);
    if (row < 0 || row >= show_.RowCount())
        Tell(QStringLiteral("MSC ") + what + QLatin1Char(' ') + number + QStringLiteral(": no cue has the cue call ") +
             number);
    return row < show_.RowCount() ? row : -1;
}

void MscInput::Act(const MscMessage& m) {
    LogIfEnabled(QStringLiteral("MSC ") + MscText(m));
    // Without an open show, or with a show that has no rows, every command is reported and does
    // nothing. This check also guarantees that row 0 exists for RESET.
    if (!show_.ShowLoaded() || show_.RowCount() == 0) {
        Tell(QStringLiteral("MSC ") + MscText(m) + QStringLiteral(": no show is open"));
        return;
    }
    const bool numbered = !m.cueNumber.empty();
    switch (static_cast<MscCommand>(m.command)) {
        case MscCommand::Go:
        case MscCommand::TimedGo: {
            // A numbered GO selects and prepares its cue first; an unmatched number returns before
            // the Go. An unnumbered GO fires the selected cue, and TIMED_GO's time is never read.
            if (numbered) {
                const int row = RowOf(m, QStringLiteral("GO"));
                if (row < 0) return;
                show_.SelectAndPrepare(row);
            }
            show_.GoTriggered(kKind);
            return;
        }
        case MscCommand::Stop:
        case MscCommand::GoOff:
            // STOP n and GO_OFF n both stop and rewind cue n. Without a number, STOP becomes Stop
            // All and GO_OFF becomes a plain Stop.
            if (numbered) {
                const int row = RowOf(m, QString::fromStdString(MscCommandName(m.command)));
                if (row >= 0) show_.StopAndRewind(row);
            } else if (m.command == static_cast<std::uint8_t>(MscCommand::Stop)) {
                show_.StopAll();
            } else {
                show_.Stop();
            }
            return;
        case MscCommand::AllOff:
            show_.StopAll();
            return;
        case MscCommand::Resume:
            show_.Resume();
            return;
        // ParseMsc rejects a LOAD that has no cue number, so a parsed LOAD always reaches a
        // lookup.
        case MscCommand::Load: {
            const int row = RowOf(m, QStringLiteral("LOAD"));
            if (row >= 0) show_.SelectAndPrepare(row);
            return;
        }
        case MscCommand::Reset:
            show_.StopAll();
            show_.SelectAndPrepare(0);
            return;
        case MscCommand::Fire:
            // The hot key's row is looked up first, so a macro no cue uses is reported instead of
            // being passed to PlayFkey.
            if (show_.HotKeyRow(m.macro) < 0) {
                Tell(QStringLiteral("MSC FIRE %1: no cue has hot key %1").arg(m.macro));
                return;
            }
            show_.PlayFkey(m.macro);
            return;
        // SET, RESTORE and unnamed commands end here with an informational notice (problem is
        // false), not a warning.
        default:
            Tell(QStringLiteral("MSC ") + MscText(m) + QStringLiteral(": this program has nothing that command reaches"),
                 false);
            return;
    }
}

}  // namespace nv
