/*
 * Exercises the ini reader and writer against files written byte for byte. Lines are parsed into
 * sections and keys whose names ignore case. Writes change the matching line in place or add one,
 * and UpdateFile rewrites the whole file with a leading byte-order mark, keeping every line it did
 * not touch. The tests also cover encodings, line ends, duplicates, junk, refused names and failed
 * saves.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#include "TempDir.h"
#include "support/IniFile.h"

namespace nv {
namespace {

// The UTF-8 byte-order mark; every save starts with it, whether or not the file had one.
const QByteArray kBom("\xEF\xBB\xBF", 3);

class IniFileTest : public ::testing::Test {
  protected:
    // Every test uses the same file name inside its own temporary folder.
    QString Write(const QByteArray& bytes) { return dir_.write("norvane.ini", bytes); }
    QByteArray Saved() const { return test::TempDir::read(dir_.file("norvane.ini")); }

    test::TempDir dir_;
};

TEST_F(IniFileTest, ReadsWithAndWithoutByteOrderMarkAndSavesWithOne) {
    for (const QByteArray& prefix : {QByteArray(), kBom}) {
        SCOPED_TRACE(prefix.isEmpty() ? "no BOM" : "BOM");
        // The same content is tried with and without a leading mark; the CRLF endings are kept,
        // and the new key goes at the end of its section.
        IniFile ini(Write(prefix + "[Settings]\r\nStyle=Charcoal Dark Slate\r\n"));
        EXPECT_EQ(ini.ReadString("Settings", "Style", "x"), "Charcoal Dark Slate");
        ASSERT_TRUE(ini.WriteInteger("Settings", "Logging", 1));
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(Saved(), kBom + "[Settings]\r\nStyle=Charcoal Dark Slate\r\nLogging=1\r\n");
    }
}

TEST_F(IniFileTest, ReadsUtf16FilesAndLatinLines) {
    // Notepad's "Unicode" save, and a line left in Windows-1252 by an old editor.
    QStringEncoder toUtf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    IniFile utf16(Write(toUtf16(QString::fromUtf8("[CueFile]\nLast=Caf\xC3\xA9.cue\n"))));
    EXPECT_EQ(utf16.ReadString("CueFile", "Last", ""), QString::fromUtf8("Caf\xC3\xA9.cue"));

    // This line is not valid UTF-8, so it is read as Windows-1252 and the byte 0xE9 becomes é.
    IniFile ansi(Write("[CueFile]\nLast=C:\\Caf\xE9.cue\n"));
    EXPECT_EQ(ansi.ReadString("CueFile", "Last", ""), QString::fromUtf8("C:\\Caf\xC3\xA9.cue"));
}

TEST_F(IniFileTest, NamesIgnoreCaseAndMayHoldBlanks) {
    // Section and key names match ignoring case. Blanks around a key or value are dropped, while
    // the blank inside "Mixer Port" stays part of the name.
    IniFile ini(Write("[settings]\nRunmode=3\n  Mixer Port  =  10024  \n"));
    EXPECT_EQ(ini.ReadInteger("Settings", "RunMode", 0), 3);
    EXPECT_EQ(ini.ReadInteger("SETTINGS", "mixer port", 0), 10024);
    EXPECT_TRUE(ini.ValueExists("Settings", "Mixer Port"));
    EXPECT_FALSE(ini.ValueExists("Settings", "MixerPort"));

    ASSERT_TRUE(ini.WriteInteger("Settings", "RunMode", 4));
    ASSERT_TRUE(ini.WriteString("Settings", "Mixer IP", "10.0.0.2"));
    ASSERT_TRUE(ini.UpdateFile());
    // The existing line is updated in place with its own spelling; no second key appears.
    EXPECT_EQ(Saved(), kBom + "[settings]\nRunmode=4\n  Mixer Port  =  10024  \nMixer IP=10.0.0.2\n");
}

TEST_F(IniFileTest, IntegersAndBooleansFromText) {
    struct Case {
        const char* text;
        int asInt;    // read with default -7
        bool asBool;  // read with default true
    };
    // Only a whole decimal number in int range reads as an integer; anything else gives the
    // default -7. As a boolean, "0" alone reads false here, and every other text reads true.
    const Case cases[] = {
        {"0", 0, false},   {"1", 1, true}, {"-1", -1, true},   {" 42 ", 42, true},        {"abc", -7, true},
        {"1.5", -7, true}, {"", -7, true}, {"0x10", -7, true}, {"99999999999", -7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        IniFile ini(Write(QByteArray("[S]\nK=") + c.text + "\n"));
        EXPECT_EQ(ini.ReadInteger("S", "K", -7), c.asInt);
        EXPECT_EQ(ini.ReadBool("S", "K", true), c.asBool);
    }
}

TEST_F(IniFileTest, BooleansAreWrittenAsOneAndZero) {
    IniFile ini(dir_.file("norvane.ini"));
    ini.WriteBool("Settings", "AutoOpen", true);
    ini.WriteBool("Settings", "TimerDir", false);
    ASSERT_TRUE(ini.UpdateFile());
    // Lines added to a file that had no lines end in a bare newline.
    EXPECT_EQ(Saved(), kBom + "[Settings]\nAutoOpen=1\nTimerDir=0\n");
}

TEST_F(IniFileTest, MissingKeysAndSectionsGiveTheDefault) {
    IniFile ini(Write("[Settings]\nStyle=Dark\n"));
    EXPECT_EQ(ini.ReadString("Settings", "Clock", "HH:mm:ss ampm"), "HH:mm:ss ampm");
    EXPECT_EQ(ini.ReadInteger("DMX", "USB", 5), 5);
    EXPECT_FALSE(ini.SectionExists("DMX"));
    EXPECT_TRUE(ini.SectionExists("settings"));
}

TEST_F(IniFileTest, MissingFileIsCreatedByTheFirstWriteOnly) {
    const QString path = dir_.file("config/norvane/norvane.ini");
    {
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("Settings", "Logging", 0), 0);
        // Reading a missing file is not an error, and a save with no changes succeeds without
        // creating anything, folders included.
        EXPECT_TRUE(ini.UpdateFile());  // nothing changed: nothing to write
    }
    EXPECT_FALSE(QFile::exists(path));
    IniFile ini(path);
    // The first real change creates both missing folders as well as the file.
    ini.WriteInteger("Settings", "Logging", 2);
    ASSERT_TRUE(ini.UpdateFile()) << ini.errorString().toStdString();
    EXPECT_EQ(IniFile(path).ReadInteger("Settings", "Logging", 0), 2);
}

TEST_F(IniFileTest, UnknownLinesSurviveAWriteInPlace) {
    const QByteArray original =
        "; written by hand\r\n"
        "\r\n"
        "[Settings]\r\n"
        "Style=Dark\r\n"
        "FutureKey = keep me \r\n"
        "; end of settings\r\n"
        "\r\n"
        "[Plugins]\r\n"
        "x=1\r\n";
    IniFile ini(Write(original));
    ini.WriteString("Settings", "Style", "Light");
    ini.WriteInteger("Settings", "Logging", 1);
    ini.WriteBool("DMX", "USB", false);
    ASSERT_TRUE(ini.UpdateFile());
    // Comments, blank lines and unknown keys are kept byte for byte. The new Logging line goes
    // after the section's last key, ahead of the trailing comment and blank line, and the new DMX
    // section is added at the file's end after a blank line.
    EXPECT_EQ(Saved(), kBom +
                           "; written by hand\r\n"
                           "\r\n"
                           "[Settings]\r\n"
                           "Style=Light\r\n"
                           "FutureKey = keep me \r\n"
                           "Logging=1\r\n"
                           "; end of settings\r\n"
                           "\r\n"
                           "[Plugins]\r\n"
                           "x=1\r\n"
                           "\r\n"
                           "[DMX]\r\n"
                           "USB=0\r\n");
}

TEST_F(IniFileTest, BrokenLinesAndJunkNeverHideTheValidKeys) {
    const QByteArray junk("\x00\xFF\xFE\x80garbage\x01\x02", 13);
    // The last line has no line end and is still read.
    const QByteArray original = QByteArray("[Settings]\n") + "no equals sign here\n" + "=no key\n" + junk +
                                "\n" + "Logging=2\n" + "Bad\xC3(utf8=\xE2\x82\n" + "Runmode=5\n" + "[DMX\n" +
                                "USB=0\n" + "[CueFile]\n" + "Last=show.cue";
    IniFile ini(Write(original));
    EXPECT_EQ(ini.ReadInteger("Settings", "Logging", 0), 2);
    EXPECT_EQ(ini.ReadInteger("Settings", "Runmode", 0), 5);
    EXPECT_EQ(ini.ReadString("CueFile", "Last", ""), "show.cue");
    // Keys under a header without its "]" belong to no section, least of all the one above.
    EXPECT_FALSE(ini.ValueExists("Settings", "USB"));
    EXPECT_FALSE(ini.SectionExists("DMX"));

    ini.WriteInteger("Settings", "Logging", 1);
    ini.WriteString("CueFile", "Last", "other.cue");
    ASSERT_TRUE(ini.UpdateFile());
    QByteArray expected = original;
    expected.replace("Logging=2", "Logging=1");
    expected.replace("Last=show.cue", "Last=other.cue");
    // Only the two changed values differ; the junk, the broken header and the missing final line
    // end all stay.
    EXPECT_EQ(Saved(), kBom + expected);
}

TEST_F(IniFileTest, DuplicatesReadAndWriteTheFirst) {
    IniFile ini(Write("[Settings]\nLogging=1\nlogging=2\n[Other]\nx=1\n[SETTINGS]\nLogging=3\nStyle=Dark\n"));
    // The first match wins for a key, while headers of the same name in any case act as one
    // section, so Style is found under the second. Names are listed once, in their first spelling,
    // and each write changes the line where its key was found.
    EXPECT_EQ(ini.ReadInteger("Settings", "Logging", 0), 1);
    EXPECT_EQ(ini.ReadString("Settings", "Style", ""), "Dark");  // from the second header
    EXPECT_EQ(ini.ReadSection("Settings"), QStringList({"Logging", "Style"}));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Settings", "Other"}));

    ini.WriteInteger("Settings", "Logging", 0);
    ini.WriteString("Settings", "Style", "Light");
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Saved(),
              kBom + "[Settings]\nLogging=0\nlogging=2\n[Other]\nx=1\n[SETTINGS]\nLogging=3\nStyle=Light\n");
}

TEST_F(IniFileTest, EraseSectionRemovesEveryHeaderAndItsLines) {
    IniFile ini(Write("[RecentFiles]\nCount=1\nItem0=a\n\n[Settings]\nx=1\n[recentfiles]\nItem5=z\n"));
    // Both headers go, whatever their case, together with every line under them, including the
    // blank one; deleting the only key leaves an empty [Settings] header.
    ini.EraseSection("RecentFiles");
    ini.DeleteKey("Settings", "x");
    EXPECT_FALSE(ini.SectionExists("RecentFiles"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Saved(), kBom + "[Settings]\n");
}

TEST_F(IniFileTest, ValuesCannotAddLinesAndBadNamesAreRefused) {
    IniFile ini(dir_.file("norvane.ini"));
    // Each line-break character in a value becomes one blank, so "\r\n" turns into two blanks and
    // the value stays on one line.
    ASSERT_TRUE(ini.WriteString("Settings", "SyncIP", "10.0.0.1\r\n[Evil]\nLogging=2"));
    // Names holding =, a line break or ] (in a section), and names that are empty or only blank,
    // are refused with false, and nothing is written for them.
    EXPECT_FALSE(ini.WriteString("Settings", "a=b", "1"));
    EXPECT_FALSE(ini.WriteString("Settings", " ", "1"));
    EXPECT_FALSE(ini.WriteString("Settings", "x\ny", "1"));
    EXPECT_FALSE(ini.WriteString("Set]tings", "x", "1"));
    EXPECT_FALSE(ini.WriteString("", "x", "1"));
    ASSERT_TRUE(ini.UpdateFile());

    IniFile back(dir_.file("norvane.ini"));
    EXPECT_EQ(back.ReadSections(), QStringList({"Settings"}));
    EXPECT_EQ(back.ReadSection("Settings"), QStringList({"SyncIP"}));
    EXPECT_EQ(back.ReadString("Settings", "SyncIP", ""), "10.0.0.1  [Evil] Logging=2");
}

TEST_F(IniFileTest, EveryLineEndIsALineEnd) {
    // A lone CR ends a line just as LF or CRLF does, and a final line with no end is still read.
    IniFile ini(Write("[Settings]\rLogging=2\rStyle=Dark\r\nRunmode=1"));
    EXPECT_EQ(ini.ReadInteger("Settings", "Logging", 0), 2);
    EXPECT_EQ(ini.ReadString("Settings", "Style", ""), "Dark");
    EXPECT_EQ(ini.ReadInteger("Settings", "Runmode", 0), 1);
    ini.WriteInteger("Settings", "Top", 10);
    ASSERT_TRUE(ini.UpdateFile());
    // The line ends added here are lone CRs, the file's first kind, not the CRLF before Runmode.
    EXPECT_EQ(Saved(), kBom + "[Settings]\rLogging=2\rStyle=Dark\r\nRunmode=1\rTop=10\r");
}

// Files pasted together carry a byte-order mark in the middle, which the reader drops at the
// start of a line; a name written with a mark must therefore read back as the same name.
TEST_F(IniFileTest, ByteOrderMarksAroundNamesAreBlanks) {
    const QString bom(QChar(0xFEFF));
    IniFile ini(Write("[Settings]\nStyle=Dark\n" + kBom + "[Speakers]\n" + kBom + "0=Desk\n"));
    EXPECT_EQ(ini.ReadString("Speakers", "0", ""), "Desk");
    // A mark (U+FEFF) around a section or key name is trimmed like a blank, so "New" and "Key" are
    // what gets stored.
    ASSERT_TRUE(ini.WriteString(bom + "New" + bom, bom + " Key", "v"));
    ASSERT_TRUE(ini.WriteString("Speakers", bom + "0", "USB"));
    ASSERT_TRUE(ini.UpdateFile());
    IniFile saved(dir_.file("norvane.ini"));
    EXPECT_EQ(saved.ReadString("New", "Key", ""), "v");
    // Case and marks are both ignored when the name is looked up again.
    EXPECT_EQ(saved.ReadString(bom + "new", "key" + bom, ""), "v");
    EXPECT_EQ(saved.ReadString("Speakers", "0", ""), "USB");
    EXPECT_EQ(saved.ReadSection("Speakers"), QStringList({"0"}));
    EXPECT_EQ(saved.ReadString("Settings", "Style", ""), "Dark");
}

// A save replaces the file whole and keeps its mode (the ini may be shared by a group of users).
TEST_F(IniFileTest, SaveKeepsTheFileMode) {
    const QString path = Write("[Settings]\nLogging=0\n");
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    IniFile ini(path);
    ini.WriteInteger("Settings", "Logging", 2);
    ASSERT_TRUE(ini.UpdateFile()) << ini.errorString().toStdString();
    EXPECT_EQ(QFile::permissions(path) & 0x7077, mode);
    EXPECT_EQ(IniFile(path).ReadInteger("Settings", "Logging", 0), 2);
}

TEST_F(IniFileTest, FailedSaveIsReported) {
    // The folder cannot exist: a plain file is in its way.
    dir_.write("blocker", "x");
    IniFile ini(dir_.file("blocker/norvane.ini"));
    ini.WriteInteger("Settings", "Logging", 1);
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_FALSE(ini.errorString().isEmpty());
    // A failed save leaves the changes marked as not yet saved.
    EXPECT_TRUE(ini.IsModified());
}

}  // namespace
}  // namespace nv
