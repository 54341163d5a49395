#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
    Log(QStringLiteral("Cue 5 \u2013 Caf\u00E9"));
    const QRegularExpression shape(
        QStringLiteral("^earlier line\\r\\n"
                       "\\d\\d:[0-5]\\d:[0-5]\\d\\.\\d{3} - Main loaded\\.\\r\\n"
                       "\\d\\d:[0-5]\\d:[0-5]\\d\\.\\d{3} - Cue 5 \\x{96} Caf\\x{E9}\\r\\n$"));
    EXPECT_TRUE(shape.match(QString::fromLatin1(LogText())).hasMatch()) << LogText().toStdString();
}

TEST_F(LogTest, LogIfEnabledWritesOnlyAboveLevelZero) {
    SetLogLevel(0);
    LogIfEnabled(QStringLiteral("hidden"));
    EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("LogFile.txt"))));
    Log(QStringLiteral("missing file note"));  // Log itself does not look at the level
    SetLogLevel(1);
    LogIfEnabled(QStringLiteral("shown"));
    const QByteArray text = LogText();
    EXPECT_FALSE(text.contains("hidden"));
    EXPECT_TRUE(text.contains(" - missing file note\r\n"));
    EXPECT_TRUE(text.contains(" - shown\r\n"));
}

TEST_F(LogTest, AnUnwritableLogFileDropsTheLineQuietly) {
    QDir(dir_.path()).mkdir(QStringLiteral("LogFile.txt"));  // a folder where the file should be
    EXPECT_NO_THROW(Log(QStringLiteral("lost")));
}

}  // namespace
}  // namespace nv
