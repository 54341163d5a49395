// A show built the way an operator builds one, in the real window on an X server (Xvfb): three
// sound files dropped onto the window become three cues through the cue editor, one cue is moved,
// the move is undone with Ctrl+Z, the show on disk holds the result, and the first cue is heard
// on the monitor of a PulseAudio null sink of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "TempDir.h"
#include "TestShowFiles.h"
#include "WindowOnSink.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/MainWindow.h"
#include "cuelist/CueFile.h"
#include "show/ShowControl.h"

namespace nv::test {
namespace {

bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// What a file manager hands the window when files are dropped on it.
void DropOnto(QWidget& window, const QStringList& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPoint at(window.width() / 2, window.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the window refused the files";
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

QStringList FilesOnDisk(const QString& show) {
    CueFile file;
    QStringList out;
    if (!file.Open(show)) return out;
    for (const CueRecord& r : file.ReadAll())
        out << QFileInfo(r.file).fileName();
    return out;
}

TEST(BuildShow, DroppedFilesBecomeCuesAMoveIsUndoneAndTheShowPlays) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") && qgetenv("QT_QPA_PLATFORM") != "xcb")
        GTEST_SKIP() << "runs under an X server (the test command starts Xvfb)";
    if (const std::string missing = WindowOnSink::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    static int argc = 1;
    static char name[] = "build_show_e2e";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);

    WindowOnSink sink;
    ASSERT_TRUE(sink.Failed().empty()) << sink.Failed();
    TempDir& dir = sink.dir;
    const double tones[] = {440, 660, 990};
    const QStringList files = {dir.file("show/01 low.wav"), dir.file("show/02 mid.wav"),
                               dir.file("show/03 high.wav")};
    for (int i = 0; i < 3; ++i)
        WriteSine(files[i], 2.0, tones[i], 0.3);

    WindowProgram program(sink.Program(), QString());
    MainShow& mainShow = program.mainShow;
    TNVForm1& window = program.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString show = dir.file("show/built.cue");
    QString error;
    ASSERT_TRUE(mainShow.Cues().CreateEmpty(show, error)) << error.toStdString();

    // Every editor the drop opens is saved as it was preset.
    auto* dialog = window.findChild<CueEditorDialog*>();
    ASSERT_NE(dialog, nullptr);
    int saved = 0;
    QTimer saver;
    saver.setInterval(20);
    QObject::connect(&saver, &QTimer::timeout, [&] {
        if (!dialog->isVisible() || dialog->findChild<QLineEdit*>("Edit2")->text().isEmpty()) return;
        ++saved;
        dialog->findChild<QPushButton*>("btnsave")->click();
    });
    saver.start();
    DropOnto(window, files);
    ASSERT_TRUE(PumpUntil([&] { return mainShow.Show().RowCount() == 3 && !dialog->isVisible(); }, 20000))
        << "rows after the drop: " << mainShow.Show().RowCount();
    saver.stop();
    EXPECT_EQ(saved, 3);
    EXPECT_EQ(FilesOnDisk(show), (QStringList{"01 low.wav", "02 mid.wav", "03 high.wav"}));
    EXPECT_EQ(mainShow.Cues().CueName(0), "01 low.wav");
    const QByteArray built = TempDir::read(show);

    // The third cue goes to the top from its editor (its position typed, then the arrow), one
    // undoable change; Ctrl+Z takes it back.
    mainShow.SelectRow(2);
    bool moved = false;
    test::WhenShown(dialog, [&] {
        auto* position = dialog->findChild<QLineEdit*>("Cuenum");
        position->setText("1");
        emit position->textEdited("1");
        dialog->findChild<QPushButton*>("CueUp")->click();
        moved = FilesOnDisk(show) == QStringList{"03 high.wav", "01 low.wav", "02 mid.wav"};
        dialog->findChild<QPushButton*>("btnExit")->click();
    });
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == "Edit") b->click();
    EXPECT_TRUE(moved) << "the move in the editor did not reach the file";
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(mainShow.Cues().CueName(0), "03 high.wav");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the X server gave the window no focus";
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return TempDir::read(show) == built; }, 5000))
        << "Ctrl+Z did not undo the move";
    EXPECT_EQ(mainShow.Cues().CueName(0), "01 low.wav");

    const bool heard = sink.Hears(tones[0], 0.3, [&] {
        mainShow.SelectRow(0);
        PumpEvents(200);
        window.PlayButton()->click();
    });
    EXPECT_TRUE(heard) << "the first dropped cue was not heard";
    mainShow.Show().StopAll();
    window.close();
}

}  // namespace
}  // namespace nv::test
