// The link on loopback against stand-in players: where each send goes and how, the one-player
// rule, strangers on the ports, replies reaching the handler (and bad ones not), the watchdog of
// a connection, a missing secondary. Nothing a peer does opens a box.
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

// Records each reply with a prefix for its source: "M:" for main, "S:" for secondary and "N<n>:"
// for network player n. The tests check seen with contains and size because replies from different
// sockets can arrive in any order.
struct RecordingHandler : VideoReplyHandler {
    void HandlePlayerResponse(const QString& t) override { seen << "M:" + t; }
    void HandleSlaveResponse(const QString& t) override { seen << "S:" + t; }
    void HandleNetPlayerResponse(const QString& t, int n) override {
        seen << QStringLiteral("N%1:").arg(n) + t;
    }
    QStringList seen;
};

// The link gets a ManualTimer as its watchdog, so each test decides when the watchdog runs out
// instead of waiting 45 s.
class VideoLinkTest : public ::testing::Test {
  protected:
    // The four network players listen on netVideo to netVideo+3. firstWordMs is how long a new
    // connection may stay silent before being dropped; 300 shortens it for the stranger test.
    // settings is stored before the link is built because the Join helpers read the ports from it.
    void Open(bool secondServer = true, int firstWordMs = PlayerServer::kFirstWordMs) {
        VideoLinkSettings s;
        s.firstWordMs = firstWordMs;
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
        // SendMsg asks this callback where to send. While secondaryCue is false a send goes to
        // main, and once it is true a send goes to the secondary, as the first test shows.
        link->secondaryPrepared = [this] { return secondaryCue; };
        // A fixed row of 7, which a network "play" records as that player's row.
        link->selectedRow = [] { return 7; };
        link->netRowFinished = [this](int row) { finishedRows << row; };
        link->OpenServers();
    }
    // The greeting is what turns a connection into a player. Join pumps for up to 3000 ms until
    // the given predicate reports the link.
    bool Join(TestPlayer& p, int port, const std::function<bool()>& linked,
              const char* greeting = TestPlayer::kGreeting) {
        return p.Connect(port, greeting) && PumpUntil(linked, 3000);
    }
    void JoinMain() {
        ASSERT_TRUE(Join(mainPlayer, settings.netPort, [this] { return link->MainConnected(); }));
    }
    // Network player n is on netVideo + n - 1, so player 3 is on netVideo+2. Players 3 and 4 greet
    // with kLineGreeting, matching their CR-only reply splitting.
    void JoinNet(TestPlayer& p, int n) {
        ASSERT_TRUE(Join(p, settings.netVideo + n - 1, [this, n] { return link->NetConnected(n); },
                         n >= 3 ? TestPlayer::kLineGreeting : TestPlayer::kGreeting));
    }

    // Members are constructed in declaration order, so app exists before the link and its sockets
    // and is destroyed after them.
    nv::test::TestApplication app;
    nv::test::ScriptedOperator op;
    VideoLinkSettings settings;
    // Not owned; the link owns the timer, and this pointer is only valid while link lives.
    ManualTimer* watchdog = nullptr;
    std::unique_ptr<VideoLink> link;
    RecordingHandler handler;
    bool secondaryCue = false;
    QList<int> finishedRows;
    TestPlayer mainPlayer, secondPlayer;
};

// SendMsg and SendHostMsg frame their text. SendNetCmd sends it raw, so "setvol40" arrives without
// a separator. An already framed "goto5\x1e" keeps a single separator. The wait for 13 bytes is
// "goto5\x1e" (6) plus "resume\x1e" (7).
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

// With Resetting set, ReopenServer must give a listening main port again, and the next player to
// join it receives the host's sends.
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

// The number is a mask of players: 5 is 1 and 3, and 15 is all four. While both are connected
// nothing is reported. Once they are gone, an open stays silent, a stop gives one notice per
// missing player, and the broadcast flag keeps even mask 15 quiet.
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
    const auto told = [this] { return op.Notices().Count(VideoLink::kNoticeKind); };
    link->SendNetVideo(QStringLiteral("open/x.mp4"), 5);
    EXPECT_EQ(told(), 0) << "an open to missing players is not worth a word";
    link->SendNetVideo(QStringLiteral("stop"), 5);
    EXPECT_EQ(told(), 2) << "one notice per missing player (the second folded into the first)";
    EXPECT_EQ(op.Notices().Recent().front().text,
              QStringLiteral("No Network Player: There is not a networked player connected as 1."));
    link->SendNetVideo(QStringLiteral("stop"), 15, true);
    EXPECT_EQ(told(), 2) << "the whole-show broadcast stays quiet";
    EXPECT_TRUE(op.messages().empty()) << "nothing waits for a click";
}

// Only one player per port: a second connection on the main port is closed and counted as refused,
// and the first keeps receiving.
TEST_F(VideoLinkTest, ASecondPlayerIsTurnedAwayAndTheFirstKeepsTheLink) {
    Open();
    JoinMain();
    TestPlayer intruder;
    intruder.Connect(settings.netPort);
    EXPECT_TRUE(intruder.ClosedByPeer(3000));
    EXPECT_EQ(link->Server(Player::Main).Refused(), 1);
    link->SendHostMsg(QStringLiteral("play"));
    ASSERT_TRUE(mainPlayer.WaitForRecords(1));
    EXPECT_EQ(mainPlayer.Records(), QStringList({"play"}));
    EXPECT_TRUE(link->MainConnected());
}

// "open\x1e0\x1e12\x1e" yields two replies because the lone "0" is dropped. The five awaited
// afterwards are open, 12, the \x01\xff piece, done and player 3's "OK\x1e". Player 3's leading LF
// and first CR are removed. The size check shows the megabyte without a separator never reached
// the handler.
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

// RestartWatchdog arms the timer only when a main player is linked, and for 45000 ms. When that
// player disconnects the timer stops. Running it out after a new player joins then counts nothing
// until the new player restarts it.
TEST_F(VideoLinkTest, TheWatchdogBelongsToTheConnectionThatPinged) {
    Open();
    int runOuts = 0;
    link->onWatchdog = [&] { ++runOuts; };
    link->RestartWatchdog();
    EXPECT_FALSE(watchdog->Active()) << "no player, nothing to watch";
    JoinMain();
    link->RestartWatchdog();  // its ping
    EXPECT_TRUE(watchdog->Active());
    EXPECT_EQ(watchdog->lastMs, 45000);
    watchdog->RunOut();
    EXPECT_EQ(runOuts, 1);

    // The player goes: its watchdog goes with it, and a late run-out of it leaves the next alone.
    link->RestartWatchdog();
    mainPlayer.Close();
    ASSERT_TRUE(PumpUntil([&] { return !link->MainConnected(); }));
    EXPECT_FALSE(watchdog->Active());
    TestPlayer next;
    ASSERT_TRUE(Join(next, settings.netPort, [this] { return link->MainConnected(); }));
    watchdog->RunOut();
    EXPECT_EQ(runOuts, 1) << "the new player was reset for the old one's silence";
    link->RestartWatchdog();
    watchdog->RunOut();
    EXPECT_EQ(runOuts, 2);
}

// With secondServer false, nothing listens on netPort+1, so Connect's result is ignored and the
// slave send reaches no one.
TEST_F(VideoLinkTest, WithoutASecondaryItsPortStaysClosedAndItsCommandsGoNowhere) {
    Open(false);
    TestPlayer second;
    second.Connect(settings.netPort + 1);
    EXPECT_FALSE(link->SecondConnected());
    link->SendSlaveMsg(QStringLiteral("play"));
    PumpFor(100);
    EXPECT_TRUE(second.raw.isEmpty());
}

// A disconnect gives exactly one connect notice and one link notice, both without a box. Sending
// with no player connected does nothing, and the port accepts the next player.
TEST_F(VideoLinkTest, APlayerThatVanishesIsReportedOnceAndTheLinkServesTheNextOne) {
    Open();
    JoinMain();
    op.Clear();
    mainPlayer.Close();
    ASSERT_TRUE(PumpUntil([&] { return !link->MainConnected(); }));
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(op.Notices().Count(VideoLink::kConnectKind), 1);
    EXPECT_EQ(op.Notices().Count(VideoLink::kLinkKind), 1);
    EXPECT_EQ(op.Notices().Recent().front().text, QStringLiteral("Main Video player is Disconnected."));
    link->SendHostMsg(QStringLiteral("play"));  // nothing to send to: no harm
    TestPlayer next;
    ASSERT_TRUE(Join(next, settings.netPort, [this] { return link->MainConnected(); }));
    link->SendHostMsg(QStringLiteral("stop"));
    ASSERT_TRUE(next.WaitForRecords(1));
    EXPECT_EQ(next.Records(), QStringList({"stop"}));
}

// Six ports are taken: base and base+1 for main and secondary, base+2 to base+5 for the network
// players. Only base is squatted. OpenServers returns false and gives one notice, but the
// secondary and network player 4 still listen.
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
    EXPECT_FALSE(taken.OpenServers());
    EXPECT_TRUE(op.messages().empty()) << "a taken port waits for nobody";
    ASSERT_EQ(op.Notices().Count(VideoLink::kNoticeKind), 1);
    EXPECT_TRUE(op.Notices().Recent().front().text.startsWith(
        QStringLiteral("Network Settings problem: There is a conflict in local network communication addresses")));
    EXPECT_FALSE(taken.Server(Player::Main).Listening());
    EXPECT_TRUE(taken.Server(Player::Secondary).Listening());
    EXPECT_TRUE(taken.NetServer(4).Listening());
}

// Two kinds of non-player are tried on each port: a silent one (nullptr greeting) and one that
// sends an HTTP request. The real player joining closes both. A lone silent one is dropped once
// firstWordMs (300 here) has passed, well within 5000 ms.
TEST_F(VideoLinkTest, AnIdleStrangerDoesNotTakeThePlayersPlaceAndIsDroppedInTime) {
    Open(true, 300);
    struct Case {
        const char* what;
        int port;
        std::function<bool()> linked;
    };
    const std::vector<Case> cases = {
        {"main", settings.netPort, [this] { return link->MainConnected(); }},
        {"network 2", settings.netVideo + 1, [this] { return link->NetConnected(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPlayer stranger, chatter, player;
        ASSERT_TRUE(stranger.Connect(c.port, nullptr));
        ASSERT_TRUE(chatter.Connect(c.port, "GET / HTTP/1.1\r\n\r\n"));
        PumpFor(50);
        EXPECT_FALSE(c.linked()) << "a connection that said nothing a player says is no player";
        // The real player comes while the strangers still hang on, and takes the link.
        ASSERT_TRUE(Join(player, c.port, c.linked));
        EXPECT_TRUE(stranger.ClosedByPeer(3000));
        EXPECT_TRUE(chatter.ClosedByPeer(3000));
        EXPECT_TRUE(c.linked());
        player.Close();
        ASSERT_TRUE(PumpUntil([&] { return !c.linked(); }));
        // Alone on the port, a stranger that stays silent is dropped when its time is up.
        TestPlayer idle;
        ASSERT_TRUE(idle.Connect(c.port, nullptr));
        EXPECT_TRUE(idle.ClosedByPeer(5000));
        EXPECT_FALSE(c.linked());
    }
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(VideoLinkTest, AFloodOfConnectionsIsCountedNeverABox) {
    Open();
    TestPlayer one;
    JoinNet(one, 1);
    constexpr int kConnections = 200;
    // Each connection is aborted at once on player 1's port. Pumping for 1 ms on every 20th lets
    // the link accept the backlog as the loop goes on.
    for (int i = 0; i < kConnections; ++i) {
        // Each goes at once, as a port scanner's or a reconnecting stranger's does.
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(settings.netVideo));
        ASSERT_TRUE(s.waitForConnected(3000));
        s.abort();
        if (i % 20 == 0) PumpFor(1);
    }
    // Every one of the 200 must be refused while player 1 stays linked.
    ASSERT_TRUE(PumpUntil([&] { return link->NetServer(1).Refused() == kConnections; }, 10000))
        << link->NetServer(1).Refused();
    EXPECT_TRUE(op.messages().empty());
    // Each refusal is counted as a stranger notice, but the recent list must stay under 20 lines,
    // so repeats are folded together.
    EXPECT_EQ(op.Notices().Count(VideoLink::kStrangerKind), kConnections);
    EXPECT_LT(op.Notices().Recent().size(), static_cast<std::size_t>(kConnections / 10)) << "folded, not one line each";
    link->SendNetVideo(QStringLiteral("play"), 1);
    ASSERT_TRUE(one.WaitForRecords(1));
    EXPECT_EQ(one.Records(), QStringList({"play"})) << "the player keeps its link";
}

}  // namespace
