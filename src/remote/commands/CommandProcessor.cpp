#include "remote/commands/CommandProcessor.h"

#include <QElapsedTimer>
#include <algorithm>
#include <exception>
#include <utility>

#include "support/Conversions.h"
#include "support/Delay.h"
#include "support/Log.h"

namespace nv {
namespace {

const QChar kRecordSeparator(0x1E);

bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The text after a keyword, without surrounding blanks. Other characters, control characters
// included, belong to the argument.
QString ArgumentAfter(const QString& command, qsizetype keywordLength) {
    qsizetype first = keywordLength;
    qsizetype last = command.size();
    while (first < last && IsBlank(command[first]))
        ++first;
    while (last > first && IsBlank(command[last - 1]))
        --last;
    return command.mid(first, last - first);
}

QString NotRecognised(const QString& command) {
    return QStringLiteral("Message \"") + command + QStringLiteral("\"\n\rcould not be recognized.");
}

bool StartsWithUrgent(const QString& command) {
    return command.startsWith(QLatin1String("stopall")) || command.startsWith(QLatin1String("ping")) ||
           command.startsWith(QLatin1String("burp"));
}

}  // namespace

const QString CommandProcessor::kNoticeKind = QStringLiteral("remote");

CommandProcessor::CommandProcessor(OperatorPort& op, ShowCommands& show, CommandReplies& replies,
                                   QString version, WebRemoteLink* web, int chainWaitMs)
    : op_(op),
      show_(show),
      replies_(replies),
      version_(std::move(version)),
      web_(web),
      chainWaitMs_(std::max(0, chainWaitMs)) {}

QString CommandProcessor::Normalise(const QString& text) {
    QString command = text.toLower();
    const qsizetype cr = command.indexOf(QLatin1Char('\r'));
    if (cr >= 0) command.remove(cr, 1);
    const qsizetype lf = command.indexOf(QLatin1Char('\n'));
    if (lf >= 0) command.remove(lf, 1);
    return command;
}

bool CommandProcessor::IsUrgent(const QString& text) {
    QString command = text;
    if (command.endsWith(kRecordSeparator)) command.chop(1);
    if (command.contains(kRecordSeparator)) return false;
    return StartsWithUrgent(Normalise(command));
}

void CommandProcessor::ProcessMsg(const QString& text, const CommandOrigin& from) {
    Run(text, from);
}

void CommandProcessor::Report(const QString& title, const QString& text, const CommandOrigin& from) {
    QString oneLine = text;
    oneLine.replace(QStringLiteral("\n\r"), QStringLiteral(" "));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Each failure has its line in the log; the status row folds a flood of them.
    LogIfEnabled(title + QStringLiteral(": ") + oneLine);
    // The sender caused it: nobody at the desk is asked to click it away.
    op_.Notice(kNoticeKind, title + QStringLiteral(": ") + text, NoticeLevel::Error);
    if (from.answer) from.answer(title + QStringLiteral(": ") + oneLine);
}

bool CommandProcessor::Run(const QString& text, const CommandOrigin& from) {
    if (text.isEmpty()) return false;
    // A local copy: nested event loops inside the actions may run other commands, which replace
    // the last command text before this one reports its outcome.
    const QString command = Normalise(text);
    if (command.isEmpty()) return false;
    lastCommand_ = command;
    if (LogLevel() > 0) Log(QStringLiteral("Process: ") + command);
    commandDone_ = false;

    Outcome outcome = Outcome::Failed;
    try {
        outcome = Execute(command);
    } catch (const std::exception& e) {
        LogIfEnabled(QStringLiteral("Remote command failed: ") + QString::fromLocal8Bit(e.what()));
        outcome = Outcome::Failed;
    } catch (...) {
        outcome = Outcome::Failed;
    }

    switch (outcome) {
        case Outcome::Done:
            commandDone_ = true;
            break;
        case Outcome::DoneUnlessWebRemote:
            // The web remote's own follow-up keeps chained commands waiting.
            if (!WebRemoteConnected()) commandDone_ = true;
            break;
        case Outcome::KeepClear:
            break;
        case Outcome::PositionError:
            // Nothing was selected, so nothing is left to wait for.
            commandDone_ = true;
            Report(QStringLiteral("Remote position error"), NotRecognised(command), from);
            break;
        case Outcome::Failed:
            commandDone_ = true;
            Report(QStringLiteral("Remote message error"), NotRecognised(command), from);
            break;
    }
    return true;
}

CommandProcessor::Outcome CommandProcessor::Execute(const QString& command) {
    auto is = [&command](const char* keyword) { return command.startsWith(QLatin1String(keyword)); };

    if (is("stopall")) {
        ++stopAlls_;
        show_.StopAll();
        return Outcome::Done;
    }
    if (is("stop")) {
        show_.Stop();
        return Outcome::Done;
    }
    if (is("play")) return Play(ArgumentAfter(command, 4));
    if (is("next")) return Next();
    if (is("goto")) return Goto(ArgumentAfter(command, 4));
    if (is("pause")) {
        show_.Pause();
        return Outcome::DoneUnlessWebRemote;
    }
    if (is("resume")) {
        show_.Resume();
        return Outcome::Done;
    }
    if (is("fadeall")) {
        show_.FadeAll();
        return Outcome::Done;
    }
    if (is("fade")) {
        show_.Fade();
        return Outcome::Done;
    }
    if (is("ping")) return Reply(QStringLiteral("/reply/ping pong"));
    if (is("version")) return Reply(QStringLiteral("/reply/version NV Veltra Plus ") + version_);
    if (is("cuefile"))
        return Reply(QStringLiteral("/reply/cuefile \"") + show_.CueFilePath() + QLatin1Char('"'));
    if (is("back")) return Back();
    if (is("f")) {
        const QString argument = ArgumentAfter(command, 1);
        if (IsNumber(argument)) return HotKey(argument);
    }
    if (is("load")) return LoadCueList(command);
    if (is("burp")) return Burp();
    if (is("move")) return Move(ArgumentAfter(command, 4));
    return Outcome::Failed;
}

int CommandProcessor::RowOfArgument(const QString& argument, bool wholeNumbersOnly) const {
    const int rows = show_.RowCount();
    int row = -1;
    int line = 0;
    if (wholeNumbersOnly ? TryStrToInt(argument, line) : IsNumber(argument)) {
        // Only whole numbers convert; "2.5" reads as a number but names no line.
        line = StrToIntSafe(argument);
        row = line >= 1 ? line - 1 : -1;
    } else {
        row = show_.RowOfCueCall(argument);
    }
    // A line past the end of the list is a position error too, like a line below 1.
    return row >= 0 && row < rows ? row : -1;
}

CommandProcessor::Outcome CommandProcessor::Play(const QString& argument) {
    int row = -1;
    if (argument.isEmpty()) {
        row = show_.SelectedRow();
        if (row < 0 || row >= show_.RowCount()) return Outcome::PositionError;
    } else {
        row = RowOfArgument(argument, false);
        if (row < 0) return Outcome::PositionError;
    }
    const quint64 stopAlls = stopAlls_;
    show_.SelectAndPrepare(row);
    // A Stop All while the row was being prepared came after this command: it wins.
    if (stopAlls_ != stopAlls) {
        LogIfEnabled(QStringLiteral("Remote play not fired: Stop All came while its cue was prepared"));
        return Outcome::Done;
    }
    show_.GoRemote();
    return Outcome::DoneUnlessWebRemote;
}

CommandProcessor::Outcome CommandProcessor::Goto(const QString& argument) {
    const int row = RowOfArgument(argument, true);
    if (row < 0) return Outcome::PositionError;
    show_.SelectAndPrepare(row);
    return Outcome::DoneUnlessWebRemote;
}

CommandProcessor::Outcome CommandProcessor::Next() {
    const int rows = show_.RowCount();
    if (rows > 0) {
        const int row = std::clamp(show_.SelectedRow() + 1, 0, rows - 1);
        const quint64 stopAlls = stopAlls_;
        show_.SelectAndPrepare(row);
        if (stopAlls_ != stopAlls) {
            LogIfEnabled(QStringLiteral("Remote next not fired: Stop All came while its cue was prepared"));
            return Outcome::Done;
        }
        show_.GoRemote();
    }
    return Outcome::DoneUnlessWebRemote;
}

CommandProcessor::Outcome CommandProcessor::Back() {
    const int rows = show_.RowCount();
    if (rows > 0) show_.SelectAndPrepare(std::clamp(show_.SelectedRow() - 1, 0, rows - 1));
    return Outcome::DoneUnlessWebRemote;
}

CommandProcessor::Outcome CommandProcessor::HotKey(const QString& argument) {
    int key = -1;
    if (TryStrToInt(argument, key) && key >= 0 && key <= 30 && show_.HotKeyRow(key) >= 0) show_.PlayFkey(key);
    return Outcome::Done;
}

CommandProcessor::Outcome CommandProcessor::Move(const QString& argument) {
    const bool forward = argument == QLatin1String("+");
    if (show_.SelectedIsVideo())
        show_.MoveVideo(forward);
    else
        show_.MoveSound(forward);
    return Outcome::KeepClear;
}

CommandProcessor::Outcome CommandProcessor::Reply(const QString& text) {
    // First raw to whoever sent the last OSC datagram; without one the reply fails and no OSC
    // reply goes out either.
    if (!replies_.SendToReplyPeer(text.toUtf8())) return Outcome::Failed;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    replies_.SendOscReply(text.left(blank), text.mid(blank + 1));
    return Outcome::Done;
}

CommandProcessor::Outcome CommandProcessor::LoadCueList(const QString& command) {
    if (!WebRemoteConnected()) return Outcome::Done;
    // Only the exact command gets the list; 'load all' and the like get an empty message.
    const bool sent = command == QLatin1String("load") ? web_->SendCueList() : web_->SendText(QString());
    return sent ? Outcome::DoneUnlessWebRemote : Outcome::Failed;
}

CommandProcessor::Outcome CommandProcessor::Burp() {
    // Answered whenever the server runs, even while the indicator shows no client; with no
    // connection the send fails and the operator sees it.
    if (web_ && !web_->SendText(QStringLiteral("pong"))) return Outcome::Failed;
    return Outcome::DoneUnlessWebRemote;
}

bool CommandProcessor::WebRemoteConnected() const {
    return web_ && web_->Connected();
}

void CommandProcessor::Parsemsg(const QString& text, const CommandOrigin& from) {
    const QString chain = text;
    QElapsedTimer clock;
    clock.start();
    // All the waits of one chain share the chain wait: a message full of commands that leave the
    // flag clear cannot hold the commands after it for longer.
    const qint64 deadline = chainWaitMs_;
    quint64 stopAlls = stopAlls_;
    int commands = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype separator = chain.indexOf(kRecordSeparator, start);
        const QString part = chain.mid(start, separator < 0 ? -1 : separator - start);
        if (!part.isEmpty() && !Normalise(part).isEmpty()) {
            if (commands == kMaxChainCommands) {
                const qsizetype rest = chain.mid(start).split(kRecordSeparator, Qt::SkipEmptyParts).size();
                Report(QStringLiteral("Remote message error"),
                       QStringLiteral("%1 more commands in one message were not run (at most %2 run)")
                           .arg(rest)
                           .arg(kMaxChainCommands),
                       from);
                return;
            }
            ++commands;
            const quint64 before = stopAlls_;
            Run(part, from);
            // Its own Stop All does not stop the chain; one from elsewhere does.
            if (stopAlls_ != before && IsUrgent(part)) stopAlls = stopAlls_;
            if (stopAlls_ != stopAlls) return;
            if (separator >= 0 && !WaitForDone(clock, deadline, stopAlls)) return;
        }
        if (separator < 0) return;
        start = separator + 1;
    }
}

bool CommandProcessor::WaitForDone(const QElapsedTimer& clock, qint64 deadline, quint64 stopAlls) {
    for (;;) {
        if (ApplicationTerminating()) return false;
        if (stopAlls_ != stopAlls) {
            LogIfEnabled(QStringLiteral("Remote chain dropped: Stop All came while it waited"));
            return false;
        }
        if (commandDone_) return true;
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0) return true;
        Delay(static_cast<int>(std::min<qint64>(left, kChainPollMs)));
    }
}

}  // namespace nv
