// The operator makes a sound cue in the cue editor of the real window (drawn offscreen), saves it,
// finds it in the list and plays it: the tone is heard on the monitor of a PulseAudio null sink of
// the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "CueBytes.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "WindowOnSink.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WidgetOperator.h"
#include "show/ShowControl.h"

namespace nv::test {
namespace {

constexpr double kHz = 880;

TEST(EditorToSink, ACueMadeInTheEditorIsSavedListedAndHeard) {
    if (const std::string missing = WindowOnSink::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    static int argc = 1;
    static char name[] = "editor_e2e";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);

    WindowOnSink sink;
    ASSERT_TRUE(sink.Failed().empty()) << sink.Failed();
    if (sink.device > 9)
        GTEST_SKIP() << "the PulseAudio device is number " << sink.device << ", beyond a cue's one digit";
    TempDir& dir = sink.dir;
    const int device = sink.device;
    WriteSine(dir.file("show/thunder.wav"), 3.0, kHz, 0.3);
    CueRecord first = SoundCue("S1-Silence", "0");
    first.device = QString::number(device);
    const QString show = dir.write("show/show.cue", CueFileBytes({first}));

    WindowProgram program(sink.Program(), show);
    MainShow& mainShow = program.mainShow;
    TNVForm1& window = program.window;
    auto* dialog = window.findChild<CueEditorDialog*>();
    ASSERT_NE(dialog, nullptr);

    test::WhenShown(dialog, [&] {
        dialog->findChild<QLineEdit*>("Edit3")->setText("S2");
        dialog->findChild<QLineEdit*>("Edit1")->setText("Thunder");
        dialog->findChild<QLineEdit*>("Edit2")->setText(dir.file("show/thunder.wav"));
        dialog->findChild<QLineEdit*>("Stoptime")->setText("3");
        dialog->findChild<QPushButton*>("btnsave")->click();
    });
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == "Add") b->click();
    ASSERT_EQ(mainShow.Show().RowCount(), 2);
    EXPECT_EQ(mainShow.Cues().CueName(1), "S2-Thunder");

    // Play as the operator would next: nobody touches the list, the saved cue is the one to fire.
    const bool heard = sink.Hears(kHz, 0.5, [&] { window.PlayButton()->click(); });
    EXPECT_TRUE(heard) << "the cue made in the editor was not heard";
    mainShow.Show().StopAll();
    window.close();
}

}  // namespace
}  // namespace nv::test
