// The real program without a window on a JACK server of the test's own: a test client sends MIDI
// Show Control and MIDI time code into it; MSC "GO 3" fires the cue whose cue call is 3, the time
// code fires the cue whose name carries its time; the program's MTC output and an MSC cue are
// recorded by the test and decoded.
#include <cmath>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "NorvaneInstance.h"
#include "TestEventLoop.h"
#include "timecode/MtcReader.h"
#include "timecode/MtcWriter.h"

namespace nv::test {
namespace {

CueRecord MidiCue(const QString& name, const QString& text) {
    CueRecord r = SoundCue(name, text);
    r.kind = QStringLiteral("6");
    return r;
}

class TimecodeAndMsc : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!JackTestServer::Installed()) GTEST_SKIP() << "jackd is not installed";
        EnsureApplication();
        jack = std::make_unique<JackTestServer>();
        QString why;
        ASSERT_TRUE(jack->Start(&why)) << why.toStdString();
        client = std::make_unique<MidiTestClient>(RtMidi::UNIX_JACK, "nvtc");
        client->OpenNotes();
        client->OpenRecorder();
    }
    void TearDown() override {
        client.reset();
        jack.reset();
    }
    // Quarter frames of a code running from `from` at 25 fps, paced on the steady clock, with the
    // event loop pumped in between.
    void RunCode(const Timecode& from, int frames) {
        const auto start = std::chrono::steady_clock::now();
        const std::int64_t first = FrameNumber(from, TimecodeRate::Fps25);
        for (int q = 0; q < frames * 4; ++q) {
            const auto due = start + std::chrono::microseconds(q * 10000);
            while (std::chrono::steady_clock::now() < due)
                PumpFor(1);
            const Timecode tc = TimecodeOf(first + (q / 8) * 2, TimecodeRate::Fps25);
            client->Send({0xF1, MtcQuarterFrame(tc, TimecodeRate::Fps25, q % 8)});
        }
    }

    std::unique_ptr<JackTestServer> jack;
    std::unique_ptr<MidiTestClient> client;
};

TEST_F(TimecodeAndMsc, MscAndMtcFireCuesAndTheProgramSendsBoth) {
    NorvaneInstance program;
    program.Set("MidiInPort", client->NotesPort());
    program.Set("MidiOutPort", client->RecorderPort());
    program.SetIn("Timecode", "Source", "MTC");
    program.SetIn("Timecode", "Fps", "25");
    program.SetIn("MSC", "MscOutDeviceId", "5");
    program.SetIn("MSC", "MscOutCommandFormat", "16");
    const QString wav = program.WriteWav("long.wav", 30);
    const QString show = program.WriteShow({
        SoundCue("1-Opening", wav),
        MidiCue("2-Clock out", "MTC PLAY 01:00:00:00"),
        SoundCue("S3-Storm", wav),
        SoundCue("4-Thunder [TC 01:00:01:00]", wav),
        MidiCue("5-Desk go", "MSC GO 12 1"),
    });
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    ASSERT_TRUE(program.WaitForLog("Midi input nvtc:notes open", 10000)) << program.LogText().toStdString();
    ASSERT_TRUE(program.WaitForLog("Time code triggers: 1", 10000)) << program.LogText().toStdString();

    // MSC GO 3 to all devices, all types: the cue with cue call S3 plays.
    client->Send({0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01, '3', 0xF7});
    ASSERT_TRUE(program.WaitForLog("Playing 3 Action", 10000)) << program.LogText().toStdString();
    EXPECT_TRUE(program.LogText().contains("Trigger msc")) << program.LogText().toStdString();

    // A locate, then the code runs through 01:00:01:00: line 4 fires by its trigger.
    const auto locate = MtcFullFrame({1, 0, 0, 0}, TimecodeRate::Fps25);
    client->Send(MidiBytes(locate.begin(), locate.end()));
    RunCode({1, 0, 0, 0}, 40);
    ASSERT_TRUE(program.WaitForLog("Time code trigger: cue 4", 5000)) << program.LogText().toStdString();
    ASSERT_TRUE(program.WaitForLog("Playing 4 Action", 5000)) << program.LogText().toStdString();
    EXPECT_EQ(program.LogCount("Time code trigger: cue 4"), 1);
    EXPECT_TRUE(program.LogText().contains("Time code (MTC) locked")) << program.LogText().toStdString();
    // The code stops: the program tells the freewheel, then the loss.
    ASSERT_TRUE(program.WaitForLog("Time code (MTC) lost", 10000)) << program.LogText().toStdString();

    // Our own MTC: started by line 2, read back and decoded.
    program.Command("play 2");
    std::vector<MidiBytes> got;
    ASSERT_TRUE(PumpUntil(
        [&] {
            got = client->Received();
            return got.size() >= 20;
        },
        10000))
        << program.LogText().toStdString();
    MtcReader reader;
    std::optional<TimecodeSync> located;
    std::vector<double> running;
    for (const MidiBytes& m : got) {
        if (m.size() == 10 && !located) located = reader.FullFrame(m.data(), m.size(), 0);
        if (m.size() == 2 && m[0] == 0xF1)
            if (auto s = reader.QuarterFrame(m[1], 0)) running.push_back(s->frames);
    }
    ASSERT_TRUE(located);
    EXPECT_EQ(located->frames, 90000);  // 01:00:00:00 at 25 fps
    ASSERT_GE(running.size(), 2u);
    // The first messages may go out before JACK has joined the recorder's port (a connection takes
    // effect at a later graph cycle), so the first whole time read back is the located one or a later
    // one of the same eight-message cycle; from there it runs on a quarter frame at a time.
    const double sinceLocate = running[0] - (90000 + 1.75);
    EXPECT_GE(sinceLocate, 0.0);
    EXPECT_DOUBLE_EQ(std::fmod(sinceLocate, 2.0), 0.0) << running[0];
    for (size_t i = 1; i < running.size(); ++i)
        EXPECT_DOUBLE_EQ(running[i] - running[i - 1], 0.25) << "after " << running[i - 1];

    // An MSC cue with the device id and command format of the settings.
    program.Command("play 5");
    const MidiBytes go{0xF0, 0x7F, 0x05, 0x02, 0x10, 0x01, '1', '2', 0x00, '1', 0xF7};
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (const MidiBytes& m : client->Received())
                if (m == go) return true;
            return false;
        },
        10000))
        << program.LogText().toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

}  // namespace
}  // namespace nv::test
