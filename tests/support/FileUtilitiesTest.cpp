// The small free-standing helpers: stream file copy, 8-bit split and density scaling.
#include <gtest/gtest.h>

#include <QFile>

#include "TempDir.h"
#include "support/Dpi.h"
#include "support/FileCopy.h"
#include "support/SplitAnsi.h"

namespace nv {
namespace {

// Bytes that differ from block to block, so a repeated or skipped block shows.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4099) & 0xFF);
    return bytes;
}

TEST(CopyFileStreamTest, CopiesAFileOfSeveralBlocks) {
    test::TempDir dir;
    const QByteArray content = Pattern((1 << 20) * 2 + 12345);
    const QString src = dir.write(QStringLiteral("show.cue"), content);
    ASSERT_TRUE(CopyFileStream(src, dir.file(QStringLiteral("copy.cue"))));
    EXPECT_EQ(test::TempDir::read(dir.file(QStringLiteral("copy.cue"))), content);
}

TEST(CopyFileStreamTest, OverwritesALongerTargetCompletely) {
    test::TempDir dir;
    const QString src = dir.write(QStringLiteral("new.cue"), "short");
    const QString dst = dir.write(QStringLiteral("old.cue"), Pattern(100000));
    ASSERT_TRUE(CopyFileStream(src, dst));
    EXPECT_EQ(test::TempDir::read(dst), QByteArray("short"));
}

TEST(CopyFileStreamTest, CopiesAnEmptyFile) {
    test::TempDir dir;
    const QString src = dir.write(QStringLiteral("empty"), "");
    ASSERT_TRUE(CopyFileStream(src, dir.file(QStringLiteral("copy"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("copy"))));
    EXPECT_TRUE(test::TempDir::read(dir.file(QStringLiteral("copy"))).isEmpty());
}

TEST(CopyFileStreamTest, FailsWithoutHarm) {
    test::TempDir dir;
    const QString existing = dir.write(QStringLiteral("show.cue"), "cues");
    // A missing source leaves an existing target alone.
    const QString target = dir.write(QStringLiteral("target.cue"), "keep me");
    EXPECT_FALSE(CopyFileStream(dir.file(QStringLiteral("missing.cue")), target));
    EXPECT_EQ(test::TempDir::read(target), QByteArray("keep me"));
    // A target in a folder that does not exist.
    EXPECT_FALSE(CopyFileStream(existing, dir.file(QStringLiteral("no/such/folder/x.cue"))));
    // Copying a file onto itself, also by another spelling of its name, must not truncate it.
    EXPECT_FALSE(CopyFileStream(existing, existing));
    EXPECT_FALSE(CopyFileStream(existing, dir.path() + QStringLiteral("/./show.cue")));
    EXPECT_EQ(test::TempDir::read(existing), QByteArray("cues"));
}

TEST(SplitAnsiTest, SplitsAtEverySeparator) {
    struct Case {
        QByteArray text;
        char ch;
        QList<QByteArray> pieces;
    };
    const Case cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {"a,b,", ',', {"a", "b"}},      // no empty last piece
        {"a,,b", ',', {"a", "", "b"}},  // empty pieces inside are kept
        {",a", ',', {"", "a"}},
        {",", ',', {""}},
        {"", ',', {}},
        {"abc", ',', {"abc"}},
        {"1\x1e"
         "2\x1e",
         '\x1e',
         {"1", "2"}},
        {"\xe9t\xe9|\x80", '|', {"\xe9t\xe9", "\x80"}},  // 8-bit bytes pass through
        {"a\xa0"
         "b",
         '\xa0',
         {"a", "b"}},  // and can be the separator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitAnsi(c.text, c.ch), c.pieces);
    }
}

TEST(ScaleForDPITest, MultipliesThenDividesRoundingToNearest) {
    struct Case {
        int n, dpi, expected;
    };
    const Case cases[] = {
        {10, 96, 10}, {10, 144, 15},   {3, 120, 4},                 // 3.75
        {1, 144, 2},  {-1, 144, -2},                                // halves away from zero
        {7, 72, 5},                                                 // 5.25
        {0, 192, 0},  {100, 120, 125}, {50000000, 192, 100000000},  // the product needs more than 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " at " << c.dpi);
        EXPECT_EQ(ScaleForDPI(c.n, c.dpi), c.expected);
    }
}

TEST(ScaleForDPITest, UsesTheScreenDensityOnceItIsKnown) {
    EXPECT_EQ(ScaleForDPI(20), 20);
    SetScreenDpi(144);
    EXPECT_EQ(ScaleForDPI(20), 30);
    SetScreenDpi(0);  // no sensible density: ignored
    EXPECT_EQ(ScaleForDPI(20), 30);
    SetScreenDpi(96);
}

}  // namespace
}  // namespace nv
