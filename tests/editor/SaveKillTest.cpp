// A save killed at any moment (kill -9) leaves a whole show: every record old or new, no torn
// record, no half-written file. The child process saves as the editor does, in a loop: records
// rewritten in place, and inserts that replace the whole file; the parent kills it at random
// moments and reads what is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <random>
#include <set>

#include "CueBytes.h"
#include "TempDir.h"
#include "cuelist/CueFile.h"

namespace nv {
namespace {

CueRecord Named(const QString& name) {
    CueRecord r;
    r.name = name;
    r.file = QStringLiteral("a.wav");
    r.kind = QStringLiteral("2");
    return r;
}

[[noreturn]] void SaveForever(const QString& path) {
    CueFile file;
    if (!file.Open(path)) _exit(3);
    for (unsigned n = 0;; ++n) {
        try {
            if (n % 4 == 3) {
                std::vector<CueRecord> all = file.ReadAll();
                all.insert(all.begin() + 1, Named(QStringLiteral("inserted")));
                if (all.size() > 40) all.resize(20);
                file.RewriteAll(all);
            } else {
                file.Write(static_cast<int>(n % 20),
                           Named(n % 2 ? QStringLiteral("odd") : QStringLiteral("even")));
            }
        } catch (const CueFileError&) {
            _exit(4);
        }
    }
}

TEST(SaveKill, AKilledSaveLeavesEveryRecordWhole) {
    test::TempDir dir;
    const QString path = dir.file("show.cue");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::CueFileBytes(std::vector<CueRecord>(20, Named(QStringLiteral("start")))));
    }
    const std::set<QString> names{"start", "odd", "even", "inserted"};
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveForever(path);
        usleep(2000 + random() % 40000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << WEXITSTATUS(status);

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_EQ(bytes.size() % kCueRecordSize, 0) << "round " << round;
        ASSERT_GE(bytes.size() / kCueRecordSize, 20);
        for (qsizetype at = 0; at < bytes.size(); at += kCueRecordSize) {
            const CueRecord r =
                DecodeCueRecord(reinterpret_cast<const unsigned char*>(bytes.constData() + at));
            ASSERT_TRUE(names.count(r.name)) << "round " << round << " record " << at / kCueRecordSize
                                             << ": \"" << r.name.toStdString() << "\"";
            ASSERT_EQ(r.file, "a.wav");
        }
    }
}

}  // namespace
}  // namespace nv
