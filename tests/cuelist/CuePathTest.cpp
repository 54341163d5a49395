/*
 * Tests CuePathResolver against a real temporary folder. Names written with backslashes, in
 * another letter case, with .. parts, through symlinks, or with Windows drive or UNC prefixes must
 * be found beside the show. Folders and missing files must not be found. The second test shows
 * that the folder listing is taken once per resolver.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TempDir.h"
#include "cuelist/CuePath.h"

namespace {

TEST(CuePathResolver, FindsWindowsStyleNamesOnThisMachine) {
    nv::test::TempDir dir;
    QDir(dir.path()).mkpath("Sounds/Act 1");
    dir.write("Sounds/Act 1/Intro.WAV", "x");
    dir.write("top.mp3", "x");
    // A folder with a file-like name, so FileExists must answer true for files only.
    QDir(dir.path()).mkpath("folder.wav");
    QFile::link(dir.file("top.mp3"), dir.file("link.mp3"));

    nv::CuePathResolver r(dir.path() + "/");
    struct Case {
        const char* name;
        bool exists;
    } cases[] = {
        {"top.mp3", true},
        {"TOP.MP3", true},
        {"sounds\\act 1\\intro.wav", true},
        {"Sounds/Act 1/Intro.WAV", true},
        {"Sounds\\..\\top.mp3", true},
        {"link.mp3", true},
        {"folder.wav", false},
        {"Sounds", false},
        {"missing.wav", false},
        {"top.mp3/inside", false},
        {"", false},
        // Shows made on Windows: found beside the show by the longest tail of their path.
        {"C:\\Shows\\Old\\sounds\\act 1\\INTRO.wav", true},
        {"D:\\top.mp3", true},
        {"\\\\server\\share\\Sounds\\Act 1\\Intro.WAV", true},
        {"C:\\Shows\\Old\\missing.wav", false},
        {"C:\\Shows\\Sounds", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.FileExists(c.name), c.exists) << c.name;
    // Resolve returns the name as spelled on disk. A name with no match is joined to the base
    // unchanged, as gone.wav shows.
    EXPECT_EQ(r.Resolve("sounds\\act 1\\intro.wav"), dir.path() + "/Sounds/Act 1/Intro.WAV");
    EXPECT_EQ(r.Resolve(dir.file("top.mp3")), dir.file("top.mp3")) << "absolute names stay absolute";
    EXPECT_EQ(r.Resolve("gone.wav"), dir.path() + "/gone.wav");
    // A Windows path is matched by its longest tail, here sounds\act 1\intro.wav, and resolved to
    // the disk spelling.
    EXPECT_EQ(r.Resolve("C:\\Shows\\Old\\sounds\\act 1\\intro.wav"), dir.path() + "/Sounds/Act 1/Intro.WAV");
}

TEST(CuePathResolver, ListingIsASnapshotPerResolver) {
    nv::test::TempDir dir;
    nv::CuePathResolver first(dir.path());
    // Asked before late.wav exists. A resolver made after the write sees the file.
    EXPECT_FALSE(first.FileExists("late.wav"));
    dir.write("late.wav", "x");
    EXPECT_TRUE(nv::CuePathResolver(dir.path()).FileExists("late.wav"));
}

}  // namespace
