// The operator makes a sound cue in the cue editor of the real window (drawn offscreen), saves it,
// finds it in the list and plays it: the tone is heard on the monitor of a PulseAudio null sink of
// the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <functional>

#include "CueBytes.h"
#include "EnvRestore.h"
#include "FreePort.h"
#include "PulseDevice.h"
#include "PulseServer.h"
#include "SinkRecorder.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "ToneLevels.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WidgetOperator.h"
#include "show/ShowControl.h"
#include "support/IniFile.h"

namespace nv::test {
namespace {

constexpr double kHz = 880;

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(EditorToSink, ACueMadeInTheEditorIsSavedListedAndHeard) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    static int argc = 1;
    static char name[] = "editor_e2e";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);

    TempDir dir;
    EnvRestore restore{"HOME", "XDG_CONFIG_HOME", "PULSE_SERVER", "PULSE_RUNTIME_PATH"};
    for (const char* sub : {"pulse", "home", "config", "program", "show"})
        QDir(dir.path()).mkpath(sub);
    PulseServer server(dir.file("pulse"));
    ASSERT_TRUE(server.Running()) << server.Output().toStdString();
    setenv("HOME", qPrintable(dir.file("home")), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(dir.file("config")), 1);
    setenv("PULSE_SERVER", qPrintable(server.Address()), 1);
    unsetenv("PULSE_RUNTIME_PATH");
    const auto [device, deviceName] = PulseDevice();
    ASSERT_GT(device, 0) << "the engine lists no device that reaches PulseAudio";
    if (device > 9)
        GTEST_SKIP() << "the PulseAudio device is number " << device << ", beyond a cue's one digit";

    dir.write("program/norvane", "");
    {
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "Device", device);
        ini.WriteString("Settings", "DeviceName", deviceName);
        ini.UpdateFile();
    }
    WriteSine(dir.file("show/thunder.wav"), 3.0, kHz, 0.3);
    CueRecord first = SoundCue("S1-Silence", "0");
    first.device = QString::number(device);
    const QString show = dir.write("show/show.cue", CueFileBytes({first}));

    WindowProgram program(dir.file("program/norvane"), show);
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

    SinkRecorder recorder(QProcessEnvironment::systemEnvironment(),
                          QStringLiteral("%1.monitor").arg(PulseServer::kSink), dir.file("rec.raw"));
    ASSERT_TRUE(recorder.Started());
    Pump(1000);
    const std::size_t quiet = recorder.Samples().size();
    mainShow.SelectRow(1);
    Pump(200);
    window.PlayButton()->click();
    ToneSpan heard;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !heard.found) {
        Pump(200);
        std::vector<float> after = recorder.Samples();
        if (after.size() <= quiet) continue;
        after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(quiet));
        heard =
            FindSpan(ToneLevels(after, SinkRecorder::kRate, kHz, SinkRecorder::kRate / 20), 0.05, 0.5, 0.05);
    }
    EXPECT_TRUE(heard.found) << "the cue made in the editor was not heard";
    mainShow.Show().StopAll();
    window.close();
}

}  // namespace
}  // namespace nv::test
