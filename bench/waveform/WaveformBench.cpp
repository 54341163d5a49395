// The waveform window's scan of a 10-minute MP3 (made by the ffmpeg command: a tone whose level
// changes every second, 192 kbit/s stereo), as the window runs it: 476 columns.
//
// First columns: from the scan's start until the first 10 columns hold their peaks (what the
// window draws on its first redraw). Complete: until the last column is in. Peer: `ffmpeg -i
// file -f null -`, a plain decode of the same file, timed the same way, in the same run.
// Five runs each; median and worst in milliseconds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchGuard.h"
#include "editor/WaveformScan.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
double Worst(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("waveform", std::chrono::minutes(5));
    QTemporaryDir dir;
    const QString mp3 = dir.filePath("ten-minutes.mp3");
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=600:sample_rate=44100",
                "-af", "volume='0.2+0.6*mod(floor(t),2)':eval=frame", "-ac", "2", "-b:a", "192k", mp3});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg could not make the test file: %s\n",
                     make.readAllStandardError().constData());
        return 1;
    }
    constexpr int kColumns = 476;
    const double secondsPerColumn = 600.0 / kColumns;
    std::vector<double> first, complete, peer;
    for (int run = 0; run < 5; ++run) {
        nv::WaveformScan scan;
        QElapsedTimer t;
        t.start();
        if (!scan.Start(mp3, kColumns, secondsPerColumn)) return 1;
        double firstAt = -1;
        while (!scan.Done()) {
            if (firstAt < 0 && scan.Filled() >= 10) firstAt = t.nsecsElapsed() / 1e6;
            QThread::usleep(200);
        }
        complete.push_back(t.nsecsElapsed() / 1e6);
        first.push_back(firstAt < 0 ? complete.back() : firstAt);
        if (scan.Filled() != kColumns) std::fprintf(stderr, "scan filled only %d columns\n", scan.Filled());

        QProcess decode;
        t.restart();
        decode.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", mp3, "-f", "null", "-"});
        decode.waitForFinished(300000);
        peer.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("waveform-first-columns  median %.1f ms  worst %.1f ms\n", Median(first), Worst(first));
    std::printf("waveform-scan-complete  median %.1f ms  worst %.1f ms\n", Median(complete), Worst(complete));
    std::printf("ffmpeg-plain-decode     median %.1f ms  worst %.1f ms\n", Median(peer), Worst(peer));
    return 0;
}
