// The operator's faults, met again through the real window on an X server (Xvfb), with keys and
// clicks sent by xdotool and the show heard on the monitor of a PulseAudio null sink of the test's
// own: a cue typed into the cue editor and saved with Alt+A sounds on the next Space without the
// list being touched; Ctrl+S leaves the playing cue alone; Escape with a change asks; Ctrl+Z undoes
// without a menu being opened; a double click within the Go guard fires once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "CueBytes.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "WindowOnSink.h"
#include "WindowProgram.h"
#include "XdoScript.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/CueListView.h"
#include "app/ui/MainWindow.h"
#include "show/ShowControl.h"
#include "support/IniFile.h"

namespace nv::test {
namespace {

QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

QPushButton* ButtonCaptioned(QWidget& window, const QString& caption) {
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

TEST(OperatorKeys, TheEditorsCueSoundsOnSpaceAndKeysDoWhatTheySay) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") && qgetenv("QT_QPA_PLATFORM") != "xcb")
        GTEST_SKIP() << "runs under an X server (the test command starts Xvfb)";
    if (const std::string missing = WindowOnSink::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool is not installed";
    static int argc = 1;
    static char name[] = "operator_keys_e2e";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);

    WindowOnSink sink;
    ASSERT_TRUE(sink.Failed().empty()) << sink.Failed();
    if (sink.device > 9) GTEST_SKIP() << "the PulseAudio device is number " << sink.device;
    TempDir& dir = sink.dir;
    WriteSine(dir.file("show/low.wav"), 2.0, 440, 0.3);
    WriteSine(dir.file("show/thunder.wav"), 3.0, 880, 0.3);
    CueRecord first = SoundCue("S1-Low", "low.wav");
    first.device = QString::number(sink.device);
    const QString show = dir.write("show/show.cue", CueFileBytes({first}));
    {
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "PlayKey", 32);
        ini.WriteInteger("Settings", "GoGuard", 1500);
        ini.UpdateFile();
    }

    WindowProgram program(sink.Program(), show);
    MainShow& m = program.mainShow;
    TNVForm1& window = program.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the X server gave the window no focus";
    auto* dialog = window.findChild<CueEditorDialog*>();
    ASSERT_NE(dialog, nullptr);
    const auto field = [dialog](const char* n) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(n)); };
    const auto editorUp = [dialog] { return dialog->isVisible() && dialog->isActiveWindow(); };
    // Without a window manager nobody gives the window the focus back when a dialog closes: it takes
    // it as a person's click on it would.
    const auto windowUp = [&] {
        if (dialog->isVisible() || OpenBox()) return false;
        if (!window.isActiveWindow()) window.activateWindow();
        return window.isActiveWindow();
    };
    int plays = 0;
    m.Show().Hooks().syncEcho = [&](const QString& text) { plays += text == QLatin1String("play"); };

    bool heardNew = false, ctrlSKept = false, asked = false;
    XdoScript s;
    // A cue made in the editor: Add, its description and file typed in, Alt+A.
    s.Add("the Add button", nullptr, [&] { XdoClick(ButtonCaptioned(window, "Add")); });
    s.Add("the editor", editorUp, [&] { XdoType("Thunder"); });
    s.Add("the description typed", [&] { return field("Edit1")->text() == "Thunder"; },
          [&] { XdoClick(field("Edit2")); });
    s.Add("the file field", [&] { return field("Edit2")->hasFocus(); },
          [&] { XdoType(dir.file("show/thunder.wav")); });
    s.Add("the file typed", [&] { return field("Edit2")->text() == dir.file("show/thunder.wav"); },
          [&] { XdoKey("alt+a"); });
    // Space, the list untouched: the new cue sounds.
    s.Add("the editor saved and closed", [&] { return windowUp() && m.Show().RowCount() == 2; }, [&] {
        heardNew = sink.Hears(880, 0.5, [] { XdoKey("space"); });
    });
    // Ctrl+S while it plays leaves it playing.
    s.Add("the new cue playing", [&] { return m.Show().MixerPlaying(1); }, [&] {
        XdoKey("ctrl+s");
        PumpEvents(400);
        ctrlSKept = m.Show().MixerPlaying(1);
        XdoKey("Escape");
    });
    // Escape in the editor with a change asks; the answer No leaves the cue as it was.
    s.Add("everything stopped", [&] { return !m.Show().MixerPlaying(1); },
          [&] { XdoClick(ButtonCaptioned(window, "Edit")); });
    s.Add("the editor again", editorUp, [&] { XdoType("X"); });
    s.Add("a change typed", [&] { return field("Edit1")->text().endsWith("X"); }, [&] { XdoKey("Escape"); });
    s.Add("the question", [&] { return OpenBox() && OpenBox()->isActiveWindow(); }, [&] {
        asked = OpenBox()->windowTitle() == "Unsaved Changes";
        XdoClick(OpenBox()->button(QMessageBox::No));
    });
    // Ctrl+Z, no menu opened: the new cue goes.
    s.Add("the editor closed", windowUp, [&] { XdoKey("ctrl+z"); });
    s.Add("the new cue undone", [&] { return m.Show().RowCount() == 1; }, [&] {
        // Two double clicks on the first cue within the Go guard: one Go.
        plays = 0;
        CueListView* list = window.Cuelist();
        const QPoint cell = list->visualRect(list->model()->index(0, 2)).center();
        XdoClick(list->viewport(), cell, 2);
        PumpEvents(450);
        XdoClick(list->viewport(), cell, 2);
        PumpEvents(600);
    });
    const bool ran = s.Run();
    EXPECT_TRUE(ran) << "stuck before: " << s.Failed() << (OpenBox() ? " (a box: " + OpenBox()->text().toStdString() + ")" : "")
                     << (dialog->isVisible() ? " (the editor is open)" : "");
    EXPECT_TRUE(heardNew) << "the cue made in the editor was not heard on the next Space";
    EXPECT_TRUE(ctrlSKept) << "Ctrl+S touched the playing cue";
    EXPECT_TRUE(asked) << "Escape with a change did not ask";
    EXPECT_EQ(m.Cues().CueName(0), "S1-Low") << "the answer No kept a change";
    EXPECT_EQ(plays, 1) << "double clicks within the Go guard";
    m.Show().Hooks().syncEcho = nullptr;
    m.Show().StopAll();
    if (QMessageBox* box = OpenBox()) box->reject();
    window.close();
}

}  // namespace
}  // namespace nv::test
