// The real program without a window, played from MIDI notes on a JACK server of the test's own:
// notes fire sound cues, a MIDI output cue reaches the test's recording port, and mixer cues reach
// liblo's oscdump standing in for the desk.
#include <gtest/gtest.h>

#include "FreePort.h"
#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "NorvaneInstance.h"
#include "OscTools.h"
#include "TestEventLoop.h"

namespace nv::test {
namespace {

// Starts from SoundCue and replaces only the kind, so the text argument carries the command; kinds
// "6" and "10" are used below.
CueRecord CommandCue(const QString& name, const QString& kind, const QString& text) {
    CueRecord r = SoundCue(name, text);
    r.kind = kind;
    return r;
}

class MidiAndMixer : public ::testing::Test {
  protected:
    // Skips rather than fails when jackd or oscdump is absent; the JACK server starts before the
    // MIDI client opens its ports on it, and TearDown frees them in reverse order.
    void SetUp() override {
        if (!JackTestServer::Installed()) GTEST_SKIP() << "jackd is not installed";
        if (!OscToolsInstalled()) GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
        EnsureApplication();
        jack = std::make_unique<JackTestServer>();
        QString why;
        ASSERT_TRUE(jack->Start(&why)) << why.toStdString();
        client = std::make_unique<MidiTestClient>(RtMidi::UNIX_JACK, "nvplay");
        client->OpenNotes();
        client->OpenRecorder();
    }
    void TearDown() override {
        client.reset();
        jack.reset();
    }
    // 0x90 is a MIDI note-on on the first channel, velocity 100; here notes 1 to 4 fire the four
    // cues in show order.
    void Note(int note) { client->Send({0x90, static_cast<unsigned char>(note), 100}); }

    std::unique_ptr<JackTestServer> jack;
    std::unique_ptr<MidiTestClient> client;
};

TEST_F(MidiAndMixer, NotesFireSoundMidiAndMixerCuesInTheProgram) {
    // A free port, so runs side by side do not meet on one desk.
    const int deskPort = FreeUdpPort();
    OscDump desk(deskPort);
    NorvaneInstance program;
    program.Set("MidiInPort", client->NotesPort());
    program.Set("MidiOutPort", client->RecorderPort());
    program.Set("MidiChannel", 1);
    program.Set("Mixer IP", "127.0.0.1");
    program.Set("Mixer Port", deskPort);
    // The mute cue's range covers channels 1 to 8, which is why eight on/off messages are expected
    // below.
    program.Set("Mixer Start", 1);
    program.Set("Mixer End", 8);
    const QString wav = program.WriteWav("long.wav", 30);
    const QString show = program.WriteShow({
        SoundCue("A-Sound", wav),
        CommandCue("B-Midi", "6", "91.3C.40"),
        CommandCue("C-Mutes", "10", "2,5-6"),
        CommandCue("D-Desk", "10", "/ch/01/mix/fader ,f 0.75;/ch/02/config/name ,s \"Lead Vox\""),
    });
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    ASSERT_TRUE(program.WaitForLog("Midi input nvplay:notes open", 10000)) << program.LogText().toStdString();

    Note(1);
    ASSERT_TRUE(program.WaitForLog("Playing 1 Action", 10000)) << program.LogText().toStdString();
    EXPECT_TRUE(program.LogText().contains("Trigger midi")) << program.LogText().toStdString();

    Note(2);
    // Polls until the recording port has received anything, at most 10 s.
    ASSERT_TRUE(PumpUntil([&] { return !client->Received().empty(); }, 10000))
        << program.LogText().toStdString();
    // The text "91.3C.40" must arrive as exactly the three bytes 0x91 0x3C 0x40.
    EXPECT_EQ(client->Received(), (std::vector<MidiBytes>{{0x91, 0x3C, 0x40}}));

    Note(3);
    // "2,5-6" sends a value for each of channels 1 to 8, in order, so seeing channel 8 means every
    // mute message has arrived.
    ASSERT_TRUE(desk.WaitFor("/ch/08/mix/on i 0", 10000)) << desk.Output().toStdString() << program.LogText().toStdString();
    Note(4);
    ASSERT_TRUE(desk.WaitFor("Lead Vox", 10000)) << desk.Output().toStdString();
    QStringList lines;
    // SkipEmptyParts drops blank lines, and mid from the first '/' cuts off any time stamp.
    for (const QString& line : desk.Output().split('\n', Qt::SkipEmptyParts))
        lines << line.mid(line.indexOf('/')).trimmed();  // a time stamp, when printed, comes first
    EXPECT_EQ(lines,
              (QStringList{"/ch/01/mix/on i 0", "/ch/02/mix/on i 1", "/ch/03/mix/on i 0", "/ch/04/mix/on i 0",
                           "/ch/05/mix/on i 1", "/ch/06/mix/on i 1", "/ch/07/mix/on i 0", "/ch/08/mix/on i 0",
                           "/ch/01/mix/fader f 0.750000", "/ch/02/config/name s \"\"Lead Vox\"\""}))
        << desk.Output().toStdString();
    EXPECT_TRUE(program.LogText().contains("Mute /ch/05/mix/on ,i 1")) << program.LogText().toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
    // The ports are found again by these names at the next start.
    const QString settings = program.SettingsText();
    EXPECT_TRUE(settings.contains("MidiInPort=nvplay:notes")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("MidiOutPort=nvplayrec:rec")) << settings.toStdString();
}

}  // namespace
}  // namespace nv::test
