#pragma once
// Text in cue records, exports and the log is 8-bit Windows-1252 ("ANSI"), so that show files made
// on Windows read the same here. These convert between that and Qt's Unicode strings.
#include <QByteArray>
#include <QString>

namespace nv {

// Every byte maps to one character. The five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control characters of the same value, as Windows does.
QString FromAnsi(const char* bytes, qsizetype length);
inline QString FromAnsi(const QByteArray& bytes) {
    return FromAnsi(bytes.constData(), bytes.size());
}

// Characters without a Windows-1252 byte become '?'. Characters outside the Basic Multilingual
// Plane count as one character and become a single '?'.
QByteArray ToAnsi(const QString& text);

// The bytes of ToAnsi(text.left(capacity)), at most `capacity` of them, written to `out` without
// making a QByteArray; returns how many. For the strings of cue records, written by the ten thousand.
qsizetype ToAnsiInto(QStringView text, char* out, qsizetype capacity);
// Whether ToAnsiInto keeps every character of the text (FromAnsi of its bytes gives the text back).
bool AnsiKeepsWhole(QStringView text, qsizetype capacity);

}  // namespace nv
