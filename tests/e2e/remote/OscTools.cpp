/*
 * Runs the liblo command-line tools as child processes. OscSend blocks on one oscsend run per
 * message and kills it after 5 s. OscDump keeps one oscdump running for its own lifetime and
 * collects everything it prints in out_, so Output and WaitFor see all of it.
 */
#include "OscTools.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include "NorvaneInstance.h"

namespace nv::test {

bool OscToolsInstalled() {
    return !QStandardPaths::findExecutable(QStringLiteral("oscsend")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("oscdump")).isEmpty();
}

bool OscSend(int port, const QString& address, const QString& types, const QStringList& values) {
    QStringList args{QStringLiteral("127.0.0.1"), QString::number(port), address};
    // With empty types the values are dropped too, so the message carries no arguments.
    if (!types.isEmpty()) args << types << values;
    QProcess p;
    p.start(QStringLiteral("oscsend"), args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

OscDump::OscDump(int port) {
    process_.start(QStringLiteral("oscdump"), {QStringLiteral("-L"), QString::number(port)});
    process_.waitForStarted(5000);
    // It binds its port on start; give it a moment before anything is sent there.
    Pump(300);
}

OscDump::~OscDump() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString OscDump::Output() {
    // Reading drains the pipe, so each read is appended to out_ to keep earlier lines for later
    // calls.
    out_ += QString::fromUtf8(process_.readAllStandardOutput());
    return out_;
}

bool OscDump::WaitFor(const QString& text, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (Output().contains(text)) return true;
        process_.waitForReadyRead(20);
    }
    // A last check after the timeout catches output that arrived during the final 20 ms wait.
    return Output().contains(text);
}

}  // namespace nv::test
