#pragma once
// The one small text language every remote input ends in ('play 5', 'goto sq12', "stopall",
// "move+", ...): ProcessMsg runs one command, Parsemsg runs a chain of commands separated by the
// record separator (0x1E) as they arrive in one OSC string.
//
// A command is lower-cased and loses its first CR and first LF; it is then recognised by its first
// letters, keywords tried in a fixed order ("stopall" before "stop", "fadeall" before "fade").
// Unknown commands and failures ("Remote message error") and bad rows ("Remote position error")
// come from whoever sent the command, so they never wait on the operator: they go to the status
// row (a notice, which logs them) and back to the sender where its protocol has a reply (the
// origin's answer); nothing is dropped silently and the next command runs at once.
//
// A chain is bounded: it runs at most kMaxChainCommands commands (the rest is dropped and
// reported), and all its waits together last at most the chain wait, so one message can never
// hold the commands after it for longer than that. Stop All wins: a chain stops when a Stop All
// from anywhere else ran while it waited, and "play"/"next" do not fire their cue when a Stop All
// came while the row was being prepared.
//
// Threads: main thread only. Several actions (selecting a row, the chain wait) run nested event
// loops, so ProcessMsg and Parsemsg may be entered again from another source while a command is
// still running; each call works on its own copy of the text. The processor and everything given
// to its constructor must outlive every call still running.
#include <QElapsedTimer>
#include <QString>
#include <functional>

#include "remote/CommandReplies.h"
#include "remote/ShowCommands.h"
#include "remote/commands/WebRemoteLink.h"
#include "support/OperatorPort.h"

namespace nv {

// Who sent a command. `answer`, when set, takes a failure's text back to the sender (the page, the
// OSC peer); inputs whose protocol has no reply leave it empty.
struct CommandOrigin {
    std::function<void(const QString& text)> answer;
};

class CommandProcessor {
  public:
    // How long a chain waits at most for a command to report that it has finished.
    static constexpr int kChainWaitMs = 5000;
    // The chain wait polls the done flag at this interval, letting events run in between.
    static constexpr int kChainPollMs = 10;
    // Commands one chain runs at most.
    static constexpr int kMaxChainCommands = 16;
    // The notice kind of remote command failures.
    static const QString kNoticeKind;

    // `version` is the program's version text used in the "version" reply. `web` may be null (no
    // web remote server running); `chainWaitMs` is the longest wait between chained commands.
    CommandProcessor(OperatorPort& op, ShowCommands& show, CommandReplies& replies, QString version,
                     WebRemoteLink* web = nullptr, int chainWaitMs = kChainWaitMs);

    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

    // Runs one text command. A text that is empty (also after its line end is removed) does
    // nothing.
    void ProcessMsg(const QString& text, const CommandOrigin& from = {});

    // Runs the commands of `text` in order. After each command but the last it waits until the
    // command reports that it has finished, the chain wait being shared by all of them. Empty
    // parts are skipped. When the application starts terminating, or a Stop All from elsewhere ran
    // meanwhile, the rest of the chain is dropped.
    void Parsemsg(const QString& text, const CommandOrigin& from = {});

    // Commands that answer at once and must never wait behind others: "stopall", "ping" and
    // "burp" (the chain text may end in its record separator).
    static bool IsUrgent(const QString& text);

    // Counts the Stop Alls run through the processor.
    quint64 StopAllCount() const { return stopAlls_; }

    // The web remote server, once it runs (null again when it stops).
    void SetWebRemoteLink(WebRemoteLink* web) { web_ = web; }

    // The most recent command after normalisation (lower case, first CR and first LF removed).
    const QString& LastCommand() const { return lastCommand_; }

    // Cleared when a command starts, set when it has finished. It stays clear after "move" and,
    // while the web remote is connected, after "play", "next", "goto", "back", "pause", "load" and
    // "burp".
    bool CommandDone() const { return commandDone_; }

    // The command text as ProcessMsg sees it.
    static QString Normalise(const QString& text);

  private:
    enum class Outcome { Done, DoneUnlessWebRemote, KeepClear, PositionError, Failed };

    // True when a (non-empty) command ran.
    bool Run(const QString& text, const CommandOrigin& from);
    Outcome Execute(const QString& command);
    void Report(const QString& title, const QString& text, const CommandOrigin& from);

    Outcome Play(const QString& argument);
    Outcome Goto(const QString& argument);
    Outcome Next();
    Outcome Back();
    Outcome HotKey(const QString& argument);
    Outcome Move(const QString& argument);
    Outcome Reply(const QString& text);
    Outcome LoadCueList(const QString& command);
    Outcome Burp();

    // The row a line number or cue call names, or -1 (a position error).
    int RowOfArgument(const QString& argument, bool wholeNumbersOnly) const;
    bool WebRemoteConnected() const;
    // Waits for the done flag until `deadline` (ms on `clock`); false when the chain must stop.
    bool WaitForDone(const QElapsedTimer& clock, qint64 deadline, quint64 stopAlls);

    OperatorPort& op_;
    ShowCommands& show_;
    CommandReplies& replies_;
    QString version_;
    WebRemoteLink* web_;
    int chainWaitMs_;

    QString lastCommand_;
    bool commandDone_ = true;
    quint64 stopAlls_ = 0;
};

}  // namespace nv
