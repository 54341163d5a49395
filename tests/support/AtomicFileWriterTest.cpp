/*
 * Checks AtomicFileWriter against a file that already exists: a writer child killed at a random
 * moment must leave the old or the new content whole, a replacement keeps the mode, the owner
 * (when run as root) and symbolic links, and a dropped or failed write leaves the old file and no
 * temporary beside it. Each test works in its own TempDir, and Entries looks at the folder
 * afterwards for leftovers.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <random>
#include <thread>

#include "AtomicWriteContent.h"
#include "TempDir.h"
#include "support/AtomicFileWriter.h"

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

using nv::AtomicFileWriter;
using nv::test::AtomicWriteContent;
using nv::test::TempDir;

// Keeps the permission and special bits only; if stat fails, st stays zeroed and the result is 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

QStringList Entries(const TempDir& dir) {
    // Hidden files are listed too, so a leftover temporary whose name starts with a dot still
    // fails the comparison.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The writer child replaces the file again and again; it is killed at a random moment (seeded,
// so a failure can be replayed) and the file must then hold the old or the new content whole,
// with the mode it had.
TEST(AtomicFileWriter, KilledWriterLeavesTheOldOrTheNewContentWhole) {
    TempDir dir;
    const QString path = dir.write("show.cue", AtomicWriteContent(0));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const QByteArray contents[] = {AtomicWriteContent(0), AtomicWriteContent(1)};

    // Fixed seed, so every run kills at the same delays and a failure can be replayed.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    constexpr int kRounds = 40;
    int seen[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        int out[2];
        // The child's stdout becomes the pipe's write end; the parent closes its own copy so that
        // read returns 0 once the child dies without writing.
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const QByteArray file = QFile::encodeName(path);
        char* argv[] = {const_cast<char*>(NV_ATOMIC_WRITE_CHILD), const_cast<char*>(file.constData()),
                        nullptr};
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, NV_ATOMIC_WRITE_CHILD, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ASSERT_EQ(spawned, 0);

        // Blocks until the child has made its first replacement (or died).
        char line[8] = {};
        const ssize_t got = ::read(out[0], line, sizeof line);
        ::close(out[0]);
        // Kills somewhere within 0 to 20 ms after the first replacement, so the kill lands at
        // different points of later writes.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_GT(got, 0) << "the child never finished a write";
        // Any ending other than SIGKILL means the child stopped on its own, and the round would
        // prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child failed by itself";

        const QByteArray now = nv::test::TempDir::read(path);
        const bool isOld = now == contents[0];
        const bool isNew = now == contents[1];
        ASSERT_TRUE(isOld || isNew) << "torn file of " << now.size() << " bytes";
        // isOld and isNew cannot both be true, because the two contents differ.
        ++seen[isNew ? 1 : 0];
        EXPECT_EQ(ModeOf(path), 0640u);
    }
    // Which content the kills found is timing; it is reported, not asserted.
    RecordProperty("old", seen[0]);
    RecordProperty("new", seen[1]);
}

TEST(AtomicFileWriter, ReplacesTheContentKeepingModeOwnerAndLinks) {
    TempDir dir;
    const QString path = dir.write("norvane.ini", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    // Only root can chown to another owner, so the owner check runs only then.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
    }

    QString error;
    ASSERT_TRUE(AtomicFileWriter::WriteFile(path, "new", &error)) << qPrintable(error);
    EXPECT_EQ(nv::test::TempDir::read(path), "new");
    EXPECT_EQ(ModeOf(path), 0604u);
    if (root) {
        EXPECT_EQ(QFileInfo(path).ownerId(), 4321u);
        EXPECT_EQ(QFileInfo(path).groupId(), 4322u);
    }

    // A link stays a link; its target gets the content.
    ASSERT_TRUE(QFile::link(path, dir.file("link.ini")));
    ASSERT_TRUE(AtomicFileWriter::WriteFile(dir.file("link.ini"), "through the link"));
    EXPECT_TRUE(QFileInfo(dir.file("link.ini")).isSymLink());
    EXPECT_EQ(nv::test::TempDir::read(path), "through the link");

    // A new file gets the usual mode for new files.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(AtomicFileWriter::WriteFile(dir.file("fresh.cue"), "x"));
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir.file("fresh.cue")), 0644u);
    EXPECT_EQ(Entries(dir), QStringList({"fresh.cue", "link.ini", "norvane.ini"})) << "no temporary left";
}

TEST(AtomicFileWriter, UncommittedOrFailedWritesLeaveTheOldFile) {
    TempDir dir;
    const QString path = dir.write("show.cue", "old");
    {
        AtomicFileWriter w(path);
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write(QByteArray("half of the new")));
    }  // dropped without Commit
    EXPECT_EQ(nv::test::TempDir::read(path), "old");
    EXPECT_EQ(Entries(dir), QStringList({"show.cue"}));

    QString error;
    // The parent folders do not exist, so the write must fail and fill in the error text.
    EXPECT_FALSE(AtomicFileWriter::WriteFile(dir.file("no/such/folder/show.cue"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    QDir(dir.path()).mkpath("a folder.cue");
    // A folder in the file's place must not be replaced by a file.
    EXPECT_FALSE(AtomicFileWriter::WriteFile(dir.file("a folder.cue"), "x", &error));
    EXPECT_TRUE(QFileInfo(dir.file("a folder.cue")).isDir());

    // Root ignores the missing write bit, so the read-only case runs only for other users.
    if (::geteuid() != 0) {  // root may write anything
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        EXPECT_FALSE(AtomicFileWriter::WriteFile(path, "new", &error)) << "a read-only file stays as it is";
        EXPECT_EQ(nv::test::TempDir::read(path), "old");
    }
    EXPECT_EQ(Entries(dir), QStringList({"show.cue"}));
}

}  // namespace
