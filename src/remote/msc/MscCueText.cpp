/*
 * Turns the text of an MSC cue into SysEx bytes. ParseMscCueText splits the text into words and
 * looks the command up by name. It reads the words after it by that command's rules into an
 * MscMessage and hands the message to BuildMsc. Every failure returns at once with a problem text
 * for the operator and no bytes. The helpers above check the argument shapes: cue numbers, times
 * and bounded whole numbers.
 */
#include "remote/msc/MscCueText.h"

#include <QRegularExpression>
#include <QStringList>

#include "remote/msc/MscMessage.h"

namespace nv {
namespace {

bool IsCueNumber(const QString& s) {
    // Accepts "12", "12." and ".5"; rejects ".", "1.2.3" and signs.
    static const QRegularExpression re(QStringLiteral("^(\\d+(\\.\\d*)?|\\.\\d+)$"));
    return re.match(s).hasMatch();
}

bool ReadTime(const QString& s, MscTime& t) {
    // The fourth field and its separator are optional; when missing, the field captures empty and
    // toInt gives 0 frames.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})(?:[:;.](\\d{1,2}))?$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    t.hours = m.captured(1).toInt();
    t.minutes = m.captured(2).toInt();
    t.seconds = m.captured(3).toInt();
    t.frames = m.captured(4).toInt();
    // Example: "25:00:00" matches the pattern but fails here, because hours must be below 24.
    return t.hours < 24 && t.minutes < 60 && t.seconds < 60 && t.frames < 30;
}

bool ReadNumber(const QString& s, int max, int& out) {
    bool ok = false;
    out = s.toInt(&ok);
    // A failed toInt gives false even though out was written.
    return ok && out >= 0 && out <= max;
}

}  // namespace

bool IsMscCueText(const QString& text) {
    const QString t = text.trimmed();
    // The word must end after three letters: "msc go" qualifies, "MSCX" does not.
    return t.size() >= 3 && t.left(3).compare(QLatin1String("MSC"), Qt::CaseInsensitive) == 0 &&
           (t.size() == 3 || t[3].isSpace());
}

MscCueParse ParseMscCueText(const QString& text, std::uint8_t deviceId, std::uint8_t commandFormat) {
    MscCueParse r;
    // simplified collapses runs of whitespace, so "MSC   GO  12" splits into three words.
    QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto fail = [&](const QString& why) {
        r.problem = why;
        return r;
    };
    if (words.size() < 2 || words[0].compare(QLatin1String("MSC"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("An MSC cue names its command: \"MSC GO 12\"."));
    const auto command = MscCommandByName(words[1].toStdString());
    if (!command) return fail(QStringLiteral("\"%1\" is no MSC command.").arg(words[1]));
    MscMessage m;
    m.deviceId = deviceId;
    m.commandFormat = commandFormat;
    m.command = *command;
    QStringList args = words.mid(2);
    switch (static_cast<MscCommand>(m.command)) {
        case MscCommand::TimedGo: {
            MscTime t;
            if (args.isEmpty() || !ReadTime(args.front(), t))
                return fail(QStringLiteral("MSC TIMED_GO needs a time first: \"MSC TIMED_GO 00:00:05:00 12\"."));
            m.time = t;
            args.removeFirst();
            // Once the time is taken off, TIMED_GO reads cue, list and path exactly like GO.
            [[fallthrough]];
        }
        case MscCommand::Go:
        case MscCommand::Stop:
        case MscCommand::Resume:
        case MscCommand::GoOff:
        case MscCommand::Load: {
            if (args.size() > 3) return fail(QStringLiteral("An MSC cue has at most a cue number, a list and a path."));
            for (const QString& a : args)
                if (!IsCueNumber(a)) return fail(QStringLiteral("\"%1\" is no MSC cue number (digits and one \".\").").arg(a));
            // Arguments fill cue number, list and path in that order; the size check above keeps
            // the index below 3.
            std::string* fields[] = {&m.cueNumber, &m.cueList, &m.cuePath};
            for (int i = 0; i < args.size(); ++i)
                *fields[i] = args[i].toStdString();
            if (m.command == static_cast<std::uint8_t>(MscCommand::Load) && m.cueNumber.empty())
                return fail(QStringLiteral("MSC LOAD needs a cue number."));
            break;
        }
        case MscCommand::Set:
            if (args.size() != 2 || !ReadNumber(args[0], 16383, m.control) || !ReadNumber(args[1], 16383, m.value))
                return fail(QStringLiteral("MSC SET needs a control number and a value, 0 to 16383."));
            break;
        case MscCommand::Fire:
            if (args.size() != 1 || !ReadNumber(args[0], 127, m.macro))
                return fail(QStringLiteral("MSC FIRE needs a macro number, 0 to 127."));
            break;
        // Every other command, ALL_OFF for one, must stand alone.
        default:
            if (!args.isEmpty()) return fail(QStringLiteral("MSC %1 takes nothing after it.").arg(words[1].toUpper()));
            break;
    }
    r.bytes = BuildMsc(m);
    // A receiver drops a longer message, so the cue would fire nothing.
    if (r.bytes.size() > kMscMaxMessage) {
        // The bytes are cleared so that a failed result never carries a message.
        r.bytes.clear();
        return fail(QStringLiteral("An MSC message is at most %1 bytes: shorten the cue number, list or path.")
                        .arg(kMscMaxMessage));
    }
    r.ok = true;
    return r;
}

}  // namespace nv
