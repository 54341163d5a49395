// The desktop's MIME type for show files, as a file manager sees it after the package's
// norvane.xml was added: a show is recognised by its contents, with or without the .cue name, and
// a CD cue sheet named .cue stays a cue sheet.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>

#include "TempDir.h"
#include "cuelist/CueRecord.h"

namespace {

const QString kShowType = QStringLiteral("application/x-norvane-show");

QByteArray Record(const char* kind, const char* name) {
    nv::CueRecord r;
    r.name = QString::fromLatin1(name);
    r.file = QStringLiteral("thunder.wav");
    r.kind = QString::fromLatin1(kind);
    r.autoAdvance = QStringLiteral("0");
    r.autoPlay = QStringLiteral("0");
    r.loopMode = QStringLiteral("0");
    r.device = QStringLiteral("1");
    r.action = QStringLiteral("0");
    r.stereo = QStringLiteral("1");
    r.crossFade = QStringLiteral("0");
    const auto bytes = nv::EncodeCueRecord(r);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), nv::kCueRecordSize);
}

TEST(ShowMimeType, ShowsAreKnownByTheirContentsAndCueSheetsStayCueSheets) {
    nv::test::TempDir dir;
    // The desktop's database as the package manager's trigger leaves it: the system's types and
    // the package's norvane.xml merged into one.
    ASSERT_TRUE(QDir().mkpath(dir.file("share/mime/packages")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/mime/packages/freedesktop.org.xml"),
                            dir.file("share/mime/packages/freedesktop.org.xml")))
        << "shared-mime-info is not installed";
    ASSERT_TRUE(QFile::copy(QStringLiteral(NV_SOURCE_DIR "/packaging/norvane-show.xml"),
                            dir.file("share/mime/packages/norvane.xml")));
    qputenv("XDG_DATA_DIRS", dir.file("share").toUtf8());
    qputenv("XDG_DATA_HOME", dir.file("home").toUtf8());
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {dir.file("share/mime")});
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().constData();
    EXPECT_EQ(update.readAllStandardError(), QByteArray()) << "the MIME file has faults";

    QFile demo(QStringLiteral(NV_SOURCE_DIR "/examples/demo/demo.cue"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray demoBytes = demo.readAll();
    const QByteArray cueSheet = "REM GENRE Folk\r\nPERFORMER \"A Band\"\r\nFILE \"album.wav\" WAVE\r\n"
                                "  TRACK 01 AUDIO\r\n    TITLE \"Overture\"\r\n    INDEX 01 00:00:00\r\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Case cases[] = {
        {"demo.cue", demoBytes, kShowType},
        {"demo show", demoBytes, kShowType},  // no extension: the contents alone
        {"mixer.cue", Record("10", "M1-Band mics on") + Record("2", "S1-Thunder"), kShowType},
        {"one control cue.cue", Record("0", "Stop the rain"), kShowType},
        {"album.cue", cueSheet, QStringLiteral("application/x-cue")},
        {"notes.txt", "play 3\nstop\n", QStringLiteral("text/plain")},
    };
    QMimeDatabase db;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_EQ(db.mimeTypeForFile(path).name(), c.expected);
    }
    EXPECT_EQ(db.mimeTypeForName(kShowType).comment(), QStringLiteral("Norvane show"));
}

}  // namespace
