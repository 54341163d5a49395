/*
 * Runs a private pulseaudio process. Its HOME, runtime folder and log file all live under the
 * given folder, and only the unix socket module and one null sink are loaded. The constructor
 * waits until the socket file appears.
 */
#include "PulseServer.h"

#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace nv::test {

PulseServer::PulseServer(const QString& folder)
    : socket_(QDir(folder).filePath(QStringLiteral("native"))),
      runtime_(QDir(folder).filePath(QStringLiteral("pulse-run"))),
      logFile_(QDir(folder).filePath(QStringLiteral("pulseaudio.log"))) {
    QDir().mkpath(runtime_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime_);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
    // The server's environment does not carry the `PULSE_SERVER` that the test sets for itself.
    env.remove(QStringLiteral("PULSE_SERVER"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Because the channels are merged, the log that goes to stderr ends up in this file too.
    process_.setStandardOutputFile(logFile_);
    // -n: no default script, so nothing but the socket and the one sink is loaded.
    process_.start(QStringLiteral("pulseaudio"),
                   {"-n", "--daemonize=no", "--exit-idle-time=-1", "--system=no", "--disallow-exit",
                    "--log-target=stderr", "-L",
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_),
                    "-L", QStringLiteral("module-null-sink sink_name=%1 rate=44100 channels=2").arg(kSink)});
    // If the process does not start, `running_` stays false.
    if (!process_.waitForStarted(10000)) return;
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms for up to 10 s, and stops early if the server exits before its socket
    // exists.
    while (t.elapsed() < 10000 && !QFile::exists(socket_) && process_.state() == QProcess::Running)
        QThread::msleep(20);
    running_ = QFile::exists(socket_) && process_.state() == QProcess::Running;
}

PulseServer::~PulseServer() {
    // The server gets SIGTERM and 5 s to end, then a hard kill.
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString PulseServer::Output() const {
    QFile f(logFile_);
    // An unreadable log gives an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

}  // namespace nv::test
