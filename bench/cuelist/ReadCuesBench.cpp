// Loading a large show (every sound file present, so no questions) against reading the same bytes
// from disk, measured in the same run:
// - readcues-10000-cues: a show file that changed on disk since it was last read (a show opened),
//   wall time and the loading thread's CPU time (what the load costs whatever else the machine
//   runs; the gap between the two is time the thread was not running: a busy machine's share, or
//   waits);
// - readcues-10000-read-again: the same file read again after a change of the program's own (every
//   list command reads the show again after writing it);
// - per 1 000 cues at 1 000, 10 000 and 20 000 cues: a load that grows faster than the show shows
//   here.
#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchGuard.h"
#include "cuelist/CueList.h"
#include "cuelist/CueRecord.h"
#include "support/Fader.h"
#include "support/OperatorPort.h"

namespace {

class SilentOperator : public nv::OperatorPort {
  public:
    nv::MsgButton ShowMessage(const nv::OperatorMessage& m) override {
        ++messages;
        return m.defaultButton;
    }
    void SetCaption(const QString&) override {}
    void SetCueListEnabled(bool) override {}
    int messages = 0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A show of `count` sound cues whose files exist in a folder beside it.
QByteArray ShowBytes(const QTemporaryDir& dir, int count) {
    QDir(dir.path()).mkpath(QStringLiteral("sounds"));
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        nv::CueRecord r;
        r.name = QStringLiteral("S%1-Cue number %1 with a description").arg(i + 1);
        r.file = QStringLiteral("sounds\\cue%1.wav").arg(i + 1);
        QFile sound(dir.filePath(QStringLiteral("sounds/cue%1.wav").arg(i + 1)));
        if (!sound.exists()) sound.open(QIODevice::WriteOnly);
        r.kind = QStringLiteral("2");
        r.loopMode = r.autoAdvance = r.autoPlay = QStringLiteral("0");
        r.device = r.stereo = QStringLiteral("1");
        r.startTime = 1.5;
        r.stopTime = 120.25;
        r.timeLineCue = -1;
        r.hotKey = i % 15;
        const auto b = nv::EncodeCueRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), nv::kCueRecordSize);
    }
    return bytes;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

struct Loads {
    std::vector<double> wall, cpu;
};

// Loads the show `runs` times; `changed` rewrites the file before each load, as another program
// would, so that nothing the program kept of it holds.
bool Measure(nv::CueList& cues, SilentOperator& op, const QString& path, const QByteArray& bytes, int count,
             int runs, bool changed, Loads& out, std::vector<double>* raw = nullptr) {
    for (int run = 0; run < runs; ++run) {
        if (changed) Write(path, bytes);
        QElapsedTimer t;
        if (raw) {
            t.start();
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            if (f.readAll().size() != bytes.size()) return false;
            raw->push_back(t.nsecsElapsed() / 1e6);
        }
        const double cpu0 = ThreadCpuMs();
        t.restart();
        cues.ReadCues(path);
        out.wall.push_back(t.nsecsElapsed() / 1e6);
        out.cpu.push_back(ThreadCpuMs() - cpu0);
        if (cues.Table().RowCount() != count || op.messages != 0) {
            std::fprintf(stderr, "load went wrong: %d rows, %d messages\n", cues.Table().RowCount(), op.messages);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("readcues", std::chrono::minutes(5));
    constexpr int kCues = 10000;
    constexpr int kRuns = 15;
    QTemporaryDir dir;
    SilentOperator op;
    nv::Fader master(0, 100, 80);
    nv::CueList cues(op, master, {});

    const QString path = dir.filePath(QStringLiteral("big.cue"));
    const QByteArray bytes = ShowBytes(dir, kCues);
    Loads changed, again;
    std::vector<double> raw;
    if (!Measure(cues, op, path, bytes, kCues, kRuns, true, changed, &raw) ||
        !Measure(cues, op, path, bytes, kCues, kRuns, false, again))
        return 1;
    std::printf("readcues-10000-cues: %.1f ms | raw-read-same-bytes: %.2f ms | limit: 50 ms\n",
                Median(changed.wall), Median(raw));
    std::printf("readcues-10000-cues-cpu: %.1f ms | readcues-10000-cues: %.1f ms\n", Median(changed.cpu),
                Median(changed.wall));
    std::printf("readcues-10000-read-again: %.1f ms | limit: 50 ms\n", Median(again.wall));
    std::printf("readcues-10000-read-again-cpu: %.1f ms | readcues-10000-read-again: %.1f ms\n",
                Median(again.cpu), Median(again.wall));

    // Linear or not: CPU time per 1 000 cues at three sizes.
    for (int count : {1000, 10000, 20000}) {
        QTemporaryDir sized;
        const QString p = sized.filePath(QStringLiteral("sized.cue"));
        const QByteArray b = ShowBytes(sized, count);
        Loads l;
        if (!Measure(cues, op, p, b, count, count > 10000 ? 7 : kRuns, true, l)) return 1;
        std::printf("readcues-cpu-per-1000-cues-at-%d: %.2f ms | wall: %.2f ms\n", count,
                    Median(l.cpu) * 1000.0 / count, Median(l.wall) * 1000.0 / count);
    }
    return 0;
}
