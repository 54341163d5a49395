// The session against a recording screen and a clock of the test's own: what each command does
// to the decks and which replies it produces.
#include <gtest/gtest.h>

#include <QFile>

#include "TempDir.h"
#include "TestEventLoop.h"
#include "vidorra/PlayerSession.h"

using vidorra::PlayerGeometry;
using vidorra::PlayerSession;
using vidorra::VideoOutput;

namespace {

// Records what the session asks of each deck.
class RecordingOutput : public VideoOutput {
  public:
    // The last state the session set on one deck. A seekTo of -1 means no seek has been asked for,
    // and a loopTo of -1 means no loop is set.
    struct DeckView {
        QString url;
        bool loaded = false;
        bool paused = true;
        double opacity = 0;
        double volume = 0;
        double speed = 1;
        double seekTo = -1;
        double loopFrom = 0, loopTo = -1;
        PlayerGeometry geometry;
        bool mask = false;
    };
    std::array<DeckView, kDecks> decks;
    // Stays -1 until the session raises a deck.
    int top = -1;

    void load(int d, const QString& url) override {
        // Starts the deck from a fresh view, so settings from the file it held before cannot pass
        // for settings of the new file.
        decks[d] = DeckView{};
        decks[d].url = url;
        decks[d].loaded = true;
    }
    void unload(int d) override {
        decks[d].url.clear();
        decks[d].loaded = false;
    }
    void setPaused(int d, bool p) override { decks[d].paused = p; }
    void seek(int d, double s) override { decks[d].seekTo = s; }
    void setSpeed(int d, double r) override { decks[d].speed = r; }
    void setVolume(int d, double v) override { decks[d].volume = v; }
    void setLoop(int d, double from, double to) override {
        decks[d].loopFrom = from;
        decks[d].loopTo = to;
    }
    void setOpacity(int d, double o) override { decks[d].opacity = o; }
    void setPlacement(int d, const PlayerGeometry& g, bool m) override {
        decks[d].geometry = g;
        decks[d].mask = m;
    }
    void raise(int d) override { top = d; }

    // Matches by suffix because the session is given full temporary paths. Returns the first
    // loaded deck that matches, or -1 if none does.
    int deckOf(const QString& url) const {
        for (int i = 0; i < kDecks; ++i)
            if (decks[i].loaded && decks[i].url.endsWith(url)) return i;
        return -1;
    }
};

class PlayerSessionTest : public ::testing::Test {
  protected:
    // The clock lambda returns the fixture's `now`, so time moves only through advance(). Because
    // `out` and `now` are declared before `session`, they are built first.
    PlayerSessionTest() : session(out, {}, [this] { return now; }) {
        QObject::connect(&session, &PlayerSession::reply, [this](const QString& r) { replies << r; });
        // Each file gets the one-byte content "x" in the temporary directory, and its path is kept
        // under its bare name.
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "still.png"}) {
            const QString path = dir.write(QString::fromLatin1(name), "x");
            files[QString::fromLatin1(name)] = path;
        }
    }

    // Records separated by ';' (none of the test's files or geometries holds one).
    void send(const QString& records) {
        // Skipping empty parts lets a trailing ';' end a list without sending an empty record.
        for (const QString& r : records.split(u';', Qt::SkipEmptyParts))
            session.handleRecord(r);
    }
    // Opens the file and lets the screen report it ready.
    int openReady(const QString& name, const char* word = "open") {
        send(QString::fromLatin1(word) + files[name]);
        const int deck = out.deckOf(name);
        EXPECT_GE(deck, 0);
        // Plays the screen's part: the session hears that the deck finished loading.
        emit out.loaded(deck);
        return deck;
    }
    void advance(qint64 ms) {
        // The clock moves first, then one tick, so fade levels are checked at exact elapsed times.
        now += ms;
        session.tick();
    }
    QStringList takeReplies() {
        QStringList r = replies;
        replies.clear();
        return r;
    }

    nv::test::TestApplication app;
    nv::test::TempDir dir;
    QMap<QString, QString> files;
    RecordingOutput out;
    qint64 now = 1000;
    PlayerSession session;
    QStringList replies;
};

TEST_F(PlayerSessionTest, OpenRepliesWhenReadyAndSetUpTakesEffectOnPlay) {
    send("open" + files["a.mp4"]);
    const int a = out.deckOf("a.mp4");
    ASSERT_GE(a, 0);
    EXPECT_TRUE(takeReplies().isEmpty());
    EXPECT_EQ(out.decks[a].opacity, 0.0);  // loaded, not yet shown
    emit out.loaded(a);
    // "open" is sent only once the deck reports loaded, not when the command arrives.
    EXPECT_EQ(takeReplies(), QStringList{"open"});

    send("goto50;bright80;volume60;size10|20|50|40;speed50;loop300;play;");
    // goto counts tenths, so 50 means 5.0 s. speed50 gives rate 1.5, and loop300 runs from the
    // goto point 5.0 to 30.0 s. Volume takes effect only on play.
    EXPECT_DOUBLE_EQ(out.decks[a].seekTo, 5.0);
    EXPECT_DOUBLE_EQ(out.decks[a].speed, 1.5);
    EXPECT_DOUBLE_EQ(out.decks[a].loopFrom, 5.0);
    EXPECT_DOUBLE_EQ(out.decks[a].loopTo, 30.0);
    EXPECT_EQ(out.decks[a].geometry, (PlayerGeometry{10, 20, 50, 40}));
    EXPECT_FALSE(out.decks[a].mask);
    EXPECT_FALSE(out.decks[a].paused);
    EXPECT_DOUBLE_EQ(out.decks[a].opacity, 0.8);
    EXPECT_DOUBLE_EQ(out.decks[a].volume, 60.0);
    EXPECT_EQ(out.top, a);
}

TEST_F(PlayerSessionTest, PositionsAreWholeTenthsReportedOnChangeFromTheDeckOnScreen) {
    const int a = openReady("a.mp4");
    send("play");
    takeReplies();
    emit out.position(a, 0.04);
    emit out.position(a, 0.09);
    emit out.position(a, 1.25);
    emit out.position(a, 1.29);
    emit out.position(a, 29.9);
    // Positions are cut down to tenths, not rounded. 0.04 and 0.09 both give 0, sent once. 1.25
    // and 1.29 both give 12, and 29.9 gives 299.
    EXPECT_EQ(takeReplies(), (QStringList{"0", "12", "299"}));

    // The next file loading behind it reports nothing until it is played.
    const int b = openReady("b.mp4");
    takeReplies();
    emit out.position(b, 3.0);
    EXPECT_TRUE(takeReplies().isEmpty());
}

TEST_F(PlayerSessionTest, TransportRepliesAsNorvaneExpects) {
    const int a = openReady("a.mp4");
    send("play");
    send("pause");
    EXPECT_TRUE(out.decks[a].paused);
    send("resume");
    EXPECT_FALSE(out.decks[a].paused);
    send("cpause");
    EXPECT_TRUE(out.decks[a].paused);
    send("play");  // a network player resumes with play
    EXPECT_FALSE(out.decks[a].paused);
    emit out.ended(a);
    // pause and cpause each reply "paused", while resume and play reply nothing. The end of the
    // file gives "done" and unloads the deck.
    EXPECT_EQ(takeReplies(), (QStringList{"open", "paused", "paused", "done"}));
    EXPECT_FALSE(out.decks[a].loaded);

    const int b = openReady("b.mp4");
    send("play;stop");
    EXPECT_FALSE(out.decks[b].loaded);
    EXPECT_EQ(takeReplies(), (QStringList{"open", "done"}));
    send("stop");  // nothing on screen: nothing to report
    EXPECT_TRUE(takeReplies().isEmpty());
}

// With bright100 and volume80, one second into infade2000 opacity is 0.5 and volume 40. Advancing
// 1500 more overshoots the fade's end, and the level settles at exactly 1.0 once the fade is over.
TEST_F(PlayerSessionTest, FadesMoveLevelsOnTheClockAndEndAsTheyShould) {
    const int a = openReady("a.mp4");
    send("bright100;volume80;play;infade2000");
    EXPECT_DOUBLE_EQ(out.decks[a].opacity, 0.0);
    advance(1000);
    EXPECT_NEAR(out.decks[a].opacity, 0.5, 1e-9);
    EXPECT_NEAR(out.decks[a].volume, 40.0, 1e-9);
    advance(1500);
    EXPECT_DOUBLE_EQ(out.decks[a].opacity, 1.0);
    EXPECT_FALSE(session.fading());

    send("pausefade1000");
    // The pause lands only when the full 1000 ms have passed, at 999 not yet. The picture is then
    // fully down and "donePF" is sent.
    advance(999);
    EXPECT_FALSE(out.decks[a].paused);
    advance(1);
    EXPECT_TRUE(out.decks[a].paused);
    EXPECT_DOUBLE_EQ(out.decks[a].opacity, 0.0);
    EXPECT_EQ(takeReplies(), (QStringList{"open", "donePF"}));

    // Resumed from a fade to pause: norvane sends the fade in behind the resume.
    send("resume;infade500");
    EXPECT_FALSE(out.decks[a].paused);
    advance(500);
    EXPECT_DOUBLE_EQ(out.decks[a].opacity, 1.0);

    // Halfway through outfade1000 the deck is still loaded at 0.5. At the end it is unloaded and
    // "done" is sent.
    send("outfade1000");
    advance(500);
    EXPECT_NEAR(out.decks[a].opacity, 0.5, 1e-9);
    EXPECT_TRUE(out.decks[a].loaded);
    advance(500);
    EXPECT_FALSE(out.decks[a].loaded);
    EXPECT_EQ(takeReplies(), QStringList{"done"});
}

TEST_F(PlayerSessionTest, UpfadeResumesAPausedPictureAndBringsItUp) {
    const int a = openReady("a.mp4");
    // pausefade0 pauses at once. upfade then resumes the deck and fades up to the set brightness
    // of 0.6, not to full.
    send("play;pausefade0");
    EXPECT_TRUE(out.decks[a].paused);
    send("bright60;upfade1000");
    EXPECT_FALSE(out.decks[a].paused);
    advance(1000);
    EXPECT_DOUBLE_EQ(out.decks[a].opacity, 0.6);
}

TEST_F(PlayerSessionTest, PlayCutsToTheNextFileWhileOpenLeavesTheRunningOneAlone) {
    const int a = openReady("a.mp4");
    send("play");
    const int b = openReady("b.mp4");
    EXPECT_NE(a, b);
    EXPECT_FALSE(out.decks[a].paused);  // still playing while b gets ready
    EXPECT_TRUE(out.decks[a].loaded);
    // The volume sent before this play applies to the newly shown deck b.
    send("volume30;play");
    EXPECT_FALSE(out.decks[a].loaded);
    EXPECT_FALSE(out.decks[b].paused);
    EXPECT_DOUBLE_EQ(out.decks[b].volume, 30.0);
    // The file cut away from ends without a "done" of its own.
    EXPECT_EQ(takeReplies(), (QStringList{"open", "open"}));
}

TEST_F(PlayerSessionTest, CrossFadeBringsTheNewFileUpOverTheOldAndSaysWhenDone) {
    const int a = openReady("a.mp4");
    send("volume100;play");
    const int b = openReady("b.mp4", "xopen");
    takeReplies();
    // b is raised at once. At 1000 of 2000 ms b is at 0.5 opacity while a keeps 1.0 and its volume
    // falls from 100 to 50. After 2000 ms a is unloaded and one "doneXF" is sent.
    send("xfade2000;bright100;volume100;size0|0|100|100;speed0;xplay");
    EXPECT_EQ(out.top, b);
    advance(1000);
    EXPECT_NEAR(out.decks[b].opacity, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(out.decks[a].opacity, 1.0);  // covered, not darkened
    EXPECT_NEAR(out.decks[a].volume, 50.0, 1e-9);
    EXPECT_TRUE(takeReplies().isEmpty());
    advance(1000);
    EXPECT_FALSE(out.decks[a].loaded);
    EXPECT_DOUBLE_EQ(out.decks[b].opacity, 1.0);
    EXPECT_EQ(takeReplies(), QStringList{"doneXF"});

    // A network player's cross-fade cue sends a fade-in behind "xplay": the cross-fade stands.
    const int c = openReady("c.mp4", "xopen");
    send("xfade1000;xplay;infade3000");
    // 0.5 after 500 ms follows the 1000 ms cross-fade; the 3000 ms fade-in would give a lower
    // level.
    advance(500);
    EXPECT_NEAR(out.decks[c].opacity, 0.5, 1e-9);
    advance(500);
    EXPECT_EQ(takeReplies(), (QStringList{"open", "doneXF"}));

    // To a picture: "pictXF".
    openReady("still.png", "xopen");
    send("xfade100;xplay");
    advance(100);
    EXPECT_EQ(takeReplies(), (QStringList{"open", "pictXF"}));
}

TEST_F(PlayerSessionTest, PicturesSayPictAndReportNoPositions) {
    const int p = openReady("still.png");
    // A mask placement sets the mask flag with the given geometry. A position from a picture's
    // deck produces no reply, only "pict" on showing.
    send("mask0|50|100|50;play;infade0");
    EXPECT_TRUE(out.decks[p].mask);
    EXPECT_EQ(out.decks[p].geometry, (PlayerGeometry{0, 50, 100, 50}));
    emit out.position(p, 2.0);
    EXPECT_EQ(takeReplies(), (QStringList{"open", "pict"}));
}

TEST_F(PlayerSessionTest, BadFilesAndAbsurdValuesAreRefusedSafely) {
    send("open/nowhere/x.mp4");
    // A path that does not exist is refused at once with an error reply, before any deck reports.
    EXPECT_EQ(takeReplies(), QStringList{"error File not found: /nowhere/x.mp4"});

    send("open" + files["a.mp4"]);
    const int a = out.deckOf("a.mp4");
    // A load failure reports the path and the screen's reason, and frees the deck.
    emit out.loadFailed(a, QStringLiteral("unrecognized file format"));
    EXPECT_EQ(takeReplies(),
              QStringList{"error Cannot play " + files["a.mp4"] + ": unrecognized file format"});
    EXPECT_FALSE(out.decks[a].loaded);
    send("play");  // nothing left to play
    EXPECT_FALSE(out.decks[a].loaded);

    const int b = openReady("b.mp4");
    // Each value is clamped: x -50 goes to 0 and y 200 to 99, width 0 to 1 and height 999999 to 1,
    // so the box ends at 100. Speed -500 becomes 0.01, bright900 full opacity, volume-3 zero,
    // goto-40 the start.
    send("size-50|200|0|999999;speed-500;bright900;volume-3;goto-40;loop0;play");
    EXPECT_EQ(out.decks[b].geometry, (PlayerGeometry{0, 99, 1, 1}));
    EXPECT_DOUBLE_EQ(out.decks[b].speed, 0.01);
    EXPECT_DOUBLE_EQ(out.decks[b].opacity, 1.0);
    EXPECT_DOUBLE_EQ(out.decks[b].volume, 0.0);
    EXPECT_DOUBLE_EQ(out.decks[b].seekTo, 0.0);
    EXPECT_DOUBLE_EQ(out.decks[b].loopTo, -1.0);  // a loop that ends at its start is no loop
}

TEST_F(PlayerSessionTest, AFileThatCannotBeOpenedLeavesNothingToPlay) {
    const int a = openReady("a.mp4");
    send("play");
    openReady("b.mp4");  // the next cue made ready
    takeReplies();
    // The failed open discards the prepared b, so this play has nothing to start.
    send("open/nowhere/gone.mp4;play");
    EXPECT_EQ(takeReplies(), QStringList{"error File not found: /nowhere/gone.mp4"});
    EXPECT_EQ(out.deckOf("b.mp4"), -1) << "the cue before's film would play instead";
    EXPECT_EQ(out.top, a) << "the running film stays on screen";
    EXPECT_GT(out.decks[a].opacity, 0.0);
}

TEST_F(PlayerSessionTest, TheFirstWordOnALinkIsAPingWhenThePlayerPings) {
    // With no ping interval the first word on a link is "OK". Once an interval is set it is
    // "ping".
    session.linkUp();
    EXPECT_EQ(takeReplies(), QStringList{"OK"});
    session.setPingInterval(15000);
    session.linkUp();
    EXPECT_EQ(takeReplies(), QStringList{"ping"});
}

TEST_F(PlayerSessionTest, ResetAndCloseClearEverythingWithoutReplies) {
    const int a = openReady("a.mp4");
    send("play");
    const int b = openReady("b.mp4");
    takeReplies();
    bool closed = false;
    QObject::connect(&session, &PlayerSession::closeRequested, [&] { closed = true; });
    // reset unloads every deck but does not ask to close. close emits closeRequested, and neither
    // command sends a reply.
    send("reset");
    EXPECT_FALSE(out.decks[a].loaded);
    EXPECT_FALSE(out.decks[b].loaded);
    EXPECT_FALSE(closed);
    send("close");
    EXPECT_TRUE(closed);
    EXPECT_TRUE(takeReplies().isEmpty());
}

}  // namespace

namespace {

TEST_F(PlayerSessionTest, GotoRightAfterOpenPreparesTheNextFileLaterOnesMoveTheRunningOne) {
    const int a = openReady("a.mp4");
    send("play");
    const int b = openReady("b.mp4");
    // Sent right after b's open, the goto goes to the prepared deck b.
    send("goto120");  // the preparation's goto
    EXPECT_DOUBLE_EQ(out.decks[b].seekTo, 12.0);
    advance(500);
    // Sent 500 ms later, the goto moves the running deck a and leaves b where it was.
    send("goto450");  // the operator moving the running video
    EXPECT_DOUBLE_EQ(out.decks[a].seekTo, 45.0);
    EXPECT_DOUBLE_EQ(out.decks[b].seekTo, 12.0);

    // Prepared without a goto, a later one still belongs to the running video.
    const int c = openReady("c.mp4");
    // b was never played, so c's open reuses its deck.
    EXPECT_EQ(c, b);
    // Once kGotoAfterOpenMs has passed with no goto, the goto goes to the running deck. c's seekTo
    // stays at its unset -1.
    advance(PlayerSession::kGotoAfterOpenMs + 1);
    send("goto300");
    EXPECT_DOUBLE_EQ(out.decks[a].seekTo, 30.0);
    EXPECT_LT(out.decks[c].seekTo, 0.0);
}

}  // namespace
