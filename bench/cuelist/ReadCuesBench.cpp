// Loading a 10 000-cue show (every sound file present, so no questions) against reading the same
// bytes from disk, measured in the same run.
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
    nv::MsgButton MessageDlg(const nv::OperatorMessage& m) override {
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("readcues", std::chrono::minutes(5));
    constexpr int kCues = 10000;
    constexpr int kRuns = 15;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("sounds"));
    QByteArray bytes;
    for (int i = 0; i < kCues; ++i) {
        nv::CueRecord r;
        r.name = QStringLiteral("S%1-Cue number %1 with a description").arg(i + 1);
        r.file = QStringLiteral("sounds\\cue%1.wav").arg(i + 1);
        QFile(dir.filePath(QStringLiteral("sounds/cue%1.wav").arg(i + 1))).open(QIODevice::WriteOnly);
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
    const QString path = dir.filePath(QStringLiteral("big.cue"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

    SilentOperator op;
    nv::Fader master(0, 100, 80);
    nv::CueList cues(op, master, {});
    std::vector<double> load, raw;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray all = f.readAll();
        raw.push_back(t.nsecsElapsed() / 1e6);
        if (all.size() != bytes.size()) return 1;

        t.restart();
        cues.ReadCues(path);
        load.push_back(t.nsecsElapsed() / 1e6);
        if (cues.Table().RowCount() != kCues || op.messages != 0) {
            std::fprintf(stderr, "load went wrong: %d rows, %d messages\n", cues.Table().RowCount(),
                         op.messages);
            return 1;
        }
    }
    std::printf("readcues-10000-cues: %.1f ms | raw-read-same-bytes: %.2f ms | limit: 50 ms\n", Median(load),
                Median(raw));
    return 0;
}
