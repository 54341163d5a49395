/*
 * Builds the text messages sent to the web remote's page. Cue names are percent-encoded byte by
 * byte from their UTF-8 form, so no name carries a "|" or ",". The list and playing messages join
 * these encoded fields with those separators.
 */
#include "remote/web/WebRemoteTexts.h"

namespace nv::web {
namespace {

bool StaysAsItIs(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '@':
        case '_':
            return true;
        default:
            return false;
    }
}

}  // namespace

QString EncodeCueName(const QString& name) {
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = name.toUtf8();
    QString out;
    // Each byte yields at most three characters, so this is the largest the result can grow.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (StaysAsItIs(c)) {
            out.append(QLatin1Char(static_cast<char>(c)));
        } else if (c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            // High nibble, then low: the "&" byte 0x26 becomes "%26", and the "|" byte becomes
            // "%7C".
            out.append(QLatin1Char(kHex[c >> 4]));
            out.append(QLatin1Char(kHex[c & 0x0F]));
        }
    }
    return out;
}

QString CueListMessage(const QStringList& names) {
    // An empty list gives just "0"; the names "a b" and "c" give "2|a+b|c".
    QString out = QString::number(names.size());
    for (const QString& name : names) {
        out.append(QLatin1Char('|'));
        out.append(EncodeCueName(name));
    }
    return out;
}

QString NextMessage(int row) {
    return QStringLiteral("next") + QString::number(row);
}

QString PlayingMessage(const std::vector<PlayingCue>& cues) {
    QString text = QStringLiteral("playing");
    // Elapsed and remaining go through the name encoding too, so a "," or "|" in them cannot split
    // the fields.
    for (const PlayingCue& c : cues)
        text += QLatin1Char('|') + QString::number(c.row) + QLatin1Char(',') + EncodeCueName(c.elapsed) +
                QLatin1Char(',') + EncodeCueName(c.remaining);
    return text;
}

}  // namespace nv::web
