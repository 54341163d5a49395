#include "video/PlayerPrograms.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include "support/Log.h"
#include "video/VideoFraming.h"

namespace nv::video {

PlayerPrograms::PlayerPrograms(QString programFolder) : folder_(std::move(programFolder)) {}

QString PlayerPrograms::Caption(Player p) {
    return p == Player::Main ? QStringLiteral("Norvane Video") : QStringLiteral("Secondary Video");
}

QString PlayerPrograms::ProgramPath(Player p) const {
    return folder_ + (p == Player::Main ? QStringLiteral("/vidorra") : QStringLiteral("/slave/vidorra"));
}

bool PlayerPrograms::Exists(Player p) const {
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
    socket.write(Frame(command));
    socket.waitForBytesWritten(kLookupMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kLookupMs);
    Log(QStringLiteral("To ") + Caption(p) + QStringLiteral(" (local): ") + command);
    return true;
}

bool PlayerPrograms::Start(Player p) {
    const QString program = ProgramPath(p);
    if (!QFileInfo(program).isExecutable()) {
        Log(QStringLiteral("Video player not started: ") + program + QStringLiteral(" is not there"));
        return false;
    }
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {}, QFileInfo(program).absolutePath(), &pid)) {
        Log(QStringLiteral("Video player could not be started: ") + program);
        return false;
    }
    (p == Player::Main ? mainPid_ : secondPid_) = pid;
    Log(QStringLiteral("Video player started: ") + program + QStringLiteral(" (pid %1)").arg(pid));
    return true;
}

}  // namespace nv::video
