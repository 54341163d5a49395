#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTimer>

#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "dmx/LightingLink.h"

namespace nv {
namespace {

using test::PumpUntil;

struct LightingFixture : ::testing::Test {
    LightingFixture() {
        LightingLink::Hooks h;
        h.play = [this](const QString& c) { plays << c; };
        h.waitOver = [this](int row) { waitsOver.push_back(row); };
        h.connectedChanged = [this](bool c) { indicator = c; };
        link = std::make_unique<LightingLink>(op, QHostAddress::LocalHost, 0, std::move(h));
    }
    // The lighting program: connects and waits until the link has it.
    std::unique_ptr<QTcpSocket> Connect() {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, link->Port());
        EXPECT_TRUE(
            PumpUntil([&] { return link->Connected() && s->state() == QAbstractSocket::ConnectedState; }));
        return s;
    }
    void Say(QTcpSocket& s, const QByteArray& bytes) {
        s.write(bytes);
        s.flush();
    }
    QByteArray Heard(QTcpSocket& s, int size) {
        QByteArray got;
        PumpUntil(
            [&] {
                got += s.readAll();
                return got.size() >= size;
            },
            2000);
        return got;
    }

    test::TestApplication app;
    test::ScriptedOperator op;
    std::unique_ptr<LightingLink> link;
    QStringList plays;
    std::vector<int> waitsOver;
    bool indicator = false;
};

TEST_F(LightingFixture, MessagesFromTheLightingProgram) {
    ASSERT_TRUE(link->Start());
    auto client = Connect();
    EXPECT_TRUE(indicator);
    // Told in the status row: a peer never makes the operator click.
    ASSERT_FALSE(op.Notices().Recent().empty());
    EXPECT_TRUE(op.Notices().Recent().front().text.startsWith(QStringLiteral("NV Lighting is Connected.")));

    Say(*client, "Error cue 5 missing\r\n");
    ASSERT_TRUE(PumpUntil([&] { return op.Notices().Count(QStringLiteral("lighting cues")) == 1; }));
    EXPECT_EQ(op.Notices().Recent().front().text,
              QStringLiteral("Check Lighting Cues: NV Lighting reports:  cue 5 missing"));

    Say(*client, "play 2");  // bare, as one chunk
    ASSERT_TRUE(PumpUntil([&] { return plays.size() == 1; }));
    Say(*client, "PL");  // a line in two pieces is read whole
    test::PumpFor(10);
    Say(*client, "ay   Intro \nhello\n");
    ASSERT_TRUE(PumpUntil([&] { return plays.size() == 2; }));
    EXPECT_EQ(plays, (QStringList{QStringLiteral("play 2"), QStringLiteral("play intro")}));
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(LightingFixture, APlayCueWaitsForDoneWithoutHoldingAnything) {
    ASSERT_TRUE(link->Start());
    auto client = Connect();
    EXPECT_FALSE(link->LightingCue(2, QStringLiteral("play 3"), 1));
    EXPECT_TRUE(link->Waiting());
    EXPECT_EQ(Heard(*client, 6), QByteArray("play 3"));  // sent unchanged, nothing added
    // A second Go on the waiting cue sends nothing again.
    EXPECT_FALSE(link->LightingCue(2, QStringLiteral("play 3"), 1));
    // A cue that does not begin with "play" never waits.
    EXPECT_TRUE(link->LightingCue(5, QStringLiteral("go 3"), 1));
    EXPECT_EQ(Heard(*client, 4), QByteArray("go 3"));
    EXPECT_TRUE(link->Waiting());

    Say(*client, "DONE\n");
    ASSERT_TRUE(PumpUntil([&] { return !waitsOver.empty(); }));
    EXPECT_EQ(waitsOver, std::vector<int>{2});
    EXPECT_FALSE(link->Waiting());
    Say(*client, "done\n");
    test::PumpFor(50);
    EXPECT_EQ(waitsOver.size(), 1u);
}

TEST_F(LightingFixture, StopAllEndsTheWaitWithoutMovingOn) {
    ASSERT_TRUE(link->Start());
    auto client = Connect();
    EXPECT_FALSE(link->LightingCue(0, QStringLiteral("play 1"), 1));
    link->CancelWait();
    EXPECT_FALSE(link->Waiting());
    Say(*client, "done");
    test::PumpFor(150);
    EXPECT_TRUE(waitsOver.empty());
    // Afterwards the same cue can be fired and waits again.
    EXPECT_FALSE(link->LightingCue(0, QStringLiteral("play 1"), 1));
    EXPECT_EQ(Heard(*client, 12), QByteArray("play 1play 1"));
}

TEST_F(LightingFixture, ALightingProgramThatVanishesMidWaitCanComeBack) {
    ASSERT_TRUE(link->Start());
    auto client = Connect();
    op.Clear();
    EXPECT_FALSE(link->LightingCue(4, QStringLiteral("play 9"), 1));
    client->abort();
    ASSERT_TRUE(PumpUntil([&] { return !waitsOver.empty(); }));
    EXPECT_EQ(waitsOver, std::vector<int>{4});
    EXPECT_FALSE(indicator);
    EXPECT_FALSE(link->Connected());
    EXPECT_TRUE(op.messages().empty());
    // Connected, then gone: both told in the status row (folded, as they came close together).
    EXPECT_EQ(op.Notices().Count(QStringLiteral("lighting")), 2);

    // Not connected: a lighting cue is not sent and does not wait.
    EXPECT_TRUE(link->LightingCue(4, QStringLiteral("play 9"), 1));
    EXPECT_FALSE(link->Waiting());

    auto again = Connect();
    EXPECT_TRUE(indicator);
    // Only one lighting program at a time.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, link->Port());
    EXPECT_TRUE(PumpUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(link->Connected());
}

// A stranger that connects first and says nothing does not lock the lighting program out, and
// with the lighting program's address set, a stranger never hears a cue text.
TEST_F(LightingFixture, StrangersGiveWayAndNeverHearTheCues) {
    link->SetPreferredPeer(QString(), 200);
    ASSERT_TRUE(link->Start());
    QTcpSocket stranger;
    stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    stranger.connectToHost(QHostAddress::LocalHost, link->Port());
    ASSERT_TRUE(PumpUntil([&] { return link->Connected(); }));
    test::PumpFor(300);
    auto lighting = Connect();
    ASSERT_TRUE(PumpUntil([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(link->Connected());
    link->LightingCue(0, QStringLiteral("go 3"), 0);
    EXPECT_EQ(Heard(*lighting, 4), "go 3");

    // The lighting program's address named: a stranger connecting first gets no cue text, and
    // the lighting program takes the link from it at once.
    lighting->abort();
    ASSERT_TRUE(PumpUntil([&] { return !link->Connected(); }));
    link->SetPreferredPeer(QStringLiteral("127.0.0.1"));
    QTcpSocket second;
    second.bind(QHostAddress(QStringLiteral("127.0.0.3")));
    second.connectToHost(QHostAddress::LocalHost, link->Port());
    ASSERT_TRUE(PumpUntil([&] { return link->Connected(); }));
    link->LightingCue(0, QStringLiteral("go 4"), 0);
    test::PumpFor(100);
    EXPECT_TRUE(second.readAll().isEmpty()) << "a stranger heard a cue";
    auto again = Connect();
    ASSERT_TRUE(PumpUntil([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    link->LightingCue(0, QStringLiteral("go 5"), 0);
    EXPECT_EQ(Heard(*again, 4), "go 5");
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(LightingFixture, AFloodOfMessagesLetsOtherEventsRun) {
    int handled = 0;
    int handledWhenTimerRan = -1;
    LightingLink::Hooks h;
    h.play = [&](const QString&) {
        if (handled++ == 0) QTimer::singleShot(0, [&] { handledWhenTimerRan = handled; });
    };
    link = std::make_unique<LightingLink>(op, QHostAddress::LocalHost, 0, std::move(h));
    ASSERT_TRUE(link->Start());
    auto client = Connect();
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "play 1\n";
    Say(*client, lines);
    ASSERT_TRUE(PumpUntil([&] { return handled == 200; }));
    EXPECT_GT(handledWhenTimerRan, 0);
    EXPECT_LE(handledWhenTimerRan, LightingLink::kMessagesPerTurn) << "messages ran on before a waiting event";
}

TEST_F(LightingFixture, FloodsAndEndlessTextLeaveTheLinkWorking) {
    ASSERT_TRUE(link->Start());
    auto client = Connect();
    op.Clear();
    Say(*client, QByteArray(100000, 'x'));
    QByteArray burst;
    for (int i = 0; i < 200; ++i)
        burst += "error flood\n";
    Say(*client, "\n" + burst);
    EXPECT_FALSE(link->LightingCue(1, QStringLiteral("play 2"), 1));
    Say(*client, "done\n");
    ASSERT_TRUE(PumpUntil([&] { return !waitsOver.empty(); }));
    EXPECT_EQ(waitsOver, std::vector<int>{1});
    EXPECT_LE(op.messages().size(), 200u);
    EXPECT_TRUE(link->Connected());
    EXPECT_TRUE(plays.isEmpty());
}

}  // namespace
}  // namespace nv

namespace nv {
namespace {

TEST(LightingLinkWait, ACueWithoutDoneStopsWaitingAtItsLimit) {
    test::TestApplication app;
    test::ScriptedOperator op;
    std::vector<int> over;
    LightingLink::Hooks h;
    h.waitOver = [&](int row) { over.push_back(row); };
    LightingLink link(op, QHostAddress::LocalHost, 0, std::move(h), 100);
    ASSERT_TRUE(link.Start());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, link.Port());
    ASSERT_TRUE(test::PumpUntil([&] { return link.Connected(); }));
    EXPECT_FALSE(link.LightingCue(6, QStringLiteral("play 7"), 1));
    EXPECT_TRUE(test::PumpUntil([&] { return !over.empty(); }, 3000));
    EXPECT_EQ(over, std::vector<int>{6});
    EXPECT_TRUE(link.Done());
}

}  // namespace
}  // namespace nv
