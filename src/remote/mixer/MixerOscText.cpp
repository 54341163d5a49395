/*
 * Converts a mixer command text into an OSC datagram in two steps. StrToOsc cuts the text into
 * words with Words and reads the value for its type. MixerOscDatagram then writes the address, a
 * four-byte type tag and the value, using the padding and byte-order helpers. A message carrying
 * an error is not passed on; MixerLink stops the cue at it.
 */
#include "remote/mixer/MixerOscText.h"

#include <QStringList>
#include <cmath>
#include <cstring>

#include "support/Win1252.h"

namespace nv {
namespace {

QStringList Words(const QString& text) {
    QStringList words;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // The loop runs to i == n so that a trailing blank yields an empty last word: "/ch/05/mix/on
    // ,i " splits into "/ch/05/mix/on", ",i" and "".
    while (i <= n) {
        if (i < n && text[i] == QLatin1Char('"')) {
            const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? n : close + 1;
            words << text.mid(i, end - i);
            // The blank after the closing quote separates this word from the next.
            i = (end < n && text[end] == QLatin1Char(' ')) ? end + 1 : end;
            // Without this break, a quoted word ending the text would leave i at n and add an
            // empty word.
            if (end >= n) break;
        } else {
            qsizetype blank = text.indexOf(QLatin1Char(' '), i);
            if (blank < 0) blank = n;
            words << text.mid(i, blank - i);
            i = blank + 1;
        }
    }
    return words;
}

// Bytes with 1 to 4 NULs after them, up to the next multiple of 4.
void AppendPadded(QByteArray& out, const QByteArray& bytes) {
    out += bytes;
    // A 2-byte "/a" gets 2 NULs and a 4-byte "/abc" gets 4, so the string always ends in at least
    // one NUL.
    out += QByteArray(4 - bytes.size() % 4, '\0');
}

void AppendBigEndian(QByteArray& out, quint32 value) {
    out += char((value >> 24) & 0xFF);
    out += char((value >> 16) & 0xFF);
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

}  // namespace

MixerOscMessage StrToOsc(const QString& command) {
    MixerOscMessage m;
    if (!command.startsWith(QLatin1Char('/'))) return m;
    const QStringList words = Words(command);
    m.address = words.value(0);
    QString type = words.value(1);
    if (type.startsWith(QLatin1Char(','))) type.remove(0, 1);
    m.type = type;
    m.text = words.value(2);
    m.hasType = !m.type.isEmpty();
    if (m.type == QLatin1String("i")) {
        bool ok = false;
        const int value = m.text.toInt(&ok, 10);
        // An empty or non-numeric value gives 0, so '/ch/05/mix/on ,i ' with no state sends 0.
        m.intValue = ok ? value : 0;
    } else if (m.type == QLatin1String("f")) {
        bool ok = false;
        const double value = m.text.toDouble(&ok);
        const float single = static_cast<float>(value);
        // A fader set to infinity or NaN is a typing slip, not a level.
        if (ok && std::isfinite(single)) {
            m.floatValue = single;
        } else {
            m.error = QStringLiteral("Mixer command \"%1\": \"%2\" is not a valid floating point value")
                          .arg(command, m.text);
        }
    }
    return m;
}

QByteArray MixerOscDatagram(const MixerOscMessage& message) {
    QByteArray out;
    if (message.address.isEmpty()) return out;
    AppendPadded(out, ToAnsi(message.address));
    if (!message.hasType) {
        // A message without a type still carries the empty tag "," padded to four bytes.
        out += QByteArray(",\0\0\0", 4);
    } else if (message.type == QLatin1String("s")) {
        out += QByteArray(",s\0\0", 4);
        AppendPadded(out, ToAnsi(message.text));
    } else if (message.type == QLatin1String("i")) {
        out += QByteArray(",i\0\0", 4);
        AppendBigEndian(out, static_cast<quint32>(message.intValue));
    } else if (message.type == QLatin1String("f")) {
        out += QByteArray(",f\0\0", 4);
        quint32 bits = 0;
        // memcpy copies the float's bit pattern unchanged; AppendBigEndian then writes it most
        // significant byte first, as OSC numbers are.
        std::memcpy(&bits, &message.floatValue, sizeof bits);
        AppendBigEndian(out, bits);
    }
    return out;
}

}  // namespace nv
