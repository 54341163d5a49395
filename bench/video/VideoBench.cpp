// Position reply to reaction: the real headless program plays a video cue with three pause points
// on this benchmark, which stands in for its main video player on loopback. For each point the
// benchmark reports the position that reaches it and takes the time until "pause" comes back
// (both loopback trips included). 40 cues, 120 samples. The limit is 5 ms.
#include <QElapsedTimer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchGuard.h"
#include "FreePort.h"
#include "NorvaneInstance.h"
#include "TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using nv::test::Pump;

constexpr int kCues = 40;
constexpr int kWaitMs = 5000;

class Player {
  public:
    // Connects and greets as a main player does: a connection that says nothing is no player.
    bool Connect(int port) {
        socket_.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!socket_.waitForConnected(kWaitMs)) return false;
        Send("ping");
        return true;
    }
    void Send(const QByteArray& record) {
        socket_.write(record + '\x1e');
        socket_.flush();
    }
    // Waits for a record equal to `text`, answering "open" on the way; false on time-out.
    bool WaitFor(const QByteArray& text) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kWaitMs) {
            for (qsizetype i = buf_.indexOf('\x1e'); i >= 0; i = buf_.indexOf('\x1e')) {
                const QByteArray r = buf_.left(i);
                buf_.remove(0, i + 1);
                if (r.startsWith("open")) Send("open");
                if (r == text) return true;
            }
            if (socket_.bytesAvailable() > 0 || socket_.waitForReadyRead(1)) buf_ += socket_.readAll();
        }
        return false;
    }

  private:
    QTcpSocket socket_;
    QByteArray buf_;
};

}  // namespace

int main() {
    nv::bench::BenchGuard guard("video", std::chrono::minutes(5));
    nv::test::NorvaneInstance norvane;
    nv::test::TempDir spare;
    const int port = nv::test::FreeTcpPorts(2);
    const int netVideo = nv::test::FreeTcpPorts(4);
    if (port <= 0 || netVideo <= 0) nv::bench::CannotRun("video", "no free TCP ports for the video players");
    norvane.Set("NetPort", port);
    norvane.Set("NetVideo", netVideo);
    norvane.Set("Logging", 0);
    norvane.SetEnv("TMPDIR", spare.path());
    nv::CueRecord cue;
    cue.name = "V";
    cue.file = "clip.mp4;0,300,500,700";
    cue.kind = "4";
    cue.action = "0";
    cue.loopMode = "0";
    cue.autoAdvance = "0";
    cue.autoPlay = "0";
    cue.device = "0";
    cue.stereo = "1";
    cue.crossFade = "0";
    cue.endLeft = cue.endRight = 100;
    cue.videoWidth = cue.videoHeight = 100;
    const QString show = norvane.WriteShow({cue});
    QFile clip(QFileInfo(show).absolutePath() + "/clip.mp4");
    clip.open(QIODevice::WriteOnly);
    clip.close();
    QString why;
    if (!norvane.Start(show, &why)) {
        std::printf("video: the program did not start: %s\n", qPrintable(why));
        return 1;
    }
    Player player;
    if (!player.Connect(port)) {
        std::printf("video: no connection to the program's main video server\n");
        return 1;
    }
    Pump(300);
    std::vector<double> ms;
    for (int i = 0; i < kCues; ++i) {
        norvane.Command("play 1");
        if (!player.WaitFor("play")) break;
        for (const QByteArray pos : {"299", "499", "699"}) {
            const auto t0 = Clock::now();
            player.Send(pos);
            if (!player.WaitFor("pause")) break;
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        player.WaitFor("stop");
        player.Send("done");
        Pump(20);
    }
    norvane.Terminate();
    if (ms.size() < static_cast<std::size_t>(kCues) * 3)
        std::printf("video: only %zu of %d samples came back\n", ms.size(), kCues * 3);
    if (ms.empty()) return 1;
    std::sort(ms.begin(), ms.end());
    std::printf("video position reply to pause, median: %.3f ms | limit: 5 ms\n", ms[ms.size() / 2]);
    std::printf("video position reply to pause, worst: %.3f ms | limit: 5 ms\n", ms.back());
    return 0;
}
