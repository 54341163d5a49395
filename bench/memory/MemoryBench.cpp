// Resident memory of the real program without a window (norvane --headless on its "no sound"
// device, which renders one period at a time on the steady clock like a sound card), from
// /proc/<pid>/status: everything the process holds, not only what the engine counts.
//
//   memory-idle: the show loaded, nothing playing (the base of the figures below);
//   memory-per-playing-cue-16 / -64: (highest resident size while 16 or 64 cues play, each its own
//     chain on its own copy of a 30 s MP3, minus the base) / cues, over the whole of their play;
//   memory-left-1s-after-16-ended: 1 s after the 16 cues ended by themselves, above the base;
//   memory-left-1s-after-stop-all-64: 1 s after Stop All ended the 64 cues, above the base.
// The limit per playing cue is 4 MiB with every buffer; what is left after the end is measured
// against what the cues had taken.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchGuard.h"
#include "NorvaneInstance.h"

using nv::test::NorvaneInstance;
using nv::test::Pump;

namespace {

constexpr int kFileSeconds = 30;
constexpr int kMaxCues = 64;

double ResidentMiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The median of `count` samples taken `everyMs` apart, events pumped in between.
double SettledMiB(qint64 pid, int count, int everyMs) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) {
        Pump(everyMs);
        v.push_back(ResidentMiB(pid));
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Waits until the program logged `count` more "Process: " lines than `before`.
bool WaitForCommands(NorvaneInstance& p, int before, int count, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (p.LogCount(QStringLiteral("Process: ")) - before >= count) return true;
        Pump(50);
    }
    return false;
}

struct Run {
    double peak = 0;       // highest resident size while the cues played
    double after1s = 0;    // 1 s after their end
    double after3s = 0;    // 3 s after their end
    bool ok = false;
};

// Plays lines first..first+count-1 and follows the resident size until they ended by themselves,
// or until `stopAfterSeconds` when Stop All ends them.
Run PlayAndFollow(NorvaneInstance& p, int first, int count, double stopAfterSeconds) {
    Run r;
    const int before = p.LogCount(QStringLiteral("Process: "));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i)
        p.Command(QStringLiteral("play %1").arg(first + i));
    if (!WaitForCommands(p, before, count, 60000)) return r;
    const double started = t.elapsed() / 1000.0;
    const double playFor = stopAfterSeconds > 0 ? stopAfterSeconds : kFileSeconds;
    // The first cue started before `started`; the last one ends at most playFor after it.
    while (t.elapsed() / 1000.0 < started + playFor - 0.5) {
        Pump(250);
        r.peak = std::max(r.peak, ResidentMiB(p.Pid()));
    }
    if (stopAfterSeconds > 0) {
        p.Command(QStringLiteral("stopall"));
        if (!WaitForCommands(p, before + count, 1, 10000)) return r;
    } else {
        // Until the last one's end: every cue started at most `started` after the first command.
        while (t.elapsed() / 1000.0 < started + playFor + 0.1) {
            Pump(50);
            r.peak = std::max(r.peak, ResidentMiB(p.Pid()));
        }
    }
    const qint64 end = t.elapsed();
    Pump(static_cast<int>(std::max<qint64>(0, 1000 - (t.elapsed() - end))));
    r.after1s = ResidentMiB(p.Pid());
    Pump(2000);
    r.after3s = ResidentMiB(p.Pid());
    r.ok = true;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("memory", std::chrono::minutes(12));
    NorvaneInstance program;
    program.Set("Logging", 1);
    // One file per cue, so that nothing is shared between the chains but the program.
    const QString showPath = program.WriteShow({});
    const QString folder = QFileInfo(showPath).absolutePath();
    guard.Stage("making the sound file with ffmpeg");
    const QString mp3 = folder + QStringLiteral("/cue.mp3");
    const QString make =
        QStringLiteral(
            "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:duration=%1' -f lavfi -i "
            "'anoisesrc=d=%1:a=0.1' -filter_complex amerge=inputs=2 -ac 2 -ar 44100 -b:a 192k '%2'")
            .arg(kFileSeconds)
            .arg(mp3);
    if (std::system(make.toLocal8Bit().constData()) != 0)
        nv::bench::CannotRun("memory", "the ffmpeg program is missing or failed");
    std::vector<nv::CueRecord> cues;
    for (int i = 1; i <= kMaxCues; ++i) {
        const QString name = QStringLiteral("cue%1.mp3").arg(i);
        QFile::copy(mp3, folder + QLatin1Char('/') + name);
        nv::CueRecord r = nv::test::SoundCue(QStringLiteral("S%1-Cue %1").arg(i), name);
        r.device.clear();  // the device the program started on: "no sound"
        cues.push_back(r);
    }
    const QString show = program.WriteShow(cues);
    guard.Stage("starting the program");
    QString why;
    if (!program.Start(show, &why)) nv::bench::CannotRun("memory", "the program did not start: " + why.toStdString());
    const qint64 pid = program.Pid();

    // The first selection after a load stops everything; one play and Stop All warm up the
    // libraries' one-time allocations, which are not a cue's.
    guard.Stage("warming up");
    const Run warm = PlayAndFollow(program, 1, 1, 2.0);
    const double idle = SettledMiB(pid, 5, 200);

    guard.Stage("16 cues playing to their end");
    const Run r16 = PlayAndFollow(program, 1, 16, 0);
    const double idle16 = SettledMiB(pid, 5, 200);
    guard.Stage("64 cues playing, then Stop All");
    const Run r64 = PlayAndFollow(program, 1, 64, 20.0);
    guard.Stage("closing the program");
    const int exitCode = program.StopAllAndTerminate();
    if (!warm.ok || !r16.ok || !r64.ok) {
        std::printf("memory: failed | the program did not take the play commands in time\n");
        return 1;
    }
    std::printf("memory-idle-show-of-64-loaded: %.1f MiB | limit: none\n", idle);
    std::printf("memory-per-playing-cue-16: %.2f MiB | limit: 4.00 MiB\n", (r16.peak - idle) / 16);
    std::printf("memory-per-playing-cue-64: %.2f MiB | limit: 4.00 MiB\n", (r64.peak - idle16) / 64);
    std::printf("memory-left-1s-after-16-ended: %.1f MiB | taken while playing: %.1f MiB\n", r16.after1s - idle,
                r16.peak - idle);
    std::printf("memory-left-3s-after-16-ended: %.1f MiB | taken while playing: %.1f MiB\n", r16.after3s - idle,
                r16.peak - idle);
    std::printf("memory-left-1s-after-stop-all-64: %.1f MiB | taken while playing: %.1f MiB\n",
                r64.after1s - idle, r64.peak - idle);
    std::printf("memory-left-3s-after-stop-all-64: %.1f MiB | taken while playing: %.1f MiB\n",
                r64.after3s - idle, r64.peak - idle);
    if (exitCode != 0) std::fprintf(stderr, "memory: the program ended with %d\n", exitCode);
    return 0;
}
