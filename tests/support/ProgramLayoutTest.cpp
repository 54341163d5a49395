// The two layouts the programs find their files in: a program folder (the build tree, or a copy of
// it) and an installed tree (<prefix>/lib/norvane, <prefix>/share/norvane, ~/.config/norvane).
#include "support/ProgramLayout.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TempDir.h"

namespace nv {
namespace {

// Fixture that builds real folder trees inside a fresh temporary folder, so ForFolder decides the
// layout from folders that actually exist and never touches the user's own home or config.
class ProgramLayoutTest : public ::testing::Test {
  protected:
    // Creates the folder with all its parents and returns its full path. A failed mkpath is
    // recorded as a failure, but the test goes on with the path.
    QString Make(const QString& folder) {
        EXPECT_TRUE(QDir().mkpath(dir.file(folder)));
        return dir.file(folder);
    }
    // The config folder handed to every ForFolder call. No test creates it, so user paths are only
    // computed, except where SeedSettings has to write into it.
    QString Config() const { return dir.file("home/.config"); }

    test::TempDir dir;
};

TEST_F(ProgramLayoutTest, InstalledTreesKeepDataInShareAndTheUsersFilesInTheConfigFolder) {
    struct Case {
        const char* prefix;
        const char* etc;  // the site defaults' folder
    };
    // Each prefix is paired with the site defaults folder expected for it. The root/usr prefix
    // maps to root/etc/norvane, while the other prefixes keep etc under themselves.
    const Case cases[] = {
        {"root/usr", "root/etc/norvane"},
        {"root/usr/local", "root/usr/local/etc/norvane"},
        {"opt/show", "opt/show/etc/norvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const QString prefix = QString::fromLatin1(c.prefix);
        const QString programs = Make(prefix + "/lib/norvane");
        Make(prefix + "/lib/norvane/slave");
        Make(prefix + "/share/norvane");
        // The program folder and its slave subfolder must give the same layout, with ProgramFolder
        // being lib/norvane, so a program in slave reads the same data and settings.
        for (const QString& folder : {programs, programs + "/slave"}) {
            const ProgramLayout l = ProgramLayout::ForFolder(folder, Config());
            EXPECT_TRUE(l.Installed());
            EXPECT_EQ(l.ProgramFolder(), programs);
            EXPECT_EQ(l.DataFile("docs/manual.html"), dir.file(prefix + "/share/norvane/docs/manual.html"));
            EXPECT_EQ(l.UserFile("velmori.ini"), Config() + "/norvane/velmori.ini");
            // Root may write the package's folder, and still its settings go to its own folder.
            EXPECT_EQ(l.SettingsFile(), Config() + "/norvane/norvane.ini");
            EXPECT_EQ(l.SystemConfigFolder(), dir.file(QString::fromLatin1(c.etc)));
        }
    }
}

TEST_F(ProgramLayoutTest, AProgramFolderKeepsEverythingBesideTheProgram) {
    // A build tree, a copied folder, and folders that look half like an installed tree.
    for (const char* folder : {"build/src/app", "copy/norvane", "usr/lib/norvane-old", "x/lib/norvane"}) {
        SCOPED_TRACE(folder);
        // None of these folders has a share/norvane beside it. So even "x/lib/norvane", which ends
        // like an installed tree, must count as a program folder.
        const QString programs = Make(QString::fromLatin1(folder));
        const ProgramLayout l = ProgramLayout::ForFolder(programs, Config());
        EXPECT_FALSE(l.Installed());
        EXPECT_EQ(l.DataFile("velmori-page"), programs + "/velmori-page");
        EXPECT_EQ(l.UserFile("SDbutton.txt"), programs + "/SDbutton.txt");
        EXPECT_EQ(l.SettingsFile(), programs + "/norvane.ini");
        EXPECT_TRUE(l.SystemConfigFolder().isEmpty());
        // A program folder has no site defaults folder, so there is nothing to seed from.
        EXPECT_FALSE(l.SeedSettings());
    }
}

TEST_F(ProgramLayoutTest, AProgramFolderThatMayNotBeWrittenKeepsTheSettingsInTheConfigFolder) {
    const QString programs = Make("ro/norvane");
    // The third argument answers whether a folder may be written. Answering false for every path
    // moves only the settings file to the config folder; data is still read beside the program.
    const ProgramLayout l = ProgramLayout::ForFolder(programs, Config(), [](const QString&) { return false; });
    EXPECT_EQ(l.SettingsFile(), Config() + "/norvane/norvane.ini");
    EXPECT_EQ(l.DataFile("docs/manual.html"), programs + "/docs/manual.html");
}

TEST_F(ProgramLayoutTest, AFirstStartTakesTheSiteDefaultsAndALaterOneKeepsTheUsersFile) {
    Make("root/usr/lib/norvane");
    Make("root/usr/share/norvane");
    Make("root/etc/norvane");
    dir.write("root/etc/norvane/norvane.ini", "; site\n[Settings]\nOSCListen=50600\n");
    // The site file is made read-only, so the check below shows that the copy gets the owner write
    // bit rather than the source's permissions.
    QFile::setPermissions(dir.file("root/etc/norvane/norvane.ini"), QFile::ReadOwner | QFile::ReadOther);
    const ProgramLayout l = ProgramLayout::ForFolder(dir.file("root/usr/lib/norvane"), Config());

    // SeedSettings returns true only when it copied the site file to SettingsFile.
    ASSERT_TRUE(l.SeedSettings());
    EXPECT_EQ(test::TempDir::read(l.SettingsFile()), "; site\n[Settings]\nOSCListen=50600\n");
    EXPECT_TRUE(QFileInfo(l.SettingsFile()).permissions() & QFile::WriteOwner) << "the copy is the user's";

    // An existing user file wins: seeding again reports no copy and leaves its contents as they
    // are.
    dir.write("home/.config/norvane/norvane.ini", "[Settings]\nOSCListen=50700\n");
    EXPECT_FALSE(l.SeedSettings());
    EXPECT_EQ(test::TempDir::read(l.SettingsFile()), "[Settings]\nOSCListen=50700\n");
}

TEST_F(ProgramLayoutTest, WithoutSiteDefaultsAFirstStartBeginsEmpty) {
    Make("root/usr/lib/norvane");
    Make("root/usr/share/norvane");
    const ProgramLayout l = ProgramLayout::ForFolder(dir.file("root/usr/lib/norvane"), Config());
    // With no root/etc/norvane there is nothing to copy, and no empty settings file is created in
    // its place.
    EXPECT_FALSE(l.SeedSettings());
    EXPECT_FALSE(QFileInfo::exists(l.SettingsFile()));
}

}  // namespace
}  // namespace nv
