// MIDI through real ports: a JACK dummy server of the test's own (and the ALSA sequencer where the
// machine has one), a test client that plays notes into Norvane's input and records what its MIDI
// cues send.
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <memory>
#include <mutex>
#include <vector>

#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "RecordingShow.h"
#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "remote/midi/MidiLink.h"

namespace nv {
namespace {

// Each test runs once per back end with its own client, and SetUp starts a private JACK server or
// skips when the back end is missing. Notes the client plays reach the link, whose calls on the
// RecordingShow are compared as strings, and what MidiCue sends is read back from the client's
// recorder. Ports that appear after Open are only taken up when Watch is called.
class MidiPorts : public ::testing::TestWithParam<RtMidi::Api> {
  protected:
    void SetUp() override {
        // The JACK case needs its own server running before the client is created, because the
        // client connects to it; a failed start fails the test with the reason Start wrote into
        // why.
        if (GetParam() == RtMidi::UNIX_JACK) {
            if (!test::JackTestServer::Installed()) GTEST_SKIP() << "jackd is not installed";
            jack_ = std::make_unique<test::JackTestServer>();
            QString why;
            ASSERT_TRUE(jack_->Start(&why)) << why.toStdString();
        } else if (!QFileInfo::exists("/dev/snd/seq")) {
            GTEST_SKIP()
                << "this machine has no ALSA sequencer (/dev/snd/seq; the snd-seq module is not loaded)";
        }
        // 200 rows is more than the highest row any test here selects, which is 119 in the burst.
        show.rows = 200;
        client = std::make_unique<test::MidiTestClient>(GetParam(), "nvtest");
    }
    // Torn down in reverse order of dependence: the link holds connections to the client's ports,
    // and on JACK both live on the server, so the link goes first and the server last.
    void TearDown() override {
        link.reset();
        client.reset();
        jack_.reset();
    }
    void Open(const QString& in, const QString& out) {
        link = std::make_unique<MidiLink>(MidiSettings{in, out, 1}, op, show);
        link->GetMidi();
    }
    // Pumps the event loop until the show has recorded at least count calls or PumpUntil's limit
    // of 10000 runs out, and returns false in that case.
    bool WaitForCalls(int count) {
        return test::PumpUntil([&] { return show.calls.size() >= count; }, 10000);
    }

    test::TestApplication app;
    std::unique_ptr<test::JackTestServer> jack_;
    test::ScriptedOperator op;
    test::RecordingShow show;
    std::unique_ptr<test::MidiTestClient> client;
    std::unique_ptr<MidiLink> link;
};

TEST_P(MidiPorts, NotesFireCuesAndMidiCuesReachThePort) {
    client->OpenNotes();
    client->OpenRecorder();
    Open(client->NotesPort(), client->RecorderPort());
    ASSERT_TRUE(link->InputOpen()) << link->InputPorts().join(", ").toStdString();
    ASSERT_TRUE(link->OutputOpen()) << link->OutputPorts().join(", ").toStdString();
    for (const QString& p : link->InputPorts() + link->OutputPorts())
        EXPECT_FALSE(p.startsWith("Norvane"))
            << "the program must not offer its own ports: " << p.toStdString();

    // A note selects the row one below its number: note 3 gives "SelectAndPrepare 2" followed by
    // "Go midi", which are the two calls awaited here.
    client->Send({0x90, 3, 100});
    ASSERT_TRUE(WaitForCalls(2));
    client->Send({0xF8});                                // clock: filtered out
    client->Send({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});  // SysEx: filtered out
    // The clock and SysEx are sent before this program change, so the exact four-entry list below
    // shows that neither produced a call; program 7 selects row 6 without a Go.
    client->Send({0xC0, 7});
    ASSERT_TRUE(WaitForCalls(3));
    // A note-off on note 7 pauses row 6.
    client->Send({0x80, 7, 0});
    ASSERT_TRUE(WaitForCalls(4));
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 2", "Go midi", "SelectAndPrepare 6", "PauseRow 6"}));

    // "C1.5" parses to a three-byte message whose D2 is kept from the previous one, yet the
    // recorder receives only two bytes, so the link sends as many bytes as the status byte calls
    // for.
    ASSERT_TRUE(link->ParseMidi("91.3C.40"));
    EXPECT_TRUE(link->MidiCue());
    ASSERT_TRUE(link->ParseMidi("C1.5"));
    EXPECT_TRUE(link->MidiCue());
    ASSERT_TRUE(test::PumpUntil([&] { return client->Received().size() >= 2; }, 5000));
    EXPECT_EQ(client->Received(), (std::vector<test::MidiBytes>{{0x91, 0x3C, 0x40}, {0xC1, 5}}));
    // Nothing failed, so the operator was shown no message.
    EXPECT_TRUE(op.messages().empty());
}

TEST_P(MidiPorts, APortThatGoesAwayIsReportedAndOpensAgainWhenItIsBack) {
    client->OpenNotes();
    client->OpenRecorder();
    Open(client->NotesPort(), client->RecorderPort());
    ASSERT_TRUE(link->InputOpen());

    // PumpFor gives the back end time to drop both ports before Watch checks them again.
    client->CloseNotes();
    client->CloseRecorder();
    test::PumpFor(200);
    link->Watch();
    EXPECT_FALSE(link->InputOpen());
    EXPECT_FALSE(link->OutputOpen());
    // A command parsed while the output is gone is kept: MidiCue fails now and raises a single
    // operator message, and the same bytes go out once the port is back.
    ASSERT_TRUE(link->ParseMidi("92.10.20"));
    EXPECT_FALSE(link->MidiCue());
    ASSERT_EQ(op.titles(), QStringList{"MIDI interface problem"});
    EXPECT_EQ(link->InputName(), client->NotesPort()) << "the choice is kept for the settings";

    client->OpenNotes();
    client->OpenRecorder();
    test::PumpFor(200);
    link->Watch();
    ASSERT_TRUE(link->InputOpen());
    ASSERT_TRUE(link->OutputOpen());
    client->Send({0x90, 1, 100});
    ASSERT_TRUE(WaitForCalls(2));
    // Note 1 selects row 0.
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 0", "Go midi"}));
    EXPECT_TRUE(link->MidiCue());
    ASSERT_TRUE(test::PumpUntil([&] { return !client->Received().empty(); }, 5000));
    EXPECT_EQ(client->Received().front(), (test::MidiBytes{0x92, 0x10, 0x20}));
}

TEST_P(MidiPorts, ASavedPortThatIsNotThereAtStartOpensWhenItAppears) {
    Open(client->NotesPort(), MidiLink::None());
    EXPECT_FALSE(link->InputOpen());
    EXPECT_TRUE(op.messages().empty()) << "a port that is not plugged in is no failure to open";
    client->OpenNotes();
    test::PumpFor(200);
    link->Watch();
    ASSERT_TRUE(link->InputOpen());
    client->Send({0xC0, 4});
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(show.calls, QStringList{"SelectAndPrepare 3"});
}

TEST_P(MidiPorts, ChoosingNoneForTheInputKeepsTheOutput) {
    client->OpenNotes();
    client->OpenRecorder();
    Open(client->NotesPort(), client->RecorderPort());
    // Input and output are chosen independently: dropping the input leaves the open output alone,
    // and the kept name becomes "None" instead of the old port.
    link->ChooseInput(MidiLink::None());
    EXPECT_FALSE(link->InputOpen());
    EXPECT_TRUE(link->OutputOpen());
    EXPECT_EQ(link->InputName(), "None");
    link->ChooseInput(client->NotesPort());
    EXPECT_TRUE(link->InputOpen());
    EXPECT_TRUE(link->OutputOpen());
}

TEST_P(MidiPorts, ABurstOfAThousandMessagesLosesNone) {
    client->OpenNotes();
    Open(client->NotesPort(), MidiLink::None());
    ASSERT_TRUE(link->InputOpen());
    // A JACK connection takes effect at a later graph cycle: what is sent before that goes nowhere,
    // for any receiver. One message heard first shows the connection stands.
    client->Send({0xC0, 1});
    ASSERT_TRUE(WaitForCalls(1));
    // Only the burst itself is counted from here on.
    show.calls.clear();
    constexpr int kCount = 1000;
    // Program numbers cycle through 1 to 120: i = 0 sends 1, i = 119 sends 120 and i = 120 sends 1
    // again, so call i must select row i % 120.
    for (int i = 0; i < kCount; ++i)
        client->Send({0xC0, static_cast<unsigned char>(1 + i % 120)});
    ASSERT_TRUE(WaitForCalls(kCount)) << show.calls.size() << " of " << kCount;
    // Pumping a little longer lets any extra call arrive before the exact count below is checked.
    test::PumpFor(100);
    ASSERT_EQ(show.calls.size(), kCount);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(show.calls[i], QStringLiteral("SelectAndPrepare %1").arg(i % 120)) << "message " << i;
}

// The two instances are named Jack and Alsa in the test names; SetUp skips the one whose back end
// this machine lacks.
INSTANTIATE_TEST_SUITE_P(Backends, MidiPorts, ::testing::Values(RtMidi::UNIX_JACK, RtMidi::LINUX_ALSA),
                         [](const auto& info) {
                             return std::string(info.param == RtMidi::UNIX_JACK ? "Jack" : "Alsa");
                         });

}  // namespace
}  // namespace nv
