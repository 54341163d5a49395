/*
 * Starts, finds and ends the two local video players. A player is found, or sent a command,
 * through a local socket named by its caption, whether or not this program started it. processes_
 * and pids_ hold just the players this program started, one slot per player, and the finished
 * handler set up in Start reports their end through onExited. Start refuses while the earlier
 * process of that slot still runs and replaces an ended one; the destructor waits for any still
 * running, then kills it.
 */
#include "video/PlayerPrograms.h"

#include <QFileInfo>
#include <QLocalSocket>

#include "support/Log.h"
#include "video/VideoFraming.h"

namespace nv::video {

PlayerPrograms::PlayerPrograms(QString programFolder) : folder_(std::move(programFolder)) {}

// Handlers are cut first, so a player ending during the wait calls no onExited; each running
// player gets kCloseGraceMs, then a kill and the same wait again, so at most about 4 s per player.
PlayerPrograms::~PlayerPrograms() {
    // A player still running goes with the program (it was told to close: it is given a moment);
    // its end is no news to anybody now.
    for (auto& process : processes_) {
        if (!process) continue;
        process->disconnect();
        if (process->state() == QProcess::NotRunning) continue;
        if (!process->waitForFinished(kCloseGraceMs)) {
            process->kill();
            process->waitForFinished(kCloseGraceMs);
        }
    }
}

QString PlayerPrograms::Caption(Player p) {
    return p == Player::Main ? QStringLiteral("Norvane Video") : QStringLiteral("Secondary Video");
}

QString PlayerPrograms::ProgramPath(Player p) const {
    return folder_ + (p == Player::Main ? QStringLiteral("/vidorra") : QStringLiteral("/slave/vidorra"));
}

bool PlayerPrograms::Exists(Player p) const {
    // A connection made within kLookupMs counts as found; it is dropped at once, so nothing is
    // sent.
    QLocalSocket socket;
    socket.connectToServer(Caption(p));
    const bool found = socket.waitForConnected(kLookupMs);
    socket.abort();
    return found;
}

bool PlayerPrograms::SendLocal(Player p, const QString& command) const {
    QLocalSocket socket;
    socket.connectToServer(Caption(p));
    if (!socket.waitForConnected(kLookupMs)) return false;
    // The command goes framed by Frame; the write and the disconnect each wait at most kLookupMs,
    // and once connected the result is true whatever those waits returned.
    socket.write(Frame(command));
    socket.waitForBytesWritten(kLookupMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kLookupMs);
    Log(QStringLiteral("To ") + Caption(p) + QStringLiteral(" (local): ") + command);
    return true;
}

bool PlayerPrograms::Running(Player p) const {
    const auto& process = processes_[Index(p)];
    return process && process->state() != QProcess::NotRunning;
}

void PlayerPrograms::Kill(Player p) {
    if (Running(p)) processes_[Index(p)]->kill();
}

bool PlayerPrograms::Start(Player p) {
    const QString program = ProgramPath(p);
    if (!QFileInfo(program).isExecutable()) {
        Log(QStringLiteral("Video player not started: ") + program + QStringLiteral(" is not there"));
        return false;
    }
    const std::size_t i = Index(p);
    if (Running(p)) {
        Log(QStringLiteral("Video player not started: the one started before (pid %1) still runs").arg(pids_[i]));
        return false;
    }
    // The one before has ended; its object may still be inside its own signal.
    if (processes_[i]) {
        processes_[i]->disconnect();
        processes_[i].release()->deleteLater();
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setWorkingDirectory(QFileInfo(program).absolutePath());
    // The player's own messages go where this program's go.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcess* raw = process.get();
    // The handler compares its captured pointer with the slot, so a process that has since been
    // replaced reports nothing.
    QObject::connect(raw, &QProcess::finished, raw, [this, p, raw](int code, QProcess::ExitStatus status) {
        if (processes_[Index(p)].get() != raw) return;
        const QString how = status == QProcess::CrashExit ? QStringLiteral("it was ended by a signal")
                                                          : QStringLiteral("exit code %1").arg(code);
        if (onExited) onExited(p, how);
    });
    process->start();
    // Waits up to 5 s; a process that did not start is kept in its slot with its signals cut, so
    // Running is false and the next Start replaces it.
    if (!process->waitForStarted(5000)) {
        Log(QStringLiteral("Video player could not be started: ") + program + QStringLiteral(" (") +
            process->errorString() + QStringLiteral(")"));
        process->disconnect();
        processes_[i] = std::move(process);
        return false;
    }
    pids_[i] = process->processId();
    processes_[i] = std::move(process);
    Log(QStringLiteral("Video player started: ") + program + QStringLiteral(" (pid %1)").arg(pids_[i]));
    return true;
}

}  // namespace nv::video
