/*
 * Drives CommandProcessor through a recording show, recording reply channels, an optional
 * recording web-remote link and a scripted operator, and checks the show calls, replies and
 * notices each text command produces. Failed commands are answered to the sender through a
 * CommandOrigin callback and counted as operator notices, never shown as message boxes. Chains
 * split on U+001E run their parts in order, waiting up to the chain wait while a command leaves
 * the done flag clear. Each call to Processor() builds a fresh processor from the fixture's
 * current state, so tests set up the show, replies and web link before calling it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "CommandTestApp.h"
#include "RecordingShow.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "remote/commands/CommandProcessor.h"
#include "support/Log.h"

namespace nv {
namespace {

using test::RecordingReplies;
using test::RecordingShow;
using test::RecordingWebLink;
using test::ScriptedOperator;

const QString kMessageError = QStringLiteral("Remote message error");
const QString kPositionError = QStringLiteral("Remote position error");

QString BoxText(const QString& command) {
    return QStringLiteral("Message \"") + command + QStringLiteral("\"\n\rcould not be recognized.");
}

// What the sender hears back about a failed command.
QString Answer(const QString& title, const QString& command) {
    // For example Answer(kPositionError, "play 0") gives "Remote position error: Message "play 0"
    // could not be recognized.", which is one line, unlike the notice text checked in the
    // normalisation test.
    return title + QStringLiteral(": Message \"") + command + QStringLiteral("\" could not be recognized.");
}

class CommandProcessorTest : public ::testing::Test {
  protected:
    // Five rows with row 1 selected. "sq12" appears at rows 1 and 4, so lookup by cue call finds
    // the first. Hot key 7 maps to row 3 and key 0 to row 4. The accented cue file path tests how
    // the reply is encoded.
    CommandProcessorTest() {
        show.rows = 5;
        show.selected = 1;
        show.cueCalls = {"sq1", "sq12", "list", "bows", "sq12"};
        show.hotKeys = {{7, 3}, {0, 4}};
        show.cueFile = QStringLiteral("/shows/Été/main.cue");
    }

    // The origin whose answers the test reads.
    CommandOrigin Sender() {
        // Every answer sent to this origin is appended to answers, in order.
        return CommandOrigin{[this](const QString& text) { answers << text; }};
    }
    // Counts only notices of the processor's own kind, so tests compare before and after rather
    // than expecting zero.
    std::int64_t Notices() { return op.Notices().Count(CommandProcessor::kNoticeKind); }

    // Replacing the previous processor resets LastCommand and the done flag. Tests pass short
    // chain waits so that timing checks stay fast, and web stays null, meaning no web remote,
    // unless a test sets it first.
    CommandProcessor& Processor(int chainWaitMs = CommandProcessor::kChainWaitMs) {
        processor =
            std::make_unique<CommandProcessor>(op, show, replies, QStringLiteral("1.2.3"), web, chainWaitMs);
        return *processor;
    }

    test::CommandTestApp app;
    ScriptedOperator op;
    RecordingShow show;
    RecordingReplies replies;
    RecordingWebLink* web = nullptr;
    std::unique_ptr<CommandProcessor> processor;
    QStringList answers;
};

struct CommandCase {
    const char* input;
    QStringList calls;
    QString error;  // title of the expected failure report, empty for none
    // The expected value of CommandDone() after the command.
    bool done;
};

TEST_F(CommandProcessorTest, RecognisesCommandsByTheirFirstLetters) {
    const QString none;
    // Commands match on their leading letters after normalisation: "stopallnow" is StopAll, but
    // "stop all" is Stop. Positions are 1-based, so "play 3" prepares row 2, and "play\r3" loses
    // its \r and does the same. "playlist" plays the row whose cue call is "list". With row 1
    // selected, "next" gives row 2 and "back" row 0. Unmapped hot keys do nothing without an
    // error. "move" goes forward only on a single "+". A leading space or a control character
    // makes the message unrecognised.
    const CommandCase cases[] = {
        {"STOPALL\r\n", {"StopAll"}, none, true},
        {"stopallnow", {"StopAll"}, none, true},
        {"stop all", {"Stop"}, none, true},
        {"Stop", {"Stop"}, none, true},
        {"stop\r\n\r\n", {"Stop"}, none, true},
        {"fadeall", {"FadeAll"}, none, true},
        {"fade all", {"Fade"}, none, true},
        {"fade", {"Fade"}, none, true},
        {"pause", {"Pause"}, none, true},
        {"resume", {"Resume"}, none, true},
        {"play", {"SelectAndPrepare 1", "GoRemote"}, none, true},
        {"play 3", {"SelectAndPrepare 2", "GoRemote"}, none, true},
        {"PLAY  5  ", {"SelectAndPrepare 4", "GoRemote"}, none, true},
        {"play\r3", {"SelectAndPrepare 2", "GoRemote"}, none, true},
        {"play sq12", {"SelectAndPrepare 1", "GoRemote"}, none, true},
        {"playlist", {"SelectAndPrepare 2", "GoRemote"}, none, true},
        {"play 0", {}, kPositionError, true},
        {"play -2", {}, kPositionError, true},
        {"play 2.5", {}, kPositionError, true},
        {"play intro", {}, kPositionError, true},
        {"play 6", {}, kPositionError, true},
        {"play 99999999999", {}, kPositionError, true},
        {"goto 4", {"SelectAndPrepare 3"}, none, true},
        {"goto bows", {"SelectAndPrepare 3"}, none, true},
        {"goto 2.5", {}, kPositionError, true},
        {"goto 0", {}, kPositionError, true},
        {"goto", {}, kPositionError, true},
        {"next", {"SelectAndPrepare 2", "GoRemote"}, none, true},
        {"back", {"SelectAndPrepare 0"}, none, true},
        {"f7", {"PlayFkey 7"}, none, true},
        {"F 7", {"PlayFkey 7"}, none, true},
        {"f0", {"PlayFkey 0"}, none, true},
        {"f8", {}, none, true},
        {"f31", {}, none, true},
        {"f-1", {}, none, true},
        {"f7.5", {}, none, true},
        {"f", {}, kMessageError, true},
        {"foo", {}, kMessageError, true},
        {"move+", {"MoveSound +"}, none, false},
        {"move +", {"MoveSound +"}, none, false},
        {"move-", {"MoveSound -"}, none, false},
        {"move", {"MoveSound -"}, none, false},
        {"move++", {"MoveSound -"}, none, false},
        {"load", {}, none, true},
        {"burp", {}, none, true},
        {" play", {}, kMessageError, true},
        {"hello\x01world", {}, kMessageError, true},
    };
    // State is reset and a new processor built for each case, so no case sees the selection, calls
    // or answers of another.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.input);
        show.calls.clear();
        show.selected = 1;
        op.Clear();
        answers.clear();
        const std::int64_t noticesBefore = Notices();
        CommandProcessor& p = Processor();
        p.ProcessMsg(QString::fromLatin1(c.input), Sender());
        // LastCommand stores the normalised text, and the answer quotes that same text.
        const QString normalised = CommandProcessor::Normalise(QString::fromLatin1(c.input));
        EXPECT_EQ(show.calls, c.calls);
        EXPECT_EQ(p.LastCommand(), normalised);
        EXPECT_EQ(p.CommandDone(), c.done);
        // Never a box: a remote command's failure is the sender's business and the status row's.
        EXPECT_TRUE(op.messages().empty());
        if (c.error.isEmpty()) {
            EXPECT_TRUE(answers.isEmpty());
            EXPECT_EQ(Notices(), noticesBefore);
        } else {
            EXPECT_EQ(answers, QStringList{Answer(c.error, normalised)});
            EXPECT_EQ(Notices(), noticesBefore + 1);
        }
        // Only ping, version and cuefile produce raw replies, and none of them is in the table.
        EXPECT_TRUE(replies.raw.empty());
    }
}

TEST_F(CommandProcessorTest, NormalisationRemovesOnlyTheFirstCrAndLf) {
    // Normalise lower-cases the text and removes just the first \r and the first \n: in
    // "a\nb\rc\n" the \n after a and the \r after b go, while the final \n stays. Spaces are kept.
    EXPECT_EQ(CommandProcessor::Normalise("XyZ\r\n\r\n"), "xyz\r\n");
    EXPECT_EQ(CommandProcessor::Normalise("a\nb\rc\n"), "abc\n");
    EXPECT_EQ(CommandProcessor::Normalise(" Play 3 "), " play 3 ");
    CommandProcessor& p = Processor();
    // With no sender, the failure shows up only as a notice. Its text uses the "\n\r" form between
    // the quoted command and "could not be recognized".
    p.ProcessMsg("Bad\r\nStuff\r\n");
    ASSERT_FALSE(op.Notices().Recent().empty());
    EXPECT_EQ(op.Notices().Recent().front().text,
              QStringLiteral("Remote message error: Message \"badstuff\r\n\"\n\rcould not be recognized."));
}

TEST_F(CommandProcessorTest, EmptyCommandsDoNothing) {
    CommandProcessor& p = Processor();
    // This sets a clear done flag that the empty commands below must not disturb.
    p.ProcessMsg("move+");
    // Each of these normalises to an empty string, which changes neither LastCommand nor the done
    // flag.
    for (const char* text : {"", "\r", "\n", "\r\n", "\n\r"})
        p.ProcessMsg(QString::fromLatin1(text));
    EXPECT_EQ(show.calls, QStringList{"MoveSound +"});
    EXPECT_EQ(p.LastCommand(), "move+");
    EXPECT_FALSE(p.CommandDone());
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(CommandProcessorTest, NextAndBackStayInsideTheList) {
    CommandProcessor& p = Processor();
    // At the last row "next" prepares the same row again, and at row 0 "back" stays at 0.
    show.selected = 4;
    p.ProcessMsg("next");
    show.selected = 0;
    p.ProcessMsg("back");
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 4", "GoRemote", "SelectAndPrepare 0"}));

    show.calls.clear();
    // With no rows, "next" and "back" do nothing silently, while "play" and "goto 1" are answered
    // as position errors.
    show.rows = 0;
    for (const char* text : {"next", "back", "play", "goto 1"})
        p.ProcessMsg(text, Sender());
    EXPECT_TRUE(show.calls.isEmpty());
    EXPECT_EQ(answers, (QStringList{Answer(kPositionError, "play"), Answer(kPositionError, "goto 1")}));
}

TEST_F(CommandProcessorTest, MoveSeeksTheVideoWhenAVideoCueIsPrepared) {
    // SelectedIsVideo turns "move" into a video seek instead of a sound move.
    show.video = true;
    CommandProcessor& p = Processor();
    p.ProcessMsg("move+");
    p.ProcessMsg("move-");
    EXPECT_EQ(show.calls, (QStringList{"MoveVideo +", "MoveVideo -"}));
}

TEST_F(CommandProcessorTest, RepliesGoRawToThePeerThenAsOsc) {
    CommandProcessor& p = Processor();
    p.ProcessMsg("PING");
    p.ProcessMsg("version");
    p.ProcessMsg("cuefile");
    ASSERT_EQ(replies.raw.size(), 3u);
    // A raw reply is the address, a space and the text. The cue file path is quoted and sent as
    // UTF-8 bytes, and the uppercase "PING" is answered like "ping".
    EXPECT_EQ(replies.raw[0], QByteArray("/reply/ping pong"));
    EXPECT_EQ(replies.raw[1], QByteArray("/reply/version NV Veltra Plus 1.2.3"));
    EXPECT_EQ(replies.raw[2], QByteArray("/reply/cuefile \"/shows/\xC3\x89t\xC3\xA9/main.cue\""));
    using Osc = std::pair<QString, QString>;
    const std::vector<Osc> osc = {{"/reply/ping", "pong"},
                                  {"/reply/version", "NV Veltra Plus 1.2.3"},
                                  {"/reply/cuefile", "\"/shows/Été/main.cue\""}};
    EXPECT_EQ(replies.osc, osc);
    EXPECT_TRUE(op.messages().empty());
    EXPECT_TRUE(p.CommandDone());
}

TEST_F(CommandProcessorTest, ReplyWithoutPeerIsAMessageErrorAndSendsNoOsc) {
    replies.hasPeer = false;
    CommandProcessor& p = Processor();
    for (const char* text : {"ping", "version", "cuefile"})
        p.ProcessMsg(text, Sender());
    // Each raw send is attempted, and a failed one is reported as a message error before any OSC
    // reply is sent.
    EXPECT_EQ(replies.rawAttempts, 3);
    EXPECT_TRUE(replies.osc.empty());
    EXPECT_EQ(answers, (QStringList{Answer(kMessageError, "ping"), Answer(kMessageError, "version"),
                                    Answer(kMessageError, "cuefile")}));
    EXPECT_EQ(Notices(), 3);
    EXPECT_TRUE(op.messages().empty());
    EXPECT_TRUE(p.CommandDone());
    // The next command runs normally.
    p.ProcessMsg("stop");
    EXPECT_EQ(show.calls, QStringList{"Stop"});
}

TEST_F(CommandProcessorTest, AFailingActionIsReportedAndWhatRanStaysDone) {
    // Record appends the call before throwing, so GoRemote still appears in the calls and the
    // earlier selection of row 1 stays.
    show.throwOn = "GoRemote";
    CommandProcessor& p = Processor();
    p.ProcessMsg("play 2", Sender());
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 1", "GoRemote"}));
    EXPECT_EQ(answers, QStringList{Answer(kMessageError, "play 2")});
    EXPECT_TRUE(op.messages().empty());
    EXPECT_TRUE(p.CommandDone());
    EXPECT_EQ(show.selected, 1);
}

TEST_F(CommandProcessorTest, WebRemoteKeepsTheDoneFlagClearAfterItsCommands) {
    RecordingWebLink link;
    link.connected = true;
    web = &link;
    // With a connected web link, selection and playback commands, "load", "burp" and "move" leave
    // the done flag clear. Stop, fade, resume, ping, hot keys and unrecognised text set it.
    const std::pair<const char*, bool> cases[] = {
        {"play", false},   {"next", false},  {"goto 2", false},  {"back", false},
        {"pause", false},  {"load", false},  {"burp", false},    {"stop", true},
        {"stopall", true}, {"resume", true}, {"fade", true},     {"fadeall", true},
        {"ping", true},    {"f7", true},     {"nonsense", true}, {"move+", false},
    };
    for (const auto& [text, done] : cases) {
        SCOPED_TRACE(text);
        // A new processor per case, so each flag reflects that command alone.
        CommandProcessor& p = Processor();
        p.ProcessMsg(text);
        EXPECT_EQ(p.CommandDone(), done);
    }
}

TEST_F(CommandProcessorTest, LoadAndBurpAnswerTheWebRemote) {
    RecordingWebLink link;
    web = &link;
    CommandProcessor& p = Processor();
    p.ProcessMsg("load");  // not connected: nothing
    p.ProcessMsg("burp");  // answered even without the "!" on the indicator
    link.connected = true;
    p.ProcessMsg("load");
    p.ProcessMsg("load all");
    // "burp" was answered with "pong" while the link was not connected. Once connected, "load"
    // sends the cue list and "load all" sends an empty text.
    EXPECT_EQ(link.sent, (QStringList{"pong", "<cue list>", ""}));
    EXPECT_TRUE(op.messages().empty());

    link.clientPresent = false;  // the first client left
    // With no client to receive them, both sends fail and become message errors.
    p.ProcessMsg("burp", Sender());
    p.ProcessMsg("load", Sender());
    EXPECT_EQ(answers, (QStringList{Answer(kMessageError, "burp"), Answer(kMessageError, "load")}));
    EXPECT_TRUE(op.messages().empty());
    EXPECT_TRUE(p.CommandDone());
}

TEST_F(CommandProcessorTest, LogsEachCommandWhenLoggingIsOn) {
    test::TempDir dir;
    const QString previous = QDir::currentPath();
    // LogFile.txt is written in the current directory, so the test moves into a temporary one and
    // restores the old directory after reading.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CommandProcessor& p = Processor();
    SetLogLevel(0);
    p.ProcessMsg("Stop");
    SetLogLevel(1);
    p.ProcessMsg("Fade\r\n");
    SetLogLevel(0);
    const QByteArray log = test::TempDir::read(dir.file("LogFile.txt"));
    QDir::setCurrent(previous);
    // Level 0 logs nothing, so "stop" is absent, and level 1 logs the normalised command with the
    // \r\n it kept.
    EXPECT_TRUE(log.endsWith(" - Process: fade\r\n")) << log.constData();
    EXPECT_FALSE(log.contains("stop"));
}

TEST_F(CommandProcessorTest, VeryLongCommandsStayLinear) {
    CommandProcessor& p = Processor(200);
    const QString name(2 * 1024 * 1024, QLatin1Char('x'));
    p.ProcessMsg("play " + name, Sender());
    ASSERT_EQ(answers.size(), 1);
    // The answer quotes all two million characters of the command, so the length matches exactly.
    EXPECT_EQ(answers[0].size(), Answer(kPositionError, "play " + name).size());
    // A million separators and empty parts: each is skipped without copying the rest.
    p.Parsemsg(QString(1024 * 1024, QChar(0x1E)) + "stop");
    EXPECT_EQ(show.calls, QStringList{"Stop"});
}

TEST_F(CommandProcessorTest, ChainRunsEachPartAndSkipsEmptyOnes) {
    CommandProcessor& p = Processor();
    QElapsedTimer clock;
    clock.start();
    // Empty parts are skipped. After "goto 4" prepares row 3, "play" prepares that same row and
    // fires it.
    p.Parsemsg(QStringLiteral("goto 4\x1Eplay\x1E\x1E\x1Estop\x1E"));
    // Every command finished, so the chain never waited its 5 s.
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 3", "SelectAndPrepare 3", "GoRemote", "Stop"}));
    EXPECT_TRUE(op.messages().empty());
}

TEST_F(CommandProcessorTest, ChainWaitsWhileTheDoneFlagStaysClear) {
    RecordingWebLink link;
    link.connected = true;
    web = &link;
    CommandProcessor& p = Processor(200);
    QElapsedTimer clock;
    qint64 selectedAt = -1;
    qint64 playedAt = -1;
    // Records the time of the first SelectAndPrepare, which comes from "goto 4".
    show.duringSelect = [&] {
        if (selectedAt < 0) selectedAt = clock.elapsed();
    };
    clock.start();
    p.Parsemsg(QStringLiteral("goto 4\x1Eplay"));
    playedAt = clock.elapsed();
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 3", "SelectAndPrepare 3", "GoRemote"}));
    // The connected web link leaves the flag clear after "goto", so "play" starts only after the
    // whole 200 ms chain wait.
    EXPECT_GE(playedAt - selectedAt, 200);
}

TEST_F(CommandProcessorTest, ChainWaitEndsWhenAnotherCommandFinishesMeanwhile) {
    CommandProcessor& p = Processor(3000);
    // "move" leaves the flag clear; a command from another source arriving during the wait sets it.
    QTimer::singleShot(50, [&] { p.ProcessMsg("stop"); });
    QElapsedTimer clock;
    clock.start();
    p.Parsemsg(
        QStringLiteral("move+\x1E"
                       "fade"));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(show.calls, (QStringList{"MoveSound +", "Stop", "Fade"}));
}

TEST_F(CommandProcessorTest, EmptyPartsAfterAnUnfinishedCommandAddNoWaits) {
    CommandProcessor& p = Processor(200);
    QElapsedTimer clock;
    clock.start();
    // Fifty empty separators follow the unfinished "move+".
    p.Parsemsg("move+" + QString(50, QChar(0x1E)) + "stop");
    // One wait of 200 ms after "move"; fifty would take ten seconds.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(show.calls, (QStringList{"MoveSound +", "Stop"}));
}

TEST_F(CommandProcessorTest, PositionErrorInAChainIsAnsweredAndTheChainGoesOnAtOnce) {
    CommandProcessor& p = Processor(60000);
    QElapsedTimer clock;
    clock.start();
    // A chain part that fails a position check sets no selection to wait for, so "next" runs at
    // once and moves from row 1 to row 2.
    p.Parsemsg(QStringLiteral("goto nowhere\x1Enext"), Sender());
    EXPECT_EQ(answers, QStringList{Answer(kPositionError, "goto nowhere")});
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 2", "GoRemote"}));
    // Nothing was selected, so nothing was waited for: far less than the minute of chain wait.
    EXPECT_LT(clock.elapsed(), 30000);
}

// A remote input waits on nobody: a failed command asks no question, and the command after it
// (from the same page or another) runs while the first one's report stands.
TEST_F(CommandProcessorTest, AFailedCommandNeverHoldsTheNextOne) {
    CommandProcessor& p = Processor();
    // With three rows "goto 4" fails, and "play" then fires the still-selected row 1.
    show.rows = 3;
    p.ProcessMsg("goto 4", Sender());
    p.ProcessMsg("play", Sender());
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 1", "GoRemote"}));
    EXPECT_EQ(answers, QStringList{Answer(kPositionError, "goto 4")});
}

TEST_F(CommandProcessorTest, AChainRunsAtMostItsLimitAndItsWaitsShareOneChainWait) {
    CommandProcessor& p = Processor(300);
    QString chain;
    // A thousand unfinished "move+" parts, far more than the chain limit.
    for (int i = 0; i < 1000; ++i)
        chain += QStringLiteral("move+\x1E");
    QElapsedTimer clock;
    clock.start();
    p.Parsemsg(chain, Sender());
    EXPECT_EQ(show.calls.size(), CommandProcessor::kMaxChainCommands);
    ASSERT_EQ(answers.size(), 1);
    // The single answer names how many parts were left unrun.
    EXPECT_TRUE(answers[0].contains(QStringLiteral("%1 more commands").arg(1000 - CommandProcessor::kMaxChainCommands)))
        << answers[0].toStdString();
    // Sixteen waits of 300 ms each would be 4.8 s; shared, they end after one.
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(CommandProcessorTest, StopAllWinsOverAPlayBeingPreparedAndOverAWaitingChain) {
    CommandProcessor& p = Processor(5000);
    // A Stop All from another source arrives while "play 3" prepares its row: the cue is not fired.
    bool once = true;
    // Runs once, inside the first SelectAndPrepare of "play 3".
    show.duringSelect = [&] {
        if (once) {
            once = false;
            p.ProcessMsg("stopall");
        }
    };
    p.ProcessMsg("play 3");
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 2", "StopAll"}));

    // A chain waiting after "move" is dropped when a Stop All comes meanwhile.
    show.calls.clear();
    show.duringSelect = nullptr;
    QTimer::singleShot(50, [&] { p.ProcessMsg("stopall"); });
    p.Parsemsg(QStringLiteral("move+\x1Eplay 2"));
    EXPECT_EQ(show.calls, (QStringList{"MoveSound +", "StopAll"}));

    // Its own Stop All does not stop a chain.
    show.calls.clear();
    // A Stop All inside the chain itself is one of its parts, and the later parts still run.
    p.Parsemsg(QStringLiteral("stopall\x1Eplay 2"));
    EXPECT_EQ(show.calls, (QStringList{"StopAll", "SelectAndPrepare 1", "GoRemote"}));
}

TEST_F(CommandProcessorTest, UrgentCommandsAreStopAllPingAndBurpAlone) {
    for (const char* text : {"stopall", "STOPALL\r\n", "ping", "burp", "stopall\x1E", "/stopall"})
        EXPECT_EQ(CommandProcessor::IsUrgent(QString::fromLatin1(text)), text[0] != '/') << text;
    for (const char* text : {"stop", "play 3", "stopall\x1Eplay 3", " ping", "goto 2"})
        EXPECT_FALSE(CommandProcessor::IsUrgent(QString::fromLatin1(text))) << text;
}

}  // namespace
}  // namespace nv
