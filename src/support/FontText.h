#pragma once
// The text form of a font in an ini file: key "Font" = name,charset,colour,size,style, with the
// colour a Windows colour value (0x00BBGGRR) and the style the sum of the style bits below.
// Kept free of Qt Gui so the headless core can store and read fonts; the window turns a FontSpec
// into a QFont.
#include <QString>

namespace nv {

class IniFile;

inline constexpr int kFontBold = 1 << 0;
inline constexpr int kFontItalic = 1 << 1;
inline constexpr int kFontUnderline = 1 << 2;
inline constexpr int kFontStrikeOut = 1 << 3;

struct FontSpec {
    QString name;
    int charset = 1;  // the Windows "default" character set
    int color = 0;    // Windows colour value
    int size = 8;     // points
    int style = 0;    // kFontBold | kFontItalic | kFontUnderline | kFontStrikeOut

    bool operator==(const FontSpec&) const = default;
};

void SaveFont(IniFile& ini, const QString& section, const FontSpec& font);

// Reads "Font" of the section into `font`. A missing key, an empty part or a part that is not a
// number keeps the font's current value for that part; style bits other than the four above are
// dropped. Never fails.
void LoadFont(const IniFile& ini, const QString& section, FontSpec& font);

}  // namespace nv
