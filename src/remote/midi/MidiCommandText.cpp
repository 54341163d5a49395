#include "remote/midi/MidiCommandText.h"

#include <QStringList>
#include <optional>

namespace nv {
namespace {

std::optional<int> Hex(QString part) {
    if (part.startsWith(QLatin1Char('$'))) part.remove(0, 1);
    if (part.isEmpty()) return std::nullopt;
    bool ok = false;
    const int v = part.toInt(&ok, 16);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<int> Decimal(const QString& part) {
    bool ok = false;
    const int v = part.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

bool DataByte(int v) {
    return v >= 0 && v <= 0x7F;
}

}  // namespace

QString MidiCommandProblemTitle() {
    return QStringLiteral("Midi Command problem");
}

QString MidiSameChannelWarning() {
    return QStringLiteral("Device number cannot be the same as MidiChannel\r(defined in the .ini file)");
}

MidiCommandParse ParseMidiCommand(const QString& text, int midiChannel, const MidiShortMessage& previous) {
    MidiCommandParse r;
    const QString upper = text.trimmed().toUpper();
    if (!upper.contains(QLatin1Char('.'))) {
        r.problem = QStringLiteral("Midi commands must have at least one \".\".");
        return r;
    }
    const QStringList parts = upper.split(QLatin1Char('.'));
    if (parts.size() > 3) return r;

    QString ss = parts[0];
    if (ss.startsWith(QLatin1Char('$'))) ss.remove(0, 1);
    if (ss.size() != 2) return r;
    const QChar channelDigit = ss.at(1);
    if (channelDigit == QLatin1Char('0')) {
        r.problem = QStringLiteral("Device number cannot be 0.");
        return r;
    }
    // A letter as channel digit does not convert: the command is refused without a box.
    if (!channelDigit.isDigit()) return r;
    const std::optional<int> status = Hex(ss);
    // Only bytes that start a short message can be sent as one (a data byte or a lone SysEx end
    // would reach the device as garbage).
    if (!status || *status < 0x80 || MidiMessageLength(static_cast<std::uint8_t>(*status)) == 0) return r;
    const int digit = channelDigit.digitValue();
    r.sameChannelAsInput = midiChannel >= 1 && digit == midiChannel - 1;

    r.message.status = static_cast<std::uint8_t>(*status);
    if (parts.size() == 2) {
        // A lone data byte is decimal, "C1.5" is program 5; an empty or unreadable one is 0.
        const int d1 = Decimal(parts[1]).value_or(0);
        if (!DataByte(d1)) return r;
        r.message.data1 = static_cast<std::uint8_t>(d1);
        r.message.data2 = previous.data2;
    } else {
        const std::optional<int> d1 = Hex(parts[1]);
        const bool d1Dollar = parts[1].startsWith(QLatin1Char('$'));
        const std::optional<int> d2 =
            d1Dollar && !parts[2].startsWith(QLatin1Char('$')) ? Decimal(parts[2]) : Hex(parts[2]);
        if (!d1 || !d2 || !DataByte(*d1) || !DataByte(*d2)) return r;
        r.message.data1 = static_cast<std::uint8_t>(*d1);
        r.message.data2 = static_cast<std::uint8_t>(*d2);
    }
    r.ok = true;
    return r;
}

}  // namespace nv
