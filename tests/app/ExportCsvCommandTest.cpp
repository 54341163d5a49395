// The command-line export, run as the real program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "TempDir.h"
#include "cuelist/CueRecord.h"

namespace {

// The exit code and everything the program wrote to stderr in one run.
struct RunResult {
    int status;
    QByteArray err;
};

// Runs the program synchronously; if it does not finish within 30 s the test fails, but the status
// and stderr read so far are still returned.
RunResult Norvane(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(NORVANE_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardError()};
}

// Each record is encoded and then cut or extended to recordSize bytes. The first record names
// lost.wav, a file that does not exist, so the export has to report it.
QByteArray Records(int count, int recordSize) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        nv::CueRecord r;
        r.name = QString("Cue %1").arg(i + 1);
        r.file = i == 0 ? QStringLiteral("lost.wav") : QStringLiteral("0");
        r.kind = "2";
        const auto b = nv::EncodeCueRecord(r);
        out.append(reinterpret_cast<const char*>(b.data()), recordSize);
    }
    return out;
}

TEST(ExportCsvCommand, WritesTheCsvAndListsMissingFiles) {
    nv::test::TempDir dir;
    const QString show = dir.write("show.cue", Records(3, nv::kCueRecordSize));
    const QString out = dir.file("show.csv");
    const RunResult r = Norvane({"--export-csv", show, out});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("lost.wav")) << r.err.constData();
    const QByteArray csv = nv::test::TempDir::read(out);
    EXPECT_TRUE(csv.startsWith("Cue Name, Cue Sound File,"));
    // Three cues give four CRLF line ends, which the test counts as the header line plus one line
    // per cue.
    EXPECT_EQ(csv.count("\r\n"), 4);
}

TEST(ExportCsvCommand, OlderFileIsReadAsUpgradedAndLeftAlone) {
    nv::test::TempDir dir;
    const QByteArray old = Records(5, nv::kLegacyCueRecordSize);
    const QString show = dir.write("old.cue", old);
    const QString out = dir.file("old.csv");
    EXPECT_EQ(Norvane({"--export-csv", show, out}).status, 0);
    // Reading an older file must leave its bytes as they were, and no old.313 file may appear next
    // to it.
    EXPECT_EQ(nv::test::TempDir::read(show), old);
    EXPECT_FALSE(QFile::exists(dir.file("old.313")));
    // Five records give six line ends: the header plus one line per cue.
    EXPECT_EQ(nv::test::TempDir::read(out).count("\r\n"), 6);
}

TEST(ExportCsvCommand, UnusableInputGivesOneLineAndStatusTwo) {
    nv::test::TempDir dir;
    QDir(dir.path()).mkpath("folder.cue");
    // A path that does not exist, a file of zero bytes, 100 bytes of 0x7F, and a folder with a
    // .cue name.
    const QString cases[] = {
        dir.file("missing.cue"),
        dir.write("empty.cue", {}),
        dir.write("junk.cue", QByteArray(100, '\x7F')),
        dir.file("folder.cue"),
    };
    for (const QString& show : cases) {
        const QString out = dir.file("out.csv");
        const RunResult r = Norvane({"--export-csv", show, out});
        EXPECT_EQ(r.status, 2) << qPrintable(show);
        // Exactly one newline on stderr, which means a single line of error text.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        // A failed export must not leave a partial CSV behind.
        EXPECT_FALSE(QFile::exists(out)) << qPrintable(show);
    }
    EXPECT_TRUE(QFile::exists(dir.file("empty.cue"))) << "an empty show is reported, not deleted";
}

TEST(ExportCsvCommand, WrongArgumentsShowUsage) {
    // Only one path where the command needs a show and an output file.
    const RunResult r = Norvane({"--export-csv", "only-one"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("usage"));
}

}  // namespace
