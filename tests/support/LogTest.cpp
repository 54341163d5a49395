/*
 * Drives the file log inside a temporary current directory. Each line gets a time stamp and a CRLF
 * and is written in Windows-1252, and nothing is written while the level is 0. Long lines are cut,
 * repeats are folded into a count, and a file that reaches kMaxFileBytes is renamed to
 * LogFile.1.txt before a new one begins. Each test saves and restores the current directory and
 * the log level.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "TempDir.h"
#include "support/Log.h"

namespace nv {
namespace {

// The log goes to the current directory, so each test runs in a folder of its own.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousDir_ = QDir::currentPath();
        previousLevel_ = LogLevel();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        FlushLog();
        // Logging is switched on for every test so that a file can appear; a test that needs it
        // off sets level 0 itself.
        SetLogLevel(1);
    }
    void TearDown() override {
        QDir::setCurrent(previousDir_);
        SetLogLevel(previousLevel_);
    }
    QByteArray LogText() const { return test::TempDir::read(dir_.file(QStringLiteral("LogFile.txt"))); }

    test::TempDir dir_;

  private:
    QString previousDir_;
    int previousLevel_ = 0;
};

TEST_F(LogTest, AppendsTimeStampedCrLfLinesInWindows1252) {
    dir_.write(QStringLiteral("LogFile.txt"), "earlier line\r\n");
    Log(QStringLiteral("Main loaded."));
    // The en dash and é must come out as the single Windows-1252 bytes 0x96 and 0xE9.
    Log(QStringLiteral("Cue 5 \u2013 Caf\u00E9"));
    const QRegularExpression shape(
        QStringLiteral("^earlier line\\r\\n"
                       "\\d\\d:[0-5]\\d:[0-5]\\d\\.\\d{3} - Main loaded\\.\\r\\n"
                       "\\d\\d:[0-5]\\d:[0-5]\\d\\.\\d{3} - Cue 5 \\x{96} Caf\\x{E9}\\r\\n$"));
    EXPECT_TRUE(shape.match(QString::fromLatin1(LogText())).hasMatch()) << LogText().toStdString();
}

TEST_F(LogTest, WithLoggingOffNoFileIsMadeAtAll) {
    // At level 0 even the plain Log call leaves no file, and nothing is held back to appear later.
    SetLogLevel(0);
    LogIfEnabled(QStringLiteral("hidden"));
    Log(QStringLiteral("a missing file note"));
    FlushLog();
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("LogFile.txt"))));
    SetLogLevel(1);
    LogIfEnabled(QStringLiteral("shown"));
    const QByteArray text = LogText();
    EXPECT_FALSE(text.contains("hidden"));
    EXPECT_FALSE(text.contains("note"));
    EXPECT_TRUE(text.contains(" - shown\r\n"));
}

// A peer that sends thousands of long commands a second does not fill the disk.
TEST_F(LogTest, LongLinesAreCutAndRepeatsFolded) {
    const QString huge(64000, QLatin1Char('x'));
    for (int i = 0; i < 200; ++i)
        Log(QStringLiteral("Process: ") + huge + QString::number(i));
    Log(QStringLiteral("Stop All"));
    const QByteArray text = LogText();
    // The lines differ only at their ends, past the cut, so they fold together and the file stays
    // within four cut lines.
    EXPECT_LT(text.size(), 4 * (kMaxLineChars + 100)) << "the log grew with the peer's text";
    EXPECT_TRUE(text.contains(QByteArray("(64010 characters)")));
    EXPECT_TRUE(text.contains(QByteArray(" - \x85 198 more like this\r\n")));
    EXPECT_TRUE(text.endsWith(" - Stop All\r\n"));
    // Lines that differ early are all kept.
    Log(QStringLiteral("goto 1"));
    Log(QStringLiteral("goto 2"));
    Log(QStringLiteral("goto 3"));
    EXPECT_TRUE(LogText().endsWith(" - goto 3\r\n"));
    EXPECT_TRUE(LogText().contains(" - goto 2\r\n"));
}

TEST_F(LogTest, AFullFileIsRenamedAndANewOneBegun) {
    const QString line = QString(kMaxLineChars - 20, QLatin1Char('a'));
    // Enough near-maximum lines to pass kMaxFileBytes by about 50 lines, so at least one renaming
    // happens.
    const int lines = static_cast<int>(kMaxFileBytes / kMaxLineChars) + 50;
    for (int i = 0; i < lines; ++i)
        Log(QString::number(i) + QLatin1Char(' ') + line);
    const qint64 now = QFileInfo(dir_.file(QStringLiteral("LogFile.txt"))).size();
    const qint64 old = QFileInfo(dir_.file(QStringLiteral("LogFile.1.txt"))).size();
    EXPECT_GT(old, kMaxFileBytes / 2);
    EXPECT_LE(old, kMaxFileBytes);
    EXPECT_GT(now, 0);
    EXPECT_LE(now, kMaxFileBytes);
    // The last line must land in the new file.
    EXPECT_TRUE(LogText().contains(QByteArray::number(lines - 1) + ' '));
}

TEST_F(LogTest, AnUnwritableLogFileDropsTheLineQuietly) {
    // Log must not throw when its file cannot be opened.
    QDir(dir_.path()).mkdir(QStringLiteral("LogFile.txt"));  // a folder where the file should be
    EXPECT_NO_THROW(Log(QStringLiteral("lost")));
}

}  // namespace
}  // namespace nv
