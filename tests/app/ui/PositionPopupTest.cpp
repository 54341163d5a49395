// The time button's position window over a playing sound cue (offline engine, window offscreen):
// resting on the button shows it with the cue's span, letting go of the slider moves the cue,
// leaving the window hides it; and the span and label rules as a table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "CueBytes.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "WindowProgram.h"
#include "app/core/PositionControl.h"
#include "app/ui/PositionWindow.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "show/ShowControl.h"

namespace nv {
namespace {

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(PositionControlTest, SpansAndLabels) {
    struct Case {
        double length, position;
        int range, value;
        const char* text;
    } const cases[] = {
        {125.6, 125.9, 126, 125, "02:05"},
        {125.4, 0.2, 125, 0, "00:00"},
        {3599.5, 61.0, 3600, 61, "01:01"},
        {0, 0, 0, 0, "00:00"},
    };
    for (const Case& c : cases) {
        const PositionSpan s = PositionControl::SoundSpan(c.length, c.position);
        EXPECT_EQ(s.range, c.range) << c.length;
        EXPECT_EQ(s.value, c.value) << c.position;
        EXPECT_EQ(PositionControl::Text(s.value, false), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(PositionControl::Text(125, true), "12.5") << "video positions are tenths, shown as seconds";
}

TEST(PositionPopupTest, RestingOnTheTimeButtonShowsTheCueAndTheSliderMovesIt) {
    static int argc = 1;
    static char name[] = "position_popup";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    audio::EngineOptions engine;
    engine.offline = true;
    audio::ResetEngine(engine);
    test::TempDir dir;
    QDir(dir.path()).mkpath("program");
    dir.write("program/norvane", "");
    test::WriteTone(dir.file("ten.wav"), 10.0, 8000);
    const QString show = dir.write("show.cue", test::CueFileBytes({test::SoundCue("S1-Ten", "ten.wav")}));
    {
        test::WindowProgram p(dir.file("program/norvane"), show);
        auto* button = p.window.findChild<QToolButton*>("slider");
        // The window class has no meta-object of its own: found by its name.
        auto* window = static_cast<PositionWindow*>(p.window.findChild<QWidget*>("TForm3"));
        ASSERT_TRUE(button && window);

        // Nothing plays: resting on the button shows nothing.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(button, &enter);
        Pump(900);
        EXPECT_FALSE(window->isVisible());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);

        p.mainShow.SelectRow(0);
        p.window.PlayButton()->click();
        std::vector<float> out(4410 * 2);
        for (int i = 0; i < 20; ++i)
            audio::OfflineAdvance(1, 4410, out.data());  // two seconds
        QCoreApplication::sendEvent(button, &enter);
        Pump(900);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->Slider()->maximum(), 10);
        EXPECT_EQ(window->Slider()->value(), 2);

        window->Slider()->setValue(7);
        EXPECT_EQ(p.window.findChild<QLabel*>("TimeLeft")->text(), "00:07");
        emit window->Slider()->sliderReleased();
        const audio::DWORD channel = p.mainShow.Show().Channels().CurrentChannel;
        const double at =
            audio::ChannelBytes2Seconds(channel, audio::ChannelGetPosition(channel, audio::POS_BYTE));
        EXPECT_NEAR(at, 7.0, 0.5) << "letting go of the slider moves the cue";

        // Leaving the window hides it on the next tick.
        QCoreApplication::sendEvent(window, &leave);
        Pump(500 + 1500);
        EXPECT_FALSE(window->isVisible());
        p.mainShow.Show().StopAll();
        p.window.close();
    }
    audio::ShutdownEngine();
}

}  // namespace
}  // namespace nv
