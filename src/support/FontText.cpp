/*
 * Writes and reads a FontSpec as one comma-separated ini value; on reading, each part replaces its
 * field only when it parses.
 */
#include "support/FontText.h"

#include <QStringList>

#include "support/Conversions.h"
#include "support/IniFile.h"

namespace nv {
namespace {

const QString kFontKey = QStringLiteral("Font");
constexpr int kStyleBits = kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut;

// An empty or malformed part leaves the field alone.
void TakeNumber(const QStringList& parts, qsizetype index, int& field) {
    if (index >= parts.size()) return;
    int value = 0;
    if (TryStrToInt(parts[index], value)) field = value;
}

}  // namespace

void SaveFont(IniFile& ini, const QString& section, const FontSpec& font) {
    // Joined piecewise: a name holding "%1" must not be taken for a placeholder.
    const QStringList parts{font.name, QString::number(font.charset), QString::number(font.color),
                            QString::number(font.size), QString::number(font.style & kStyleBits)};
    ini.WriteString(section, kFontKey, parts.join(u','));
}

void LoadFont(const IniFile& ini, const QString& section, FontSpec& font) {
    // The default of four commas splits into five empty parts, so a missing key changes nothing; a
    // value with fewer parts leaves the later fields alone through TakeNumber's bound check.
    QStringList parts = ini.ReadString(section, kFontKey, QStringLiteral(",,,,")).split(u',');
    for (QString& part : parts)
        part = part.trimmed();
    // split always returns at least one part, so parts[0] exists even for an empty value.
    if (!parts[0].isEmpty()) font.name = parts[0];
    TakeNumber(parts, 1, font.charset);
    TakeNumber(parts, 2, font.color);
    TakeNumber(parts, 3, font.size);
    int style = font.style;
    TakeNumber(parts, 4, style);
    font.style = style & kStyleBits;
}

}  // namespace nv
