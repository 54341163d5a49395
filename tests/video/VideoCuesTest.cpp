// Video cues on a show with stand-in players on loopback: what each kind of cue sends when it is
// prepared and fired, how positions drive pause points, what the replies do to the show, and
// the transport's commands on video.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>

#include "ManualTimer.h"
#include "ShowFixture.h"
#include "TestPlayer.h"
#include "show/ShowColours.h"
#include "video/VideoShow.h"

namespace {

using namespace nv;
using namespace nv::video;
using nv::test::PumpFor;
using nv::test::PumpUntil;
using nv::test::TestPlayer;

// The start messages checked below carry these values: endLeft 100 appears as bright100, endRight
// 80 as volume80, and the 100 by 100 size as size0|0|100|100. Kind "4" is the main player's cue,
// "5" the secondary's and "8" a network cue.
CueRecord Video(const QString& file, const QString& kind = QStringLiteral("4")) {
    CueRecord r = nv::test::SoundCue(QStringLiteral("V"), file);
    r.kind = kind;
    r.endLeft = 100;
    r.endRight = 80;
    r.videoWidth = r.videoHeight = 100;
    return r;
}

class VideoCuesTest : public ::testing::Test, protected nv::test::ShowFixture {
  protected:
    void SetUp() override {
        // The file's contents are never decoded; the players are sent only its absolute path.
        dir.write("clip.mp4", QByteArray("not decoded here"));
        clip = QFileInfo(dir.file("clip.mp4")).absoluteFilePath();
        VideoLinkSettings s;
        s.address = QHostAddress::LocalHost;
        // FreeTcpPorts(n) gives the first of n free ports in a row. The main and secondary players
        // use netPort and netPort + 1, network players 1 and 3 use netVideo and netVideo + 2.
        s.netPort = nv::test::FreeTcpPorts(2);
        s.netVideo = nv::test::FreeTcpPorts(4);
        ASSERT_GT(s.netPort, 0);
        ASSERT_GT(s.netVideo, 0);
        // The link gets a ManualTimer, so its one-shot timer never runs out unless a test calls
        // RunOut.
        link = std::make_unique<VideoLink>(op, s, std::make_unique<nv::test::ManualTimer>());
        link->OpenServers();
        video = std::make_unique<VideoShow>(*show, *link);
        video->Install(nullptr);
        // With answerOpen 1 these players confirm each file they are asked to open, as a player
        // does once the file is loaded; network player 3 stays silent unless a test sets it.
        mainP.answerOpen = secondP.answerOpen = net1.answerOpen = 1;
        ASSERT_TRUE(mainP.Connect(s.netPort));
        ASSERT_TRUE(secondP.Connect(s.netPort + 1));
        ASSERT_TRUE(net1.Connect(s.netVideo));
        // Network player 3 greets with the line greeting, ending its words with CR instead of the
        // record separator.
        ASSERT_TRUE(net3.Connect(s.netVideo + 2, TestPlayer::kLineGreeting));
        // The tests begin only after the link counts all four players as connected, so no command
        // is sent before a player is there.
        ASSERT_TRUE(PumpUntil([&] {
            return link->MainConnected() && link->SecondConnected() && link->NetConnected(1) &&
                   link->NetConnected(3);
        }));
    }
    void TearDown() override {
        // video is reset before link because it was built on *link.
        video.reset();
        link.reset();
    }
    // Loads the show with the cues in the fixture's folder, so relative names find clip.mp4.
    void LoadShow(const std::vector<CueRecord>& records) {
        Load(records);
        // The Stop All of the first selection after a load is the show control's own (tested
        // there); here each selection prepares its cue once.
        show->State().StopAllOnNextSelect = false;
        video->Reset();  // as the program does for every show it loads
        // The current folder is set after Reset, so relative cue files such as "clip.mp4" resolve
        // to the fixture's folder.
        QDir::setCurrent(dir.path());
        // Boxes and notices raised while loading are cleared, so each check sees only what came
        // after.
        op.Clear();
    }
    // What the player received since the last call.
    QStringList Take(TestPlayer& p, int atLeast = 1) {
        p.WaitForRecords(taken_[&p] + atLeast, 2000);
        PumpFor(60);
        const QStringList all = p.Records();
        // taken_ holds, for each player, how many records earlier calls already returned, so only
        // the newer ones are given back.
        const QStringList fresh = all.mid(taken_[&p]);
        taken_[&p] = all.size();
        return fresh;
    }
    // With no condition the reply gets a fixed 150 ms to take effect; with one, the events run
    // until it holds or 2 s pass.
    void Report(TestPlayer& p, const QByteArray& reply, const std::function<bool()>& until = {}) {
        p.Reply(reply);
        if (until)
            PumpUntil(until, 2000);
        else
            PumpFor(150);
    }
    // Column 1 holds the row's status colour; a cell with no background reads as 0.
    std::uint32_t Strip(int row) { return cues.Grid().Cell(1, row).background.value_or(0); }

    QString clip;
    std::unique_ptr<VideoLink> link;
    std::unique_ptr<VideoShow> video;
    TestPlayer mainP, secondP, net1, net3;
    std::map<TestPlayer*, int> taken_;
};

TEST_F(VideoCuesTest, AMainCueOpensOnSelectionAndSendsItsStartMessageOnGo) {
    // The file text has no "," after its start position, so the selection sends only the open and
    // no goto.
    CueRecord v = Video("clip.mp4;0");
    v.mixTime = 20;
    LoadShow({v});
    Select(0);
    EXPECT_EQ(Take(mainP), QStringList({"open" + clip}));  // no "," so no goto
    EXPECT_TRUE(video->State().main.ready);
    Go();
    // mixTime is counted in tenths of a second: 20 becomes infade2000.
    EXPECT_EQ(Take(mainP, 6),
              QStringList({"bright100", "volume80", "size0|0|100|100", "speed0", "play", "infade2000"}));
    EXPECT_TRUE(Running(0));
    // A main cue (kind "4") sends nothing to the secondary player.
    EXPECT_TRUE(Take(secondP, 0).isEmpty());
    EXPECT_EQ(Strip(0), ShowColour::Running);
    // Without pause points the positions only show in the row.
    Report(mainP, "10\x1e");
    EXPECT_TRUE(Take(mainP, 0).isEmpty());
    EXPECT_EQ(cues.Grid().Cell(3, 0).text, QStringLiteral("10"));
}

TEST_F(VideoCuesTest, AVideoStartsTheRunTimerAtItsSpeed) {
    CueRecord v = Video("clip.mp4;0");
    v.speed = 50;
    LoadShow({v});
    Select(0);
    Take(mainP);
    // The run timer is switched off first, so finding it enabled shows that Go turned it on.
    show->RunTimerT.SetEnabled(false);
    Go();
    Take(mainP, 6);
    EXPECT_TRUE(show->RunTimerT.Enabled());
    // Worked through: speed 50 gives 10000 / (100 − 50) = 200 ms.
    EXPECT_EQ(show->RunTimerT.Interval(), 200) << "10000 / (100 - 50)";
}

TEST_F(VideoCuesTest, FileTextsPrepareAsTheyShould) {
    struct Case {
        QString file;
        QString kind;
        QStringList main, second;
        QString box;
        bool unplayable;
    };
    // The start position comes after ";". A comma after it makes the selection also send a goto to
    // that position, a "LIVE" file sends livefeed instead of an open, and a kind "5" cue goes to
    // the secondary player. A missing file sends nothing and raises an error box but does not mark
    // the cue unplayable.
    const std::vector<Case> cases = {
        {"clip.mp4;0,500", "4", {"open" + clip, "goto0"}, {}, {}, false},
        {"clip.mp4;15,300,500", "5", {}, {"open" + clip, "goto15"}, {}, false},
        {"LIVE;0", "4", {"livefeed"}, {}, {}, false},
        {"clip.mp4;x", "4", {"open" + clip}, {}, "DVD/Video Cue Error", true},
        {"clip.mp4;0,300,y", "4", {"open" + clip, "goto0"}, {}, "Video Cue Error", true},
        {"missing.mp4;0,300", "4", {}, {}, "Video Cue Error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        LoadShow({Video(c.file, c.kind)});
        Select(0);
        EXPECT_EQ(Take(mainP, c.main.size()), c.main);
        EXPECT_EQ(Take(secondP, c.second.size()), c.second);
        const QStringList titles = op.titles();
        if (c.box.isEmpty())
            EXPECT_TRUE(titles.isEmpty()) << titles.join(", ").toStdString();
        else
            EXPECT_TRUE(titles.contains(c.box)) << titles.join(", ").toStdString();
        // "Cue content problem" appears exactly in the cases marked unplayable: a text after ";"
        // that is not a number.
        EXPECT_EQ(titles.contains("Cue content problem"), c.unplayable);
    }
}

TEST_F(VideoCuesTest, PausePointsFollowThePositionsOfTheMainPlayer) {
    LoadShow({Video("clip.mp4;0,300,500")});
    Select(0);
    Go();
    Take(mainP, 7);
    // With points 0,300,500, a position of 298 sends nothing and 299 sends pause. The main player
    // is paused once a report is one short of the point.
    Report(mainP, "298\x1e");
    EXPECT_TRUE(Take(mainP, 0).isEmpty());
    Report(mainP, "299\x1e");
    EXPECT_EQ(Take(mainP), QStringList({"pause"}));
    EXPECT_TRUE(video->State().main.paused);
    // After the first pause the next point becomes 500, so the position 400 that follows does not
    // pause again at 300.
    EXPECT_EQ(video->State().main.pause1, 500);
    // After the pause the player goes on; the next point is the second one, not the first again.
    Report(mainP, "400\x1e");
    EXPECT_TRUE(Take(mainP, 0).isEmpty());
    Report(mainP, "499\x1e");
    // Reaching the last point sends pause then stop: the cue ends, the player is no longer paused,
    // and the row goes back to the ready colour.
    EXPECT_EQ(Take(mainP, 2), QStringList({"pause", "stop"}));
    EXPECT_FALSE(video->State().main.paused);
    EXPECT_EQ(Strip(0), ShowColour::MainVideoReady);
}

TEST_F(VideoCuesTest, OneNumberPausesTheSecondaryButNotTheMain) {
    // "0,500" gives the main cue a single point after its start; "0,300" does the same for the
    // secondary cue.
    LoadShow({Video("clip.mp4;0,500"), Video("clip.mp4;0,300", "5")});
    Select(0);
    Go();
    Take(mainP, 8);
    Report(mainP, "600\x1e");
    // Even at 600, past 500, the main player is not paused: a single number after the start sets
    // no pause point for it.
    EXPECT_TRUE(Take(mainP, 0).isEmpty()) << "the main player pauses nowhere";

    Select(1);
    Go();
    Take(secondP, 8);
    // The secondary player reports exactly 300 and is sent pause and stop at once, and its row
    // goes back to the ready colour.
    Report(secondP, "300\x1e");
    EXPECT_EQ(Take(secondP, 2), QStringList({"pause", "stop"}));
    EXPECT_EQ(Strip(1), ShowColour::SecondVideoReady);
}

TEST_F(VideoCuesTest, ANetworkCueWaitsForItsPlayersAndHearsTheirDone) {
    CueRecord n = Video("clip.mp4;50,300", "8");
    // With netPorts 5 this cue addresses network players 1 and 3, the two that are connected here.
    n.netPorts = 5;
    LoadShow({n, Video("clip.mp4;0")});
    // Player 3 answers in its own way, line by line.
    net3.answerOpen = 2;
    Select(0);
    EXPECT_EQ(Take(net1, 2), QStringList({"open" + clip, "goto50"}));
    EXPECT_EQ(Take(net3, 2), QStringList({"open" + clip, "goto50"}));
    // openAcks counts up to the value of netPorts once both players have confirmed their file.
    EXPECT_EQ(video->State().openAcks, 5);
    Go();
    const QStringList start = {"bright100", "volume80", "size0|0|100|100", "speed0", "play", "infade0"};
    EXPECT_EQ(Take(net1, 6), start);
    EXPECT_EQ(Take(net3, 6), start);
    // NetRow(1) records the row that network player 1 is playing, here row 0.
    EXPECT_EQ(link->NetRow(1), 0);
    EXPECT_TRUE(Running(0));
    // A "done" from network player 1 ends the cue and colours the row NetworkVideoDone.
    Report(net1, "done\x1e", [&] { return !Running(0); });
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(Strip(0), ShowColour::NetworkVideoDone);
}

TEST_F(VideoCuesTest, RepliesOfTheMainPlayerActOnTheShow) {
    CueRecord v = Video("clip.mp4;0");
    // autoAdvance "1" is "Adv at End": the player's "done" moves the selection to the next row.
    v.autoAdvance = QStringLiteral("1");
    LoadShow({v, Video("clip.mp4;0")});
    Select(0);
    Go();
    Take(mainP, 7);
    // Debug lines, a repeated greeting and unknown words change nothing and raise no box.
    Report(mainP,
           "debug hello\x1e"
           "OK\x1e"
           "nonsense\x1e");
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(cues.CurrentRow, 0);
    // "done" ends the cue, colours it finished and, at "Adv at End", moves the selection on.
    Report(mainP, "done\x1e", [&] { return cues.CurrentRow == 1; });
    EXPECT_FALSE(Running(0));
    EXPECT_EQ(Strip(0), ShowColour::MainVideoReady);
    EXPECT_EQ(cues.CurrentRow, 1);
    EXPECT_TRUE(video->State().main.idle);
    // The next cue's "open" came back while the "done" that moved on to it was still handled.
    ASSERT_TRUE(PumpUntil([&] { return video->State().main.ready; }));
    const auto errors = [this] { return op.Notices().Count(VideoLink::kNoticeKind); };
    // An error from the main player becomes a notice of VideoLink::kNoticeKind, not a box, and
    // marks the cue unplayable. The notice text keeps the two spaces between "reports:" and the
    // player's words.
    Report(mainP, "error cannot decode\x1e", [&] { return errors() == 1; });
    EXPECT_TRUE(op.messages().empty()) << "a player's fault waits for no click";
    ASSERT_EQ(errors(), 1);
    EXPECT_EQ(op.Notices().Recent().front().text,
              QStringLiteral("Check Host Computer: Host Player reports:  cannot decode"));
    EXPECT_TRUE(show->State().CueUnplayable);
    // A player that repeats its fault hundreds of times is told once, the rest folded.
    for (int i = 0; i < 50; ++i)
        mainP.Reply("error again\x1e");
    // Every one of the 50 repeats is still counted (1 + 50 = 51), and none of them raises a box.
    ASSERT_TRUE(PumpUntil([&] { return errors() == 51; }));
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(VideoCuesTest, AFloodOfErrorsFromAnyPlayerIsFoldedNeverABox) {
    LoadShow({Video("clip.mp4;0")});
    struct Case {
        const char* who;
        TestPlayer* player;
        QByteArray reply;
        bool burst;  // all at once; players 3 and 4 answer one line per packet
    };
    const std::vector<Case> cases = {{"main", &mainP, "error bad file\x1e", true},
                                     {"secondary", &secondP, "error bad file\x1e", true},
                                     {"network 1", &net1, "error bad file\x1e", true},
                                     {"network 3", &net3, "\nerror bad file\r", false}};
    // 500 errors from each of the four players: 2000 in all, which stay under 100 entries in
    // Recent().
    constexpr int kErrors = 500;
    const auto told = [this] { return op.Notices().Count(VideoLink::kNoticeKind); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const auto before = told();
        if (c.burst) {
            QByteArray flood;
            for (int i = 0; i < kErrors; ++i)
                flood += c.reply;
            c.player->Reply(flood);
        } else {
            // Network player 3 gets one error per packet, and each must be counted before the next
            // is sent, as such a player sends them.
            for (int i = 1; i <= kErrors; ++i) {
                c.player->Reply(c.reply);
                ASSERT_TRUE(PumpUntil([&] { return told() == before + i; }, 5000)) << i;
            }
        }
        // Up to 20 s is allowed for all 500 to be counted, so a burst can be handled slowly
        // without failing.
        ASSERT_TRUE(PumpUntil([&] { return told() == before + kErrors; }, 20000)) << told() - before;
    }
    EXPECT_TRUE(op.messages().empty()) << "a player's fault waits for no click";
    EXPECT_LT(op.Notices().Recent().size(), 100u) << "folded, not one line each";
    // The flood disconnects none of the players.
    EXPECT_TRUE(link->MainConnected() && link->SecondConnected() && link->NetConnected(1) && link->NetConnected(3));
}

TEST_F(VideoCuesTest, TransportCommandsReachThePlayers) {
    LoadShow({Video("clip.mp4;0"), Video("clip.mp4;0", "5")});
    Select(0);
    Go();
    Take(mainP, 7);
    show->Pause();
    // Pause sends cpause and marks the player paused; Resume sends resume and clears the mark.
    EXPECT_EQ(Take(mainP), QStringList({"cpause"}));
    EXPECT_TRUE(video->State().main.paused);
    show->Resume();
    EXPECT_EQ(Take(mainP), QStringList({"resume"}));
    EXPECT_FALSE(video->State().main.paused);
    show->MoveVideo(true);
    // MoveVideo(true) sends goto100 to the main player.
    EXPECT_EQ(Take(mainP), QStringList({"goto100"}));
    show->Fade();
    // Fade sends outfade1000 to the player of the running cue.
    EXPECT_EQ(Take(mainP), QStringList({"outfade1000"}));
    show->Stop();
    EXPECT_EQ(Take(mainP), QStringList({"stop"}));
    // The cue editor's raw command ("!" and the command) goes to the same player, unchanged.
    ASSERT_TRUE(show->Hooks().videoRaw);
    // The raw hook sends its text to the main player as it is, with nothing added or changed.
    show->Hooks().videoRaw(QStringLiteral("bright50"));
    EXPECT_EQ(Take(mainP), QStringList({"bright50"}));
    show->StopAll();
    ASSERT_TRUE(
        PumpUntil([&] { return mainP.raw.endsWith("stop\x1e") && secondP.raw.endsWith("stop\x1e"); }));
    EXPECT_TRUE(net1.raw.endsWith("stop\x1e"));
    EXPECT_TRUE(op.messages().empty()) << "Stop All raised a box for the missing network players";
}

TEST_F(VideoCuesTest, APlayerThatVanishesMidCueLeavesTheShowRunning) {
    LoadShow({Video("clip.mp4;0"), Video("clip.mp4;0")});
    Select(0);
    Go();
    Take(mainP, 7);
    Select(1);
    Take(mainP);
    mainP.Close();
    // The cue on the lost player stops running as soon as the link sees the disconnect.
    ASSERT_TRUE(PumpUntil([&] { return !link->MainConnected(); }));
    EXPECT_FALSE(Running(0)) << "what the lost player showed is over: it can be played again";
    // The player comes back (started again) and gets the prepared cue's file by itself.
    TestPlayer back;
    back.answerOpen = 1;
    // The returning player connects to the main player's server, the same one mainP used.
    ASSERT_TRUE(back.Connect(link->Server(Player::Main).Port()));
    // On connecting, the returning player is sent the file of the cue prepared before it vanished
    // (row 1), with no new selection.
    EXPECT_EQ(Take(back), QStringList({"open" + clip}));
    Go();
    // The first four start messages are brightness, volume, size and speed; only the last two,
    // play and infade0, are checked.
    EXPECT_EQ(Take(back, 6).mid(4), QStringList({"play", "infade0"}));
    EXPECT_TRUE(Running(1));
    show->StopAll();
    EXPECT_FALSE(Running(1));
    // The first cue plays again on it.
    Select(0);
    Take(back);
    Go();
    EXPECT_EQ(Take(back, 6).mid(4), QStringList({"play", "infade0"}));
}

}  // namespace

namespace {

TEST_F(VideoCuesTest, AnAutomaticCueOnAPausedPlayerResumesIt) {
    CueRecord next = Video("1");  // continues the video of line 1
    next.autoPlay = QStringLiteral("1");
    LoadShow({Video("clip.mp4;0"), next});
    Select(0);
    Go();
    Take(mainP, 7);
    show->Pause();
    EXPECT_EQ(Take(mainP), QStringList({"cpause"}));
    Select(1);
    // Firing it on the paused player sends resume, and MainVideoPrevRow becomes 1, the row now on
    // the main player.
    EXPECT_EQ(Take(mainP), QStringList({"resume"}));
    EXPECT_FALSE(video->State().main.paused);
    EXPECT_EQ(show->State().MainVideoPrevRow, 1);
}

}  // namespace

namespace {

TEST_F(VideoCuesTest, APlayerThatComesAfterTheSelectionStillGetsTheCuesFile) {
    mainP.Close();
    ASSERT_TRUE(PumpUntil([&] { return !link->MainConnected(); }));
    // The show is loaded and the cue selected while no main player is connected.
    LoadShow({Video("clip.mp4;0,500")});
    Select(0);
    TestPlayer late;
    late.answerOpen = 1;
    ASSERT_TRUE(late.Connect(link->Server(Player::Main).Port()));
    // A player that connects after the selection is sent both the open and the goto of the
    // prepared cue.
    EXPECT_EQ(Take(late, 2), QStringList({"open" + clip, "goto0"}));
    ASSERT_TRUE(PumpUntil([&] { return video->State().main.ready; }));
    Go();
    // The start goes out only after the late player has confirmed the file.
    EXPECT_EQ(Take(late, 6).last(), QStringLiteral("infade0"));
}

}  // namespace

namespace {

// A cue that acts on the video line 1 plays: its File names that line, so nothing is opened.
CueRecord Acting(int action, int mixTenths = 20) {
    // Acting builds such a cue for one action number; its mix time in tenths sets the length of
    // the fade it sends (20 gives 2000).
    CueRecord r = Video("1");
    r.action = QString::number(action);
    r.mixTime = mixTenths;
    return r;
}

TEST_F(VideoCuesTest, ActionsOfLaterCuesSendTheirCommands) {
    struct Case {
        int action;
        QStringList sent;
    };
    // Action 1 sends pause, 3 outfade, 7 pausefade and 4 stop, each on the main player that row 0
    // started.
    const std::vector<Case> cases = {
        {1, {"pause"}}, {3, {"outfade2000"}}, {7, {"pausefade2000"}}, {4, {"stop"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        LoadShow({Video("clip.mp4;0"), Acting(c.action)});
        Select(0);
        Go();
        Take(mainP, 7);
        Select(1);
        Go();
        EXPECT_EQ(Take(mainP), c.sent);
        // Only action 1 leaves the player marked paused at once.
        EXPECT_EQ(video->State().main.paused, c.action == 1);
        // A fade keeps the player busy until it reports its end; the next start waits for it.
        EXPECT_EQ(video->State().main.idle, c.action != 3 && c.action != 7);
        // CueFadeToPause is set for row 1 only when its action is 7.
        EXPECT_EQ(cues.Runtime().CueFadeToPause[1], c.action == 7);
    }
}

TEST_F(VideoCuesTest, AFadeToPauseIsResumedWithAFadeIn) {
    LoadShow({Video("clip.mp4;0"), Acting(7), Acting(2)});
    Select(0);
    Go();
    Take(mainP, 7);
    Select(1);
    Go();
    EXPECT_EQ(Take(mainP), QStringList({"pausefade2000"}));
    // The player's "donePF" ends the fade to pause: it becomes idle and stays paused.
    Report(mainP, "donePF\x1e", [&] { return video->State().main.idle; });
    EXPECT_TRUE(video->State().main.paused);
    Select(2);
    Go();
    // Action 2 after a fade to pause sends resume, then a fade back in of the cue's 20 tenths, and
    // clears the row's fade-to-pause mark.
    EXPECT_EQ(Take(mainP, 2), QStringList({"resume", "infade2000"}));
    EXPECT_FALSE(cues.Runtime().CueFadeToPause[1]);
    EXPECT_FALSE(video->State().main.paused);
}

}  // namespace

namespace {

TEST_F(VideoCuesTest, StartMessagesOfEachKindOfCue) {
    dir.write("still.png", QByteArray("not decoded here"));
    // With points 0,300,500 and loopMode "1", the start gets loop500 before play, and the cue is
    // sent no infade mix.
    CueRecord looped = Video("clip.mp4;0,300,500");
    looped.loopMode = QStringLiteral("1");
    // A picture's start has no volume or speed; its mixTime of 10 tenths becomes infade1000.
    CueRecord picture = Video("still.png;0");
    picture.mixTime = 10;
    // A cross-fade opens with xopen; its start begins with xfade2000 and ends with xplay, with no
    // infade.
    CueRecord cross = Video("clip.mp4;0");
    cross.crossFade = QStringLiteral("1");
    cross.mixTime = 20;
    // Masking replaces size with mask, in the order y, x, height, width: y 20, x 10, height 40,
    // width 30 give mask20|10|40|30. speed 50 appears as speed50.
    CueRecord masked = Video("clip.mp4;0");
    masked.mask = true;
    masked.speed = 50;
    masked.videoX = 10;
    masked.videoY = 20;
    masked.videoWidth = 30;
    masked.videoHeight = 40;
    // A continuation opens nothing and sends volume, brightness and upfade2000 from its 20 tenths.
    CueRecord continuing = Video("1");
    continuing.mixTime = 20;
    struct Case {
        const char* what;
        std::vector<CueRecord> rows;  // the last row is the one looked at
        QString open;
        QStringList start;
    };
    const std::vector<Case> cases = {
        {"loop",
         {looped},
         "open",
         {"bright100", "volume80", "size0|0|100|100", "speed0", "loop500", "play", "infade0"}},
        {"picture", {picture}, "open", {"bright100", "size0|0|100|100", "play", "infade1000"}},
        {"cross-fade",
         {cross},
         "xopen",
         {"xfade2000", "bright100", "volume80", "size0|0|100|100", "speed0", "xplay"}},
        {"mask",
         {masked},
         "open",
         {"bright100", "volume80", "mask20|10|40|30", "speed50", "play", "infade0"}},
        {"continuation", {Video("clip.mp4;0"), continuing}, "", {"volume80", "bright100", "upfade2000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadShow(c.rows);
        // Every row before the last is selected and fired so that a continuation finds a video
        // playing; only the last row is checked.
        for (int row = 0; row < static_cast<int>(c.rows.size()); ++row) {
            Select(row);
            // A continuation expects no open, so Take is given 0 and only pumps events.
            const QStringList prepared = Take(mainP, c.open.isEmpty() ? 0 : 1);
            if (row + 1 < static_cast<int>(c.rows.size())) {
                Go();
                Take(mainP, 7);
                continue;
            }
            if (!c.open.isEmpty()) {
                ASSERT_FALSE(prepared.isEmpty());
                // The prepared message is the open word followed by the file's absolute path,
                // which starts with "/".
                EXPECT_TRUE(prepared[0].startsWith(c.open + "/")) << prepared[0].toStdString();
            } else {
                EXPECT_TRUE(prepared.isEmpty()) << "a continuation opens nothing";
            }
            Go();
            EXPECT_EQ(Take(mainP, c.start.size()), c.start);
        }
    }
}

TEST_F(VideoCuesTest, OnlyTheMainPlayersPingFeedsTheWatchdog) {
    LoadShow({Video("clip.mp4;0")});
    // A ping from the secondary player leaves the watchdog off.
    Report(secondP, "ping\x1e");
    EXPECT_FALSE(link->WatchdogActive());
    // A ping from the main player turns the watchdog on.
    Report(mainP, "ping\x1e", [&] { return link->WatchdogActive(); });
    EXPECT_TRUE(link->WatchdogActive());
}

TEST_F(VideoCuesTest, APictureShownColoursItsRow) {
    dir.write("still.png", QByteArray("not decoded here"));
    LoadShow({Video("still.png;0")});
    Select(0);
    Go();
    Take(mainP, 4);
    // "pict" from the player shows the picture is on screen and colours its row Target.
    Report(mainP, "pict\x1e");
    EXPECT_EQ(Strip(0), ShowColour::Target);
}

}  // namespace

namespace {

TEST_F(VideoCuesTest, AReplacedCuePlaysAgain) {
    dir.write("other.mp4", QByteArray("not decoded here"));
    CueRecord cross = Video("other.mp4;0");
    cross.crossFade = QStringLiteral("1");
    cross.mixTime = 10;
    // The second cue is first a plain cue on another file, then a cross-fade, so both ways of
    // replacing a running cue are covered.
    for (const CueRecord& second : {Video("other.mp4;0"), cross}) {
        SCOPED_TRACE(second.crossFade.toStdString());
        LoadShow({Video("clip.mp4;0"), second});
        // Rows 0, 1, 0: each start must leave only the cue just started running.
        for (int row : {0, 1, 0}) {
            SCOPED_TRACE(row);
            Select(row);
            Take(mainP);
            Go();
            const QStringList start = Take(mainP, 6);
            EXPECT_TRUE(start.contains("play") || start.contains("xplay")) << start.join(",").toStdString();
            EXPECT_TRUE(Running(row));
            EXPECT_FALSE(Running(1 - row)) << "the cue it replaced is over";
        }
        // Stop All ends the round, and Take with 0 moves past its stop so the next round's Take
        // sees only new records.
        show->StopAll();
        Take(mainP, 0);
    }
}

TEST_F(VideoCuesTest, ACueWhoseFileIsMissingDoesNotPlayTheFilmPreparedBefore) {
    LoadShow({Video("clip.mp4;0"), Video("gone.mp4;0")});
    Select(0);
    // Row 0's selection has already opened clip.mp4 on the main player.
    EXPECT_EQ(Take(mainP), QStringList({"open" + clip}));
    Select(1);
    EXPECT_TRUE(op.titles().contains("Video Cue Error"));
    Go();
    PumpFor(100);
    // The main player still holds clip.mp4 from row 0, so Go on row 1, whose file is missing, must
    // send nothing.
    EXPECT_TRUE(Take(mainP, 0).isEmpty()) << "a start here would play the first cue's film";
    EXPECT_FALSE(Running(1));
    // The missing file is told once, as a notice of the link's kind.
    EXPECT_EQ(op.Notices().Count(VideoLink::kNoticeKind), 1);
}

TEST_F(VideoCuesTest, WaitingForAPlayerHoldsNothingAndAnErrorEndsTheWait) {
    // With answerOpen 0 the player confirms no file, so everything held behind the open keeps
    // waiting.
    mainP.answerOpen = 0;  // a player that takes its time, then cannot open the file
    LoadShow({Video("clip.mp4;0,500")});
    // Nothing runs events inside the selection: it does not wait for the player.
    bool inSelection = false, servedInside = false;
    // The zero-delay timer fires only when events are run. If the selection ran them, servedInside
    // would become true while inSelection is still set.
    QTimer::singleShot(0, [&] { servedInside = inSelection; });
    inSelection = true;
    Select(0);
    inSelection = false;
    EXPECT_FALSE(servedInside) << "the selection waited for the player";
    // The goto for "0,500" is held until the player confirms the file, so only the open has gone
    // out.
    EXPECT_EQ(Take(mainP), QStringList({"open" + clip})) << "the goto waits for the player's answer";
    Go();
    PumpFor(100);
    EXPECT_TRUE(Take(mainP, 0).isEmpty()) << "the start waits for the player's answer";
    // The cue counts as running while its start is held.
    EXPECT_TRUE(Running(0));
    // An error from the waiting player ends the cue, and the held goto and start messages are
    // never sent.
    Report(mainP, "error Cannot play clip.mp4\x1e", [&] { return !Running(0); });
    EXPECT_FALSE(Running(0)) << "the cue did not play";
    EXPECT_TRUE(Take(mainP, 0).isEmpty()) << "nothing of the broken cue went out";
    EXPECT_TRUE(op.messages().empty());
    // The next command goes at once.
    show->StopAll();
    // Nothing else waits any more, so Stop All's stop is the first record that follows.
    EXPECT_EQ(Take(mainP).first(), QStringLiteral("stop"));
}

TEST_F(VideoCuesTest, AStartThatWaitsKeepsItsPlaceBeforeTheNextCuesFile) {
    dir.write("other.mp4", QByteArray("not decoded here"));
    const QString other = QFileInfo(dir.file("other.mp4")).absoluteFilePath();
    mainP.answerOpen = 0;
    CueRecord first = Video("clip.mp4;0");
    // The player confirms nothing, so the first cue's start is held, and the next cue's open must
    // queue behind it.
    first.autoAdvance = QStringLiteral("2");  // "Adv at Start": the next cue is prepared at once
    LoadShow({first, Video("other.mp4;0")});
    Select(0);
    Go();
    ASSERT_TRUE(PumpUntil([&] { return cues.CurrentRow == 1; }));
    PumpFor(100);
    // Only the first cue's open has gone out; the second file waits behind the held start.
    EXPECT_EQ(Take(mainP), QStringList({"open" + clip})) << "the next file would replace the waiting one";
    Report(mainP, "open\x1e");
    const QStringList after = Take(mainP, 7);
    ASSERT_EQ(after.size(), 7);
    // After the confirmation the six held start messages go out, with play at index 4, and then
    // the next cue's open as the seventh.
    EXPECT_EQ(after[4], QStringLiteral("play"));
    EXPECT_EQ(after.last(), "open" + other);
}

TEST_F(VideoCuesTest, AdvanceAtVideoPauseMovesOnWhenThePlayerPauses) {
    CueRecord v = Video("clip.mp4;0,300,500");
    // autoAdvance "4" moves the selection on when the player pauses.
    v.autoAdvance = QStringLiteral("4");
    LoadShow({v, Video("clip.mp4;0")});
    Select(0);
    Go();
    Take(mainP, 8);
    EXPECT_EQ(cues.CurrentRow, 0);
    // The position 299 pauses the player at point 300, and that pause moves the selection to row
    // 1.
    Report(mainP, "299\x1e", [&] { return cues.CurrentRow == 1; });
    EXPECT_EQ(cues.CurrentRow, 1);
}

}  // namespace
