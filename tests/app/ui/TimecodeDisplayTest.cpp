// The window's time code display, driven by MIDI time code from a JACK client into the program
// as main() builds it: hidden without a time code source; with MTC it shows the source, the time a
// locate set, then the running code as locked, and its loss as freewheel and lost, each also in the
// status row.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <chrono>

#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "TestEventLoop.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/StatusRow.h"
#include "remote/midi/MidiLink.h"
#include "support/IniFile.h"
#include "timecode/MtcWriter.h"

namespace {

using namespace nv;

class TimecodeDisplayTest : public test::WindowTest {
  protected:
    TimecodeDisplayTest() : WindowTest(3) {}
    QLabel* Display(test::WindowProgram& p) { return p.window.findChild<QLabel*>(QStringLiteral("TimecodeDisplay")); }
};

TEST_F(TimecodeDisplayTest, HiddenWithoutATimecodeSource) {
    test::WindowProgram p(ProgramFile(), show);
    QLabel* display = Display(p);
    ASSERT_TRUE(display);
    test::PumpFor(150);
    EXPECT_FALSE(display->isVisible());
}

TEST_F(TimecodeDisplayTest, FollowsMtcFromTheMidiInput) {
    if (!test::JackTestServer::Installed()) GTEST_SKIP() << "jackd is not installed";
    test::JackTestServer jack;
    QString why;
    ASSERT_TRUE(jack.Start(&why)) << why.toStdString();
    test::MidiTestClient client(RtMidi::UNIX_JACK, "nvtcui");
    client.OpenNotes();
    {
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteString("Settings", "MidiInPort", client.NotesPort());
        ini.WriteString("Timecode", "Source", "MTC");
        ini.WriteString("Timecode", "OnLoss", "Freewheel");
        ini.WriteInteger("Timecode", "FreewheelFrames", 10);
        ASSERT_TRUE(ini.UpdateFile());
    }
    test::WindowProgram p(ProgramFile(), show);
    ASSERT_TRUE(p.mainShow.Remote().Midi()->InputOpen());
    QLabel* display = Display(p);
    ASSERT_TRUE(display);
    ASSERT_TRUE(test::PumpUntil([&] { return display->isVisible(); }, 2000));
    EXPECT_EQ(display->text(), "MTC --:--:--:-- no time code");

    const auto locate = MtcFullFrame({1, 2, 3, 4}, TimecodeRate::Fps25);
    client.Send(test::MidiBytes(locate.begin(), locate.end()));
    EXPECT_TRUE(test::PumpUntil([&] { return display->text() == "MTC 01:02:03:04 stopped"; }, 5000))
        << display->text().toStdString();

    // Half a second of running code from 01:00:00:00, paced on the steady clock.
    const auto start = std::chrono::steady_clock::now();
    for (int q = 0; q < 50; ++q) {
        while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(10 * q))
            test::PumpFor(1);
        const Timecode tc = TimecodeOf(90000 + (q / 8) * 2, TimecodeRate::Fps25);
        client.Send({0xF1, MtcQuarterFrame(tc, TimecodeRate::Fps25, q % 8)});
        if (q == 30)
            EXPECT_TRUE(test::PumpUntil([&] { return display->text().endsWith("locked"); }, 2000))
                << display->text().toStdString();
    }
    EXPECT_TRUE(display->text().startsWith("MTC 01:00:00:")) << display->text().toStdString();
    EXPECT_TRUE(test::PumpUntil([&] { return display->text().endsWith("freewheel"); }, 3000))
        << display->text().toStdString();
    EXPECT_TRUE(test::PumpUntil([&] { return display->text().endsWith("lost"); }, 3000)) << display->text().toStdString();
    auto* row = p.window.findChild<StatusRow*>();
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->Text().contains("Time code (MTC) lost")) << row->Text().toStdString();
    for (const char* state : {"timecode stopped", "timecode locked", "timecode freewheel", "timecode lost"})
        EXPECT_EQ(p.op.Notices().Count(state), 1) << state;
}

}  // namespace
