/*
 * Converts between Windows-1252 bytes and Qt's UTF-16 text through a 32-entry table for bytes
 * 0x80..0x9F, since every other byte is its own Latin-1 code point. Decoding looks the table up by
 * byte. Encoding goes through EncodeChar, which searches the table by character, so ToAnsi,
 * ToAnsiInto and AnsiKeepsWhole agree on which characters become '?'.
 */
#include "support/Win1252.h"

#include <QList>
#include <algorithm>
#include <array>

#include "support/SmallText.h"

namespace nv {
namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte is 0x80 plus the index where the character sits among the 32 entries; a character not
// in the table becomes '?'.
char EncodeChar(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QString FromAnsi(const char* bytes, qsizetype length) {
    // Cue files hold hundreds of thousands of short strings: one-character flags are shared,
    // the rest built in place.
    if (length == 0) return {};
    if (length == 1 &&
        (static_cast<unsigned char>(bytes[0]) < 0x80 || static_cast<unsigned char>(bytes[0]) >= 0xA0))
        return CharText(static_cast<unsigned char>(bytes[0]));
    // Each byte yields exactly one UTF-16 unit, so the loop writes every slot of the sized string.
    QString out(length, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

qsizetype ToAnsiInto(QStringView text, char* out, qsizetype capacity) {
    // Each unit gives at most one byte, so n never exceeds capacity; a pair split at the limit
    // writes '?' for its high half alone.
    const qsizetype units = std::min(text.size(), capacity);
    qsizetype n = 0;
    for (qsizetype i = 0; i < units && n < capacity; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out[n++] = static_cast<char>(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out[n++] = '?';  // one character outside the plane
            ++i;
        } else if (QChar::isSurrogate(u)) {
            out[n++] = '?';  // a half pair
        } else {
            out[n++] = EncodeChar(u);
        }
    }
    return n;
}

bool AnsiKeepsWhole(QStringView text, qsizetype capacity) {
    if (text.size() > capacity) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) continue;
        if (QChar::isSurrogate(u)) return false;
        const char e = EncodeChar(u);
        // A real '?' is below 0x80 and was skipped above, so '?' here means the lookup failed.
        if (e == '?') return false;
        const auto b = static_cast<unsigned char>(e);
        // The five undefined bytes read back as the control characters of their value.
        if (kHigh[b - 0x80] != u) return false;
    }
    return true;
}

QByteArray ToAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // toUcs4 joins a surrogate pair into one code point above 0xFFFF, which EncodeChar turns into
    // a single '?'.
    for (const char32_t c : text.toUcs4())
        out.append(EncodeChar(c));
    return out;
}

}  // namespace nv
