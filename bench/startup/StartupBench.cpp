// Time from starting the program to its window shown with a 1 000-cue show loaded, and the
// program's peak memory, over a few runs. The program runs from a copy in a temporary folder so
// its settings file is its own; the window draws offscreen.
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchGuard.h"
#include "FreePort.h"
#include "cuelist/CueRecord.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long PeakKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("startup", std::chrono::minutes(5));
    constexpr int kCues = 1000;
    constexpr int kRuns = 5;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("program"));
    QDir(dir.path()).mkpath(QStringLiteral("show"));
    // A runtime folder of its own: the program's single-instance lock lives there, so a copy of the
    // program running beside the benchmark does not end this one at once.
    QDir(dir.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString program = dir.filePath(QStringLiteral("program/norvane"));
    if (!QFile::copy(QStringLiteral(NORVANE_BINARY), program)) return 1;
    QFile::setPermissions(program, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    {
        QFile ini(dir.filePath(QStringLiteral("program/norvane.ini")));
        ini.open(QIODevice::WriteOnly);
        // Device 0 keeps time without a sound card, and every port the program listens on is a free
        // one, so no start-up message waits for a click.
        ini.write(QStringLiteral("[Settings]\nLogging=1\nDevice=0\nOSCListen=%1\nX32Port=%2\nNetPort=%3\n"
                                 "NetVideo=%4\n")
                      .arg(nv::test::FreeUdpPort())
                      .arg(nv::test::FreeUdpPort())
                      .arg(nv::test::FreeTcpPorts(2))
                      .arg(nv::test::FreeTcpPorts(4))
                      .toUtf8());
    }
    QByteArray bytes;
    for (int i = 0; i < kCues; ++i) {
        nv::CueRecord r;
        r.name = QStringLiteral("S%1-Cue %1").arg(i + 1);
        r.file = QStringLiteral("cue%1.wav").arg(i + 1);
        QFile(dir.filePath(QStringLiteral("show/cue%1.wav").arg(i + 1))).open(QIODevice::WriteOnly);
        r.kind = QStringLiteral("2");
        r.timeLineCue = -1;
        const auto b = nv::EncodeCueRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), nv::kCueRecordSize);
    }
    const QString show = dir.filePath(QStringLiteral("show/big.cue"));
    {
        QFile f(show);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    const QString log = dir.filePath(QStringLiteral("show/LogFile.txt"));

    std::vector<double> times;
    std::vector<double> peaks;
    for (int run = 0; run < kRuns; ++run) {
        QFile::remove(log);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(program, {show});
        if (!p.waitForStarted(10000)) nv::bench::CannotRun("startup", "the program did not start");
        guard.Stage("waiting for the show to load, run " + std::to_string(run + 1));
        bool loaded = false;
        while (t.elapsed() < 20000 && !loaded) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Cue file loaded: 1000 cues"))
                loaded = true;
            else
                QThread::usleep(500);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        const long peak = PeakKiB(p.processId());
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        p.waitForFinished(10000);
        if (!loaded) {
            std::printf("startup: failed | the show did not load within 20 s\n");
            return 1;
        }
        times.push_back(ms);
        peaks.push_back(peak / 1024.0);
    }
    std::printf("startup-to-window-1000-cues: %.0f ms | limit: 1000 ms\n", Median(times));
    std::printf("startup-peak-memory: %.1f MiB | limit: none set\n",
                *std::max_element(peaks.begin(), peaks.end()));
    return 0;
}
