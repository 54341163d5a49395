/*
 * Checks that a font is read from and written to an ini value of five comma-separated parts: name,
 * charset, colour, size and style. Any part that is empty or not a number leaves the font's
 * current value in place.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "TempDir.h"
#include "support/FontText.h"
#include "support/IniFile.h"

namespace nv {

// Lets gtest print a FontSpec readably when an equality check fails.
void PrintTo(const FontSpec& f, std::ostream* os) {
    *os << '"' << f.name.toStdString() << "\" " << f.charset << ' ' << f.color << ' ' << f.size << ' '
        << f.style;
}

namespace {

const FontSpec kCurrent{"Tahoma", 1, 0x00112233, 9, kFontItalic};

// Each load starts from kCurrent, so a field the line leaves alone shows up as kCurrent's value.
FontSpec Loaded(const test::TempDir& dir, const QByteArray& fontLine) {
    IniFile ini(dir.write("norvane.ini", "[Settings]\n" + fontLine + "\n"));
    FontSpec font = kCurrent;
    LoadFont(ini, "Settings", font);
    return font;
}

TEST(FontText, LoadsEachPartThatIsThere) {
    test::TempDir dir;
    struct Case {
        const char* line;
        FontSpec expected;
    };
    const Case cases[] = {
        // 255 is red as a Windows colour value.
        {"Font=Arial,0,255,14,1", {"Arial", 0, 255, 14, kFontBold}},
        {"Font=,,,,", kCurrent},
        {"NoFont=1", kCurrent},
        {"Font=", kCurrent},
        {"Font= Segoe UI , x , , 12", {"Segoe UI", 1, 0x00112233, 12, kFontItalic}},
        {"Font=Arial,0,-16777208,10,15", {"Arial", 0, -16777208, 10, 15}},
        {"Font=Arial,0,0,10,255", {"Arial", 0, 0, 10, 15}},  // only the four style bits exist
        {"Font=Arial,1.5,abc,99999999999,", {"Arial", 1, 0x00112233, 9, kFontItalic}},
        {"Font=Courier New,0,0,11,4,extra", {"Courier New", 0, 0, 11, kFontUnderline}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Loaded(dir, c.line), c.expected);
    }
}

TEST(FontText, SavesTheFiveParts) {
    test::TempDir dir;
    const QString path = dir.file("norvane.ini");
    IniFile ini(path);
    // Bold and strike-out are saved as 9; bold alone loads from 1 above, so strike-out adds 8.
    SaveFont(ini, "Settings", {"Arial", 0, 255, 14, kFontBold | kFontStrikeOut});
    // A name holding %1 and %2 must come back unchanged, with no placeholder filled in.
    SaveFont(ini, "Other", {"Odd %1 %2 name", 2, 3, 4, 0});
    ASSERT_TRUE(ini.UpdateFile());

    IniFile back(path);
    EXPECT_EQ(back.ReadString("Settings", "Font", ""), "Arial,0,255,14,9");
    FontSpec font = kCurrent;
    LoadFont(back, "Other", font);
    EXPECT_EQ(font, (FontSpec{"Odd %1 %2 name", 2, 3, 4, 0}));
}

}  // namespace
}  // namespace nv
