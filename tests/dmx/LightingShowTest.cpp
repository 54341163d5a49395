// A lighting cue in the show while it waits for the lighting program's "done": the show keeps
// running, a second Go does not send the cue again, Stop All ends the wait without moving on, and
// "done" moves the selection on only when it still stands on the cue.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "ShowFixture.h"
#include "TestEventLoop.h"
#include "dmx/LightingLink.h"

namespace nv::test {
namespace {

class LightingShowTest : public ::testing::Test, public ShowFixture {
  protected:
    void SetUp() override {
        WriteTone(dir.file("a.wav"), 5.0, 8000);
        CueRecord lighting = SoundCue("Lights", "play 3");
        lighting.kind = QStringLiteral("7");
        lighting.autoAdvance = QStringLiteral("1");
        Load({lighting, SoundCue("a", "a.wav"), SoundCue("b", "a.wav")});

        LightingLink::Hooks h;
        h.waitOver = [this](int row) {
            if (show->CurrentRow() == row) show->Runs().BumpRow(true);
        };
        link = std::make_unique<LightingLink>(op, QHostAddress::LocalHost, 0, std::move(h));
        ASSERT_TRUE(link->Start());
        ShowHooks& hooks = show->Hooks();
        hooks.lightingCue = [this](int row) {
            return link->LightingCue(row, show->Cell(CueCol::File, row), show->State().AdvanceMode);
        };
        hooks.allStopped = [this] { link->CancelWait(); };
        client.connectToHost(QHostAddress::LocalHost, link->Port());
        ASSERT_TRUE(PumpUntil([&] { return link->Connected(); }));
        op.Clear();
        Select(0);
    }
    QByteArray Heard() {
        PumpFor(30);
        return client.readAll();
    }
    void Done() {
        client.write("done");
        client.flush();
        PumpUntil([&] { return !link->Waiting(); });
        PumpFor(30);
    }

    std::unique_ptr<LightingLink> link;
    QTcpSocket client;
};

TEST_F(LightingShowTest, TheShowGoesOnWhileTheCueWaits) {
    Go();
    EXPECT_EQ(Heard(), QByteArray("play 3"));
    EXPECT_TRUE(link->Waiting());
    EXPECT_EQ(show->CurrentRow(), 0);  // no advance before "done"

    Go();  // a second Go on the waiting cue
    EXPECT_EQ(Heard(), QByteArray());
    EXPECT_EQ(show->CurrentRow(), 0);

    // The operator moves on by hand and fires a sound cue meanwhile.
    Select(1);
    Go();
    EXPECT_TRUE(Running(1));
    EXPECT_GT(Level(), 0.1f);

    Done();
    EXPECT_FALSE(link->Waiting());
    EXPECT_EQ(show->CurrentRow(), 1);  // the selection stays where the operator put it
    EXPECT_TRUE(Running(1));
}

TEST_F(LightingShowTest, DoneMovesTheSelectionOnOnce) {
    Go();
    EXPECT_EQ(Heard(), QByteArray("play 3"));
    Done();
    EXPECT_EQ(show->CurrentRow(), 1);
    client.write("done\n");
    client.flush();
    PumpFor(100);
    EXPECT_EQ(show->CurrentRow(), 1);
    EXPECT_FALSE(Running(1));
}

TEST_F(LightingShowTest, StopAllEndsTheWaitWithoutMovingOn) {
    Go();
    EXPECT_EQ(Heard(), QByteArray("play 3"));
    show->StopAll();
    EXPECT_FALSE(link->Waiting());
    client.write("done");
    client.flush();
    PumpFor(150);
    EXPECT_EQ(show->CurrentRow(), 0);
    // The cue can be fired again afterwards, and then waits again.
    Go();
    EXPECT_EQ(Heard(), QByteArray("play 3"));
    EXPECT_TRUE(link->Waiting());
}

}  // namespace
}  // namespace nv::test
