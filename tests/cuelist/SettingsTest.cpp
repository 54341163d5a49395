/*
 * Tests the settings store against files in a temporary folder. Each fixture test builds a
 * Settings on a path that may or may not exist, reads keys through the single ReadX calls or a
 * Read callback, writes through the single WriteX calls or a Write callback, and then compares the
 * saved bytes exactly. The expected bytes show a UTF-8 byte order mark before the text, lines the
 * program does not know kept as they were, and new lines following the file's own line endings.
 * Further tests check the key table itself, the choice of the settings path and the separate port
 * file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "TempDir.h"
#include "cuelist/Settings.h"
#include "support/Conversions.h"
#include "support/IniFile.h"

namespace nv {
namespace {

// Every expected saved file starts with these three bytes; the length is given so the constructor
// takes exactly them.
const QByteArray kBom("\xEF\xBB\xBF", 3);

// Each test gets a fresh temporary folder. WithFile writes the given bytes as norvane.ini before
// opening it, WithoutFile opens the same path with nothing there, and Saved reads back whatever a
// write left.
class SettingsTest : public ::testing::Test {
  protected:
    Settings WithFile(const QByteArray& bytes) { return Settings(dir_.write("norvane.ini", bytes)); }
    Settings WithoutFile() const { return Settings(dir_.file("norvane.ini")); }
    QByteArray Saved() const { return test::TempDir::read(dir_.file("norvane.ini")); }

    test::TempDir dir_;
};

// Walks the whole key table once: the lower-cased section/key pair must be unique, because lookups
// ignore case, and a static default must fit its declared type.
TEST(SettingsKeys, DefaultsAreValuesTheirTypeCanHold) {
    QSet<QString> seen;
    for (const SettingDef& def : AllSettings()) {
        const QString name = def.sectionName().toLower() + '/' + def.keyName().toLower();
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(seen.contains(name));
        seen.insert(name);
        // Keys without a static default are checked only for uniqueness.
        if (!def.hasStaticDefault()) continue;
        const QString text = QString::fromLatin1(def.defaultText);
        int value = 0;
        if (def.type == SettingType::Boolean) {
            EXPECT_TRUE(text == "0" || text == "1");
        } else if (def.type == SettingType::Integer) {
            EXPECT_TRUE(TryStrToInt(text, value));
        }
    }
}

// With no file, reads give the defaults and create nothing; the first write then creates the file
// holding only that one key under its section.
TEST_F(SettingsTest, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
    Settings settings = WithoutFile();
    EXPECT_EQ(settings.ReadString(SettingKey::Style), "Charcoal Dark Slate");
    EXPECT_EQ(settings.ReadInt(SettingKey::ClkColor), 65535);
    EXPECT_EQ(settings.ReadInt(SettingKey::BgndColor), kButtonFaceColor);
    EXPECT_EQ(settings.ReadInt(SettingKey::MixerPort), 10023);
    EXPECT_EQ(settings.ReadInt(SettingKey::SyncPort), 6100);
    EXPECT_TRUE(settings.ReadBool(SettingKey::SyncUDP));
    EXPECT_FALSE(settings.ReadBool(SettingKey::SendPlay));
    EXPECT_TRUE(settings.ReadBool(SettingKey::DmxUSB));
    EXPECT_EQ(settings.ReadString(SettingKey::CueFileLast), "No File");
    EXPECT_EQ(settings.ReadString(SettingKey::DeviceName), "");
    // Top is read with a caller's fallback of 120, which is what the missing file yields.
    EXPECT_EQ(settings.ReadInt(SettingKey::Top, 120), 120);
    settings.Read([](const SettingsAccess& s) {
        EXPECT_EQ(s.ReadRecentFiles(), QStringList());
        EXPECT_EQ(s.ReadDarkColor(), ListColours::Light);
    });
    EXPECT_FALSE(QFile::exists(settings.path()));

    ASSERT_TRUE(settings.WriteString(SettingKey::CueFileLast, "/shows/a.cue"));
    EXPECT_EQ(Saved(), kBom + "[CueFile]\nLast=/shows/a.cue\n");
}

// Section and key names match whatever their case and any blanks inside the name or around the
// equals sign, as in Mixer Port and MIXER IP = ...; a write changes only the value, so every line
// keeps its own spelling.
TEST_F(SettingsTest, KeysAreFoundWhateverTheirCaseAndBlanks) {
    Settings settings = WithFile(
        "[settings]\nRunMode=3\nclkcolor=255\nMixer Port=10024\nMIXER IP = 192.168.1.5\nTop=40\n"
        "[dmx]\nusb=0\nartport=eth0\n");
    EXPECT_EQ(settings.ReadInt(SettingKey::Runmode), 3);
    EXPECT_EQ(settings.ReadInt(SettingKey::ClkColor), 255);
    EXPECT_EQ(settings.ReadInt(SettingKey::MixerPort), 10024);
    EXPECT_EQ(settings.ReadString(SettingKey::MixerIP), "192.168.1.5");
    EXPECT_EQ(settings.ReadInt(SettingKey::Top, 120), 40);
    EXPECT_FALSE(settings.ReadBool(SettingKey::DmxUSB));
    EXPECT_EQ(settings.ReadString(SettingKey::DmxArtPort), "eth0");

    ASSERT_TRUE(settings.WriteInt(SettingKey::Runmode, 4));
    EXPECT_EQ(Saved(),
              kBom +
                  "[settings]\nRunMode=4\nclkcolor=255\nMixer Port=10024\nMIXER IP = 192.168.1.5\nTop=40\n"
                  "[dmx]\nusb=0\nartport=eth0\n");
}

// Any nonzero integer reads as true, -1 and 2 included. A write stores 1 or 0 only for the keys it
// touches, so KeepAlive=yes stays as it was.
TEST_F(SettingsTest, BooleansReadAnyIntegerAndAreWrittenAsOneOrZero) {
    Settings settings = WithFile("[Settings]\nAutoOpen=-1\nLinked=0\nKeepAlive=yes\nReminder=2\n");
    EXPECT_TRUE(settings.ReadBool(SettingKey::AutoOpen));
    EXPECT_FALSE(settings.ReadBool(SettingKey::Linked));
    EXPECT_TRUE(settings.ReadBool(SettingKey::KeepAlive));  // not an integer: the default
    EXPECT_TRUE(settings.ReadBool(SettingKey::Reminder));

    ASSERT_TRUE(settings.Write([](SettingsAccess& s) {
        s.WriteBool(SettingKey::AutoOpen, true);
        s.WriteBool(SettingKey::Reminder, false);
    }));
    EXPECT_EQ(Saved(), kBom + "[Settings]\nAutoOpen=1\nLinked=0\nKeepAlive=yes\nReminder=0\n");
}

// A new key goes right after the last key of its section, before the blank line, and a new section
// goes at the end after one blank line, both with the file's CRLF endings; the comment, the
// unknown key and the other section stay where they were.
TEST_F(SettingsTest, WritingKeepsWhatTheProgramDoesNotKnow) {
    const QByteArray original =
        "; my settings\r\n[Settings]\r\nFutureKey=abc\r\nStyle=Light\r\n\r\n[Extras]\r\nx=1\r\n";
    Settings settings = WithFile(original);
    ASSERT_TRUE(settings.Write([](SettingsAccess& s) {
        s.WriteString(SettingKey::Style, "Charcoal Dark Slate");
        s.WriteInt(SettingKey::MasterLevel, 75);
        s.WriteRecentFiles({"/a.cue"});
    }));
    EXPECT_EQ(
        Saved(),
        kBom +
            "; my settings\r\n[Settings]\r\nFutureKey=abc\r\nStyle=Charcoal Dark Slate\r\n"
            "MasterLevel=75\r\n\r\n[Extras]\r\nx=1\r\n\r\n[RecentFiles]\r\nCount=1\r\nItem0=/a.cue\r\n");
}

// 0 and 1 pick Light and Dark, and every other tested value, negatives included, picks Black;
// writing back the scheme read from 5 stores 2, so an out-of-range value becomes 2 on the next
// save.
TEST_F(SettingsTest, DarkColorMapsEveryValueToOneOfThreeSchemes) {
    const std::pair<int, ListColours> cases[] = {
        {0, ListColours::Light}, {1, ListColours::Dark},   {2, ListColours::Black},
        {5, ListColours::Black}, {-1, ListColours::Black},
    };
    for (const auto& [value, colours] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(ListColoursFromSetting(value), colours);
    }

    Settings settings = WithFile("[Settings]\nDarkColor=5\n");
    ListColours read = ListColours::Light;
    settings.Read([&](const SettingsAccess& s) { read = s.ReadDarkColor(); });
    EXPECT_EQ(read, ListColours::Black);
    ASSERT_TRUE(settings.Write([&](SettingsAccess& s) { s.WriteDarkColor(read); }));
    EXPECT_EQ(Saved(), kBom + "[Settings]\nDarkColor=2\n");
}

// Count bounds the items read, and they come back in index order whatever the line order. Empty
// items and names that are not ItemN with N in range are dropped, so with Count=2 Item2 is
// ignored; a negative or non-numeric Count gives no items, and a huge Count still yields only the
// items present.
TEST_F(SettingsTest, RecentFilesSkipEmptyAndOutOfRangeItems) {
    struct Case {
        const char* section;
        QStringList expected;
    };
    const Case cases[] = {
        {"Count=3\nItem0=/a.cue\nItem1=\nItem2=/c.cue\n", {"/a.cue", "/c.cue"}},
        {"Count=2\nItem1=/b.cue\nItem0=/a.cue\nItem2=/c.cue\n", {"/a.cue", "/b.cue"}},
        {"Count=2147483647\nItem0=/a.cue\n", {"/a.cue"}},
        {"Count=-1\nItem0=/a.cue\n", {}},
        {"Count=x\nItem0=/a.cue\n", {}},
        {"Count=3\nItem0=/a.cue\nItemX=/x.cue\nItem-1=/y.cue\n", {"/a.cue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        Settings settings = WithFile(QByteArray("[RecentFiles]\n") + c.section);
        settings.Read([&](const SettingsAccess& s) { EXPECT_EQ(s.ReadRecentFiles(), c.expected); });
    }
}

// Writing the list drops the old section with its stray key, then appends a fresh one at the end,
// so it now follows [Settings].
TEST_F(SettingsTest, RecentFilesAreRewrittenFromScratch) {
    Settings settings = WithFile("[RecentFiles]\nCount=6\nItem5=/old.cue\nStray=1\n[Settings]\nLogging=1\n");
    ASSERT_TRUE(settings.Write([](SettingsAccess& s) { s.WriteRecentFiles({"/new.cue", "/b.cue"}); }));
    EXPECT_EQ(Saved(),
              kBom + "[Settings]\nLogging=1\n\n[RecentFiles]\nCount=2\nItem0=/new.cue\nItem1=/b.cue\n");
    settings.Read([](const SettingsAccess& s) {
        EXPECT_EQ(s.ReadRecentFiles(), QStringList({"/new.cue", "/b.cue"}));
    });
}

// The list stops at the gap at 3, so 4=Gone is left out, and ReadSpeakerName of a missing index
// gives an empty string. Writing leaves exactly the given names, numbered from 0.
TEST_F(SettingsTest, SpeakerNamesAreTheDeviceListInOrder) {
    Settings settings = WithFile("[Speakers]\n0=No sound\n1=Built-in Audio\n2=USB Interface\n4=Gone\n");
    settings.Read([](const SettingsAccess& s) {
        EXPECT_EQ(s.ReadSpeakerNames(), QStringList({"No sound", "Built-in Audio", "USB Interface"}));
        EXPECT_EQ(s.ReadSpeakerName(1), "Built-in Audio");
        EXPECT_EQ(s.ReadSpeakerName(3), "");
    });
    ASSERT_TRUE(settings.Write([](SettingsAccess& s) { s.WriteSpeakerNames({"No sound", "HDMI"}); }));
    EXPECT_EQ(Saved(), kBom + "[Speakers]\n0=No sound\n1=HDMI\n");
}

// The font is stored as one comma-separated string, name first, here Arial,0,255,14,1, and
// ReadFont parses it back; the second field is not checked.
TEST_F(SettingsTest, ListFontRoundTrips) {
    Settings settings = WithoutFile();
    ASSERT_TRUE(settings.Write([](SettingsAccess& s) { s.WriteFont({"Arial", 0, 255, 14, kFontBold}); }));
    EXPECT_EQ(settings.ReadString(SettingKey::Font), "Arial,0,255,14,1");
    FontSpec font;
    settings.Read([&](const SettingsAccess& s) { s.ReadFont(font); });
    EXPECT_EQ(font.name, "Arial");
    EXPECT_EQ(font.color, 255);
    EXPECT_EQ(font.size, 14);
    EXPECT_EQ(font.style, kFontBold);
}

// A plain file named blocker stands where the folder should be, so the settings file cannot be
// created; both the single-key write and the callback write must return false.
TEST_F(SettingsTest, FailedSaveIsReportedAsFailure) {
    dir_.write("blocker", "x");
    Settings settings(dir_.file("blocker/norvane.ini"));
    EXPECT_FALSE(settings.WriteInt(SettingKey::AutoIncVal, 2));
    EXPECT_FALSE(settings.Write([](SettingsAccess& s) { s.WriteBool(SettingKey::AutoOpen, true); }));
}

// The writability check is passed in, so each case is decided without touching the disk. The file
// goes beside the program only when the program's folder is writable, and a writable file alone is
// not enough; otherwise it goes under the given config folder. Any other path asked about fails
// the test.
TEST(SettingsFilePath, BesideTheProgramWhenItMayBeWrittenElseInTheUserConfig) {
    const QString program = "/opt/norvane/bin/norvane";
    const QString beside = "/opt/norvane/bin/norvane.ini";
    const QString inConfig = "/home/op/.config/norvane/norvane.ini";
    struct Case {
        bool folderWritable;
        bool fileWritable;
        QString expected;
    };
    const Case cases[] = {
        {true, false, beside},
        {false, true, inConfig},  // a save needs a new file beside the old one
        {false, false, inConfig},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        auto isWritable = [&](const QString& path) {
            if (path == "/opt/norvane/bin") return c.folderWritable;
            if (path == beside) return c.fileWritable;
            ADD_FAILURE() << "unexpected path " << path.toStdString();
            return false;
        };
        EXPECT_EQ(SettingsFilePath(program, isWritable, "/home/op/.config"), c.expected);
    }
}

// The same rule on the real filesystem. Write permission is put back at the end so the temporary
// folder can be removed.
TEST(SettingsFilePath, ReadOnlyProgramFolderOnDisk) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to read-only folders; the rule is covered above";
    test::TempDir dir;
    QDir().mkpath(dir.file("bin"));
    const QString program = dir.file("bin/norvane");
    EXPECT_EQ(SettingsFilePath(program), dir.file("bin/norvane.ini"));
    ASSERT_TRUE(QFile::setPermissions(dir.file("bin"), QFile::ReadOwner | QFile::ExeOwner));
    // With the folder read-only the path moves into the user's config folder, whose place depends
    // on the machine, so only the ending is checked.
    EXPECT_NE(SettingsFilePath(program), dir.file("bin/norvane.ini"));
    EXPECT_TRUE(SettingsFilePath(program).endsWith("/norvane/norvane.ini"));
    QFile::setPermissions(dir.file("bin"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The port comes from velmori.ini in the program's folder; with no such file the result is 8880.
TEST(VelmoriPort, ReadFromItsOwnIniWithDefault) {
    test::TempDir dir;
    const QString program = dir.file("norvane");
    EXPECT_EQ(ReadVelmoriPort(VelmoriIniPath(program)), 8880);
    dir.write("velmori.ini", "[settings]\nport=9090\n");
    EXPECT_EQ(ReadVelmoriPort(VelmoriIniPath(program)), 9090);
}

}  // namespace
}  // namespace nv
