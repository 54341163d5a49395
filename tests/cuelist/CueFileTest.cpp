// The open cue file answers reads from the records it last read or wrote: those must always be
// what the file on disk gives back, also after a write of texts the file cannot hold as they are,
// and a file changed by another program must be read from disk again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>

#include "CueBytes.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "cuelist/CueFile.h"

using namespace nv;
using nv::test::SoundCue;

namespace {

// What a fresh handle reads from the file.
std::vector<CueRecord> FromDisk(const QString& path) {
    CueFile other;
    EXPECT_TRUE(other.Open(path));
    return other.ReadAll();
}

// Another program's edit: record `k`'s name replaced in place, the file's time moved on.
void ChangeNameBehindItsBack(const QString& path, int k, const QByteArray& name) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(qint64(k) * kCueRecordSize));
    QByteArray field(121, '\0');
    field[0] = static_cast<char>(name.size());
    field.replace(1, name.size(), name);
    ASSERT_EQ(f.write(field), 121);
    f.close();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 2, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A name too long for its field and a character outside the file's character set: a read gives
// back something else than what was written.
CueRecord Awkward(const QString& file) {
    CueRecord r = SoundCue(QString(130, QLatin1Char('x')) + QChar(0x4E2D), file);
    return r;
}

class CueFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.write("show.cue", test::CueFileBytes({SoundCue("S1-One", "a.wav"), SoundCue("S2-Two", "b.wav"),
                                                         SoundCue("S3-Three", "c.wav")}));
        ASSERT_TRUE(file.Open(path));
        ASSERT_EQ(file.ReadAll().size(), 3u);
    }
    test::TempDir dir;
    QString path;
    CueFile file;
};

TEST_F(CueFileTest, AFileChangedByAnotherProgramIsReadFromDiskAgain) {
    ChangeNameBehindItsBack(path, 1, "S2-Changed");
    const auto records = file.ReadAll();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].name, QStringLiteral("S2-Changed"));
}

TEST_F(CueFileTest, WhatIsKeptAfterEachKindOfWriteIsWhatTheDiskGivesBack) {
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"one record in place", [&] { file.Write(1, Awkward("one.wav")); }},
        {"one record appended", [&] { file.Write(file.Count(), Awkward("appended.wav")); }},
        {"a run in place", [&] { file.WriteRun(0, {Awkward("run1.wav"), Awkward("run2.wav")}); }},
        {"the whole file",
         [&] { file.RewriteAll({Awkward("w1.wav"), SoundCue("S9-Nine", "n.wav"), Awkward("w3.wav")}); }},
        {"cut short", [&] { file.Truncate(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        const auto kept = file.ReadAll();
        const auto disk = FromDisk(path);
        ASSERT_EQ(kept.size(), disk.size());
        for (std::size_t k = 0; k < kept.size(); ++k)
            EXPECT_TRUE(kept[k] == disk[k]) << "record " << k << ": " << kept[k].name.size() << " characters kept, "
                                            << disk[k].name.size() << " on disk";
    }
}

TEST_F(CueFileTest, AShowOpenedAgainAfterAnotherProgramReplacedItIsTheNewOne) {
    // The way an editor saves: a new file renamed over the old one.
    const QString replacement = dir.write("new.cue", test::CueFileBytes({SoundCue("S1-New", "n.wav")}));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(replacement, path));
    CueFile reopened;
    ASSERT_TRUE(reopened.Open(path));
    file.TakeOver(reopened);
    const auto records = file.ReadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, QStringLiteral("S1-New"));
}

}  // namespace
