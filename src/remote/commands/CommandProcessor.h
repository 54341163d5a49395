#pragma once
// The one small text language every remote input ends in ('play 5', 'goto sq12', "stopall",
// "move+", 'resetvideo 1', ...): ProcessMsg runs one command, Parsemsg runs a chain of commands separated by the
// record separator (0x1E) as they arrive in one OSC string.
//
// A command is lower-cased and loses its first CR and first LF; it is then recognised by its first
// letters, keywords tried in a fixed order ("stopall" before "stop", "fadeall" before "fade").
// Unknown commands and failures are shown to the operator as "Remote message error", bad rows as
// "Remote position error"; nothing is dropped silently.
//
// Threads: main thread only. Several actions (selecting a row, the chain wait, a modal message)
// run nested event loops, so ProcessMsg and Parsemsg may be entered again from another source
// while a command is still running; each call works on its own copy of the text. The processor
// and everything given to its constructor must outlive every call still running.
#include <QString>

#include "remote/CommandReplies.h"
#include "remote/ShowCommands.h"
#include "remote/commands/WebRemoteLink.h"
#include "support/OperatorPort.h"

namespace nv {

class CommandProcessor {
  public:
    // How long a chain waits at most for a command to report that it has finished.
    static constexpr int kChainWaitMs = 5000;
    // The chain wait polls the done flag at this interval, letting events run in between.
    static constexpr int kChainPollMs = 10;

    // `version` is the program's version text used in the "version" reply. `web` may be null (no
    // web remote server running); `chainWaitMs` is the longest wait between chained commands.
    CommandProcessor(OperatorPort& op, ShowCommands& show, CommandReplies& replies, QString version,
                     WebRemoteLink* web = nullptr, int chainWaitMs = kChainWaitMs);

    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

    // Runs one text command. A text that is empty (also after its line end is removed) does
    // nothing.
    void ProcessMsg(const QString& text);

    // Runs the commands of `text` in order. After each command but the last it waits until the
    // command reports that it has finished, or for the chain wait at most. Empty parts are
    // skipped. When the application starts terminating during a wait, the rest of the chain is
    // dropped.
    void Parsemsg(const QString& text);

    // The web remote server, once it runs (null again when it stops).
    void SetWebRemoteLink(WebRemoteLink* web) { web_ = web; }

    // The most recent command after normalisation (lower case, first CR and first LF removed).
    const QString& LastCommand() const { return lastCommand_; }

    // Cleared when a command starts, set when it has finished. It stays clear after "move", after
    // a position error, and, while the web remote is connected, after "play", "next", "goto",
    // "back", "pause", "load" and "burp".
    bool CommandDone() const { return commandDone_; }

    // The command text as ProcessMsg sees it.
    static QString Normalise(const QString& text);

  private:
    enum class Outcome { Done, DoneUnlessWebRemote, KeepClear, PositionError, Failed };

    // True when a (non-empty) command ran.
    bool Run(const QString& text);
    Outcome Execute(const QString& command);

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
    bool WaitForDone();

    OperatorPort& op_;
    ShowCommands& show_;
    CommandReplies& replies_;
    QString version_;
    WebRemoteLink* web_;
    int chainWaitMs_;

    QString lastCommand_;
    bool commandDone_ = true;
};

}  // namespace nv
