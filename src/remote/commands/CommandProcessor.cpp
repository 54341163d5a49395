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

}  // namespace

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

void CommandProcessor::ProcessMsg(const QString& text) {
    Run(text);
}

bool CommandProcessor::Run(const QString& text) {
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
            op_.ShowError(QStringLiteral("Remote position error"), NotRecognised(command));
            break;
        case Outcome::Failed:
            op_.ShowError(QStringLiteral("Remote message error"), NotRecognised(command));
            commandDone_ = true;
            break;
    }
    return true;
}

CommandProcessor::Outcome CommandProcessor::Execute(const QString& command) {
    auto is = [&command](const char* keyword) { return command.startsWith(QLatin1String(keyword)); };

    if (is("stopall")) {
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
    if (is("resetvideo")) {
        // "resetvideo 1" the main player, "resetvideo 2" the secondary.
        const QString player = ArgumentAfter(command, 10);
        return player.size() == 1 && show_.ResetVideoPlayer(StrToIntSafe(player)) ? Outcome::Done
                                                                                   : Outcome::Failed;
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
    show_.SelectAndPrepare(row);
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
        show_.SelectAndPrepare(row);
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

void CommandProcessor::Parsemsg(const QString& text) {
    const QString chain = text;
    qsizetype start = 0;
    for (;;) {
        const qsizetype separator = chain.indexOf(kRecordSeparator, start);
        if (separator < 0) break;
        const bool ran = Run(chain.mid(start, separator - start));
        start = separator + 1;
        // An empty part started nothing, so there is nothing to wait for.
        if (ran && !WaitForDone()) return;
    }
    Run(chain.mid(start));
}

bool CommandProcessor::WaitForDone() {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        if (ApplicationTerminating()) return false;
        if (commandDone_) return true;
        const qint64 left = chainWaitMs_ - elapsed.elapsed();
        if (left <= 0) return true;
        Delay(static_cast<int>(std::min<qint64>(left, kChainPollMs)));
    }
}

}  // namespace nv
