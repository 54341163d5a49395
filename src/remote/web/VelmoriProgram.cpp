/*
 * Finds, starts and stops the companion program. A lookup is a short connection attempt to the
 * local socket named by VelmoriSocketName, starting launches the executable in folder_ detached,
 * and closing writes one "close" line over that same socket.
 */
#include "remote/web/VelmoriProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include "remote/web/VelmoriSocketName.h"
#include "support/Log.h"

namespace nv::web {

QString VelmoriProgram::ProgramPath() const {
    return QDir(folder_).filePath(QStringLiteral("velmori"));
}

// A velmori counts as running when its socket accepts within kLookupMs; abort then drops the
// connection at once without sending anything.
bool VelmoriProgram::Exists() const {
    QLocalSocket socket;
    socket.connectToServer(VelmoriSocketName());
    const bool found = socket.waitForConnected(kLookupMs);
    socket.abort();
    return found;
}

bool VelmoriProgram::Start(int webSocketPort) {
    const QString program = ProgramPath();
    // Checked first so the log names the missing file rather than reporting a bare start failure.
    if (!QFileInfo(program).isExecutable()) {
        Log(QStringLiteral("Web remote program not started: ") + program + QStringLiteral(" is not there"));
        return false;
    }
    qint64 pid = 0;
    // The port goes as a separate argument, and the program runs with folder_ as its working
    // directory; the pid is only logged.
    if (!QProcess::startDetached(program, {QStringLiteral("--ws-port"), QString::number(webSocketPort)},
                                 folder_, &pid)) {
        Log(QStringLiteral("Web remote program could not be started: ") + program);
        return false;
    }
    Log(QStringLiteral("Web remote program started: ") + program + QStringLiteral(" (pid %1)").arg(pid));
    return true;
}

bool VelmoriProgram::Close() const {
    QLocalSocket socket;
    socket.connectToServer(VelmoriSocketName());
    // False only when nothing accepts within kLookupMs; from here on the result is true whether or
    // not the line was written, so true means a program was reached, not that it has closed.
    if (!socket.waitForConnected(kLookupMs)) return false;
    socket.write("close\n");
    socket.waitForBytesWritten(kLookupMs);
    socket.disconnectFromServer();
    // disconnectFromServer may finish at once when nothing is left to write; the wait is needed
    // only while it is still closing.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kLookupMs);
    Log(QStringLiteral("To ") + VelmoriCaption() + QStringLiteral(" (local): close"));
    return true;
}

}  // namespace nv::web
