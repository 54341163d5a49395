// Help > Manual through the window's menu: it opens docs/manual.html from a copy of the program's
// folder (the build puts the manual beside the program) and from an installed tree
// (<prefix>/share/norvane/docs), and says where the manual belongs when it is missing.
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include "FreePort.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"

namespace {

using namespace nv;

// Stands for the desktop's browser: records what the program asks it to open.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

// Copies the manual the build put beside the program, as a person copying the folder would.
void CopyBuiltManual(const QString& to) {
    const QString from = QStringLiteral(NV_PROGRAM_DIR "/docs");
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext()) << "the build put no manual beside the program";
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    }
}

void ChooseHelpManual(QWidget& window) {
    QAction* manual = nullptr;
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == QLatin1String("&Manual")) manual = a;
    ASSERT_NE(manual, nullptr);
    manual->trigger();
}

class HelpManualTest : public test::WindowTest {
  protected:
    ~HelpManualTest() override { qunsetenv("XDG_CONFIG_HOME"); }
    UrlCatcher browser;
};

TEST_F(HelpManualTest, OpensTheManualBesideACopiedProgram) {
    CopyBuiltManual(dir.file("program/docs"));
    test::WindowProgram program(ProgramFile(), show);
    ChooseHelpManual(program.window);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl::fromLocalFile(dir.file("program/docs/manual.html")));
}

TEST_F(HelpManualTest, OpensTheInstalledManual) {
    QDir(dir.path()).mkpath("root/usr/lib/norvane");
    const QString programFile = dir.write("root/usr/lib/norvane/norvane", "");
    CopyBuiltManual(dir.file("root/usr/share/norvane/docs"));
    qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
    test::UseFreeOscPort(dir.file("config/norvane/norvane.ini"));
    test::WindowProgram program(programFile, show);
    ChooseHelpManual(program.window);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl::fromLocalFile(dir.file("root/usr/share/norvane/docs/manual.html")));
}

TEST_F(HelpManualTest, AMissingManualIsReportedWithWhereItBelongs) {
    test::WindowProgram program(ProgramFile(), show);
    QString text;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    poll.start();
    ChooseHelpManual(program.window);
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_EQ(text, "The manual was not found. It belongs in " + dir.file("program") + "/docs/manual.html.");
}

}  // namespace

#include "HelpManualTest.moc"
