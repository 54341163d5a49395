// The link on loopback against stand-in players: where each send goes and how, the one-client
// rule, replies reaching the handler (and bad ones not), the watchdog, a missing secondary.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "ManualTimer.h"
#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "TestPlayer.h"
#include "video/VideoLink.h"

namespace {

using namespace nv::video;
using nv::test::ManualTimer;
using nv::test::PumpFor;
using nv::test::PumpUntil;
using nv::test::TestPlayer;

struct RecordingHandler : VideoReplyHandler {
    void HandlePlayerResponse(const QString& t) override { seen << "M:" + t; }
    void HandleSlaveResponse(const QString& t) override { seen << "S:" + t; }
    void HandleNetPlayerResponse(const QString& t, int n) override {
        seen << QStringLiteral("N%1:").arg(n) + t;
    }
    QStringList seen;
};

class VideoLinkTest : public ::testing::Test {
  protected:
    void Open(bool secondServer = true) {
        VideoLinkSettings s;
        s.address = QHostAddress::LocalHost;
        s.netPort = nv::test::FreeTcpPorts(2);
        s.netVideo = nv::test::FreeTcpPorts(4);
        s.secondServer = secondServer;
        ASSERT_GT(s.netPort, 0);
        ASSERT_GT(s.netVideo, 0);
        settings = s;
        auto timer = std::make_unique<ManualTimer>();
        watchdog = timer.get();
        link = std::make_unique<VideoLink>(op, s, std::move(timer));
        link->handler = &handler;
        link->secondaryPrepared = [this] { return secondaryCue; };
        link->selectedRow = [] { return 7; };
        link->netRowFinished = [this](int row) { finishedRows << row; };
        link->OpenServers();
    }
    bool Join(TestPlayer& p, int port, const std::function<bool()>& linked) {
        return p.Connect(port) && PumpUntil(linked, 3000);
    }
    void JoinMain() {
        ASSERT_TRUE(Join(mainPlayer, settings.netPort, [this] { return link->MainConnected(); }));
    }
    void JoinNet(TestPlayer& p, int n) {
        ASSERT_TRUE(Join(p, settings.netVideo + n - 1, [this, n] { return link->NetConnected(n); }));
    }

    nv::test::TestApplication app;
    nv::test::ScriptedOperator op;
    VideoLinkSettings settings;
    ManualTimer* watchdog = nullptr;
    std::unique_ptr<VideoLink> link;
    RecordingHandler handler;
    bool secondaryCue = false;
    QList<int> finishedRows;
    TestPlayer mainPlayer, secondPlayer;
};

TEST_F(VideoLinkTest, SendsGoToTheRightPlayerFramedOrRaw) {
    Open();
    JoinMain();
    ASSERT_TRUE(Join(secondPlayer, settings.netPort + 1, [this] { return link->SecondConnected(); }));
    op.Clear();  // the connect boxes

    link->SendMsg(QStringLiteral("open/a.mp4"));
    secondaryCue = true;
    link->SendMsg(QStringLiteral("goto5\x1e"));
    link->SendHostMsg(QStringLiteral("pause"));
    link->SendSlaveMsg(QStringLiteral("resume"));
    link->SendNetCmd(QStringLiteral("setvol40"), VideoLink::kMainChannel);
    ASSERT_TRUE(
        PumpUntil([&] { return mainPlayer.raw.endsWith("setvol40") && secondPlayer.raw.size() >= 13; }));
    EXPECT_EQ(mainPlayer.raw, QByteArray("open/a.mp4\x1epause\x1esetvol40"));
    EXPECT_EQ(secondPlayer.raw, QByteArray("goto5\x1eresume\x1e"));
}

TEST_F(VideoLinkTest, AResetServerTakesTheNewPlayer) {
    Open();
    JoinMain();
    op.Clear();
    link->Resetting = true;
    ASSERT_TRUE(link->ReopenServer(Player::Main));
    TestPlayer fresh;
    ASSERT_TRUE(Join(fresh, settings.netPort, [this] { return link->MainConnected(); }));
    link->Resetting = false;
    link->SendHostMsg(QStringLiteral("play"));
    ASSERT_TRUE(PumpUntil([&] { return fresh.raw.contains("play"); }));
}

TEST_F(VideoLinkTest, NetworkSendsFollowTheMaskAndTellWhoIsMissing) {
    Open();
    TestPlayer one, three;
    JoinNet(one, 1);
    JoinNet(three, 3);
    link->SendNetVideo(QStringLiteral("play"), 5);
    link->SendNetVideo(QStringLiteral("stop"), 5);
    ASSERT_TRUE(one.WaitForRecords(2));
    ASSERT_TRUE(three.WaitForRecords(2));
    EXPECT_EQ(one.Records(), QStringList({"play", "stop"}));
    EXPECT_EQ(link->NetRow(1), 7);  // "play" makes the selected row that player's row
    EXPECT_EQ(link->NetRow(3), 7);
    EXPECT_EQ(finishedRows, QList<int>({7, 7}));
    EXPECT_TRUE(op.messages().empty());

    one.Close();
    three.Close();
    ASSERT_TRUE(PumpUntil([&] { return !link->NetConnected(1) && !link->NetConnected(3); }));
    link->SendNetVideo(QStringLiteral("open/x.mp4"), 5);
    EXPECT_TRUE(op.messages().empty()) << "an open to missing players raises no box";
    link->SendNetVideo(QStringLiteral("stop"), 5);
    ASSERT_EQ(op.messages().size(), 2u);
    EXPECT_EQ(op.messages()[0].title, QStringLiteral("No Network Player"));
    EXPECT_EQ(op.messages()[0].text, QStringLiteral("There is not a networked player connected as 1."));
    EXPECT_EQ(op.messages()[1].text, QStringLiteral("There is not a networked player connected as 3."));
    op.Clear();
    link->SendNetVideo(QStringLiteral("stop"), 15, true);
    EXPECT_TRUE(op.messages().empty()) << "the whole-show broadcast stays quiet";
}

TEST_F(VideoLinkTest, ASecondPlayerIsTurnedAwayAndTheFirstKeepsTheLink) {
    Open();
    JoinMain();
    int refused = 0;
    link->Server(Player::Main).onRefused = [&] { ++refused; };
    TestPlayer intruder;
    intruder.Connect(settings.netPort);
    EXPECT_TRUE(intruder.ClosedByPeer(3000));
    EXPECT_EQ(refused, 1);
    link->SendHostMsg(QStringLiteral("play"));
    ASSERT_TRUE(mainPlayer.WaitForRecords(1));
    EXPECT_EQ(mainPlayer.Records(), QStringList({"play"}));
    EXPECT_TRUE(link->MainConnected());
}

TEST_F(VideoLinkTest, RepliesReachTheHandlerAndBadOnesDoNotStopTheLink) {
    Open();
    JoinMain();
    TestPlayer three;
    JoinNet(three, 3);
    mainPlayer.Reply(
        "open\x1e"
        "0\x1e"
        "12\x1e");
    ASSERT_TRUE(PumpUntil([&] { return handler.seen.size() >= 2; }));
    // A megabyte without a separator is no reply; garbage is passed on and ignored there.
    mainPlayer.Reply(QByteArray(1 << 20, 'x'));
    PumpFor(200);
    mainPlayer.Reply(
        "\x01\xff\x1e"
        "done\x1e");
    three.Reply("\nOK\x1e\r");
    ASSERT_TRUE(PumpUntil([&] { return handler.seen.contains("M:done") && handler.seen.size() >= 5; }));
    for (const QString& s : handler.seen)
        EXPECT_LT(s.size(), 100) << "an oversized reply was handed on";
    EXPECT_TRUE(handler.seen.contains("M:open"));
    EXPECT_TRUE(handler.seen.contains("M:12"));
    EXPECT_TRUE(handler.seen.contains("N3:OK\x1e")) << "player 3 splits at CR only";
    EXPECT_TRUE(link->MainConnected());
}

TEST_F(VideoLinkTest, WatchdogIsRestartedFromOutsideAndRunsOutIntoTheHook) {
    Open();
    int lookups = 0;
    link->onWatchdog = [&] { ++lookups; };
    link->RestartWatchdog();
    EXPECT_TRUE(watchdog->Active());
    EXPECT_EQ(watchdog->lastMs, 45000);
    watchdog->RunOut();
    EXPECT_EQ(lookups, 1);
    link->RestartWatchdog();
    link->StopWatchdog();
    EXPECT_FALSE(watchdog->Active());
}

TEST_F(VideoLinkTest, WithoutASecondaryItsPortStaysClosedAndItsCommandsGoNowhere) {
    Open(false);
    TestPlayer second;
    second.Connect(settings.netPort + 1);
    EXPECT_FALSE(link->SecondConnected());
    link->SendSlaveMsg(QStringLiteral("play"));
    PumpFor(100);
    EXPECT_TRUE(second.raw.isEmpty());
}

TEST_F(VideoLinkTest, APlayerThatVanishesIsReportedOnceAndTheLinkServesTheNextOne) {
    Open();
    JoinMain();
    op.Clear();
    mainPlayer.Close();
    ASSERT_TRUE(PumpUntil([&] { return !link->MainConnected(); }));
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].text, QStringLiteral("Main Video player is Disconnected.     "));
    link->SendHostMsg(QStringLiteral("play"));  // nothing to send to: no harm
    TestPlayer next;
    ASSERT_TRUE(Join(next, settings.netPort, [this] { return link->MainConnected(); }));
    link->SendHostMsg(QStringLiteral("stop"));
    ASSERT_TRUE(next.WaitForRecords(1));
    EXPECT_EQ(next.Records(), QStringList({"stop"}));
}

TEST_F(VideoLinkTest, ATakenPortIsReportedAndTheOtherServersStillOpen) {
    const int base = nv::test::FreeTcpPorts(6);
    ASSERT_GT(base, 0);
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, static_cast<quint16>(base)));
    VideoLinkSettings s;
    s.address = QHostAddress::LocalHost;
    s.netPort = base;
    s.netVideo = base + 2;
    VideoLink taken(op, s, std::make_unique<ManualTimer>());
    taken.OpenServers();
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, QStringLiteral("Network Settings problem"));
    EXPECT_EQ(op.messages()[0].text,
              QStringLiteral("There is a conflict in local network communication addresses."));
    EXPECT_FALSE(taken.Server(Player::Main).Listening());
    EXPECT_TRUE(taken.Server(Player::Secondary).Listening());
    EXPECT_TRUE(taken.NetServer(4).Listening());
}

}  // namespace
