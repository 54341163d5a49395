// Remote inputs under load, on loopback against a headless norvane with velmori, heard in a
// private PulseAudio null sink. Each figure is printed with a peer or limit from the same run:
//   list-to-page: a cue deleted at the desk until a connected page holds the shorter list, beside
//     a selection ("goto") reaching the same page; limit 200 ms;
//   page-get-under-flood: GET of the page while 500 idle and 80 trickling connections from other
//     addresses hold each port, beside the same GET without them; limit 1000 ms;
//   ping-behind-moves: "ping" answered while one 64 KB datagram of "move-" is being run, beside
//     ping when idle; limit 100 ms;
//   memory at 200 random valid OSC commands a second for 60 s: the program's resident memory
//     growth, limit 64 MiB; Stop All at the end against the time the sink went quiet.
// Nothing is asserted.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QWebSocket>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ConnectionFlood.h"
#include "WebRemoteRig.h"
#include "remote/osc/OSCQt.h"
#include "remote/osc/TOSCMessage.h"
#include "support/FileLimit.h"

using namespace nv::test;

namespace {

// Polls `done` and keeps the event loop running between polls, blocking at most 2 ms for new
// events each time. `done` is checked once more after the deadline. Called with a predicate that
// is always false, it serves as a sleep that still delivers socket and WebSocket signals.
bool WaitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (done()) return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    }
    return done();
}

// Takes the upper median for even sizes: {1,2,3,4} gives index 2, so the value 3. An empty vector
// gives -1, which is printed as "-1.0" to mean no sample was taken.
double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Builds one OSC message at `address` carrying a single string argument, and returns its encoded
// bytes.
QByteArray OscString(const char* address, const QString& text) {
    nv::TOSCMessage m(address);
    m.AddString(text.toStdString());
    return nv::ToQByteArray(m.ToOSCBytes());
}

// Drains datagrams already waiting, so a late reply from an earlier ask cannot end this timing
// early. A datagram counts as the answer only if its bytes equal "/reply/ping pong" exactly. Gives
// -1 after 10 s without one.
double PingMs(QUdpSocket& socket, quint16 port) {
    while (socket.hasPendingDatagrams())
        socket.receiveDatagram();
    QElapsedTimer t;
    t.start();
    socket.writeDatagram(OscString("/nvsound", QStringLiteral("ping")), QHostAddress::LocalHost, port);
    while (t.elapsed() < 10000) {
        socket.waitForReadyRead(2);
        while (socket.hasPendingDatagrams())
            if (socket.receiveDatagram().data() == "/reply/ping pong") return double(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
    }
    return -1;
}

// The time includes the TCP connect, and stops once "</html>" has arrived. A read timeout alone
// does not end the loop; it ends only when the socket has also left the connected state. An
// incomplete page gives -1.
double GetPageMs(quint16 port) {
    QTcpSocket s;
    QElapsedTimer t;
    t.start();
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000)) return -1;
    s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray in;
    while (t.elapsed() < 10000 && !in.contains("</html>")) {
        if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState) break;
        in += s.readAll();
    }
    return in.contains("</html>") ? double(t.nsecsElapsed()) / 1e6 : -1;
}

// Reads the resident size in KiB from Linux's /proc status file. For example, "VmRSS:   123456 kB"
// becomes "123456 kB" after mid(6) and trim, and its first word gives 123456. Gives -1 when the
// file or the line is missing.
long RssKiB(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The floods further down ask for 500 + 500 + 80 + 80 = 1160 connections from this process.
    // They are opened alongside the rig's own sockets.
    nv::RaiseFileLimit();
    std::vector<RigTone> tones;
    for (int i = 0; i < 24; ++i)
        tones.push_back({QStringLiteral("Cue %1").arg(i + 1), 440.0 + 20 * i, 30});
    WebRemoteRig rig;
    QString why;
    bool skip = false;
    if (!rig.Start(tones, &why, &skip)) {
        std::fprintf(stderr, "remote: not measured: %s\n", qPrintable(why));
        // A skipped start exits 0 and a failed one exits 1, with the reason on stderr.
        return skip ? 0 : 1;
    }
    NorvaneInstance& program = rig.Program();

    // A page's WebSocket client, as the browser's is.
    QWebSocket page(QStringLiteral("http://127.0.0.1:%1").arg(rig.PagePort()));
    QString lastList, lastNext;
    // A message starting with a digit is kept as the page's list, whose text begins with the row
    // count and '|' (see "24|" below). A message starting with "next" is kept as the page's
    // selection.
    QObject::connect(&page, &QWebSocket::textMessageReceived, [&](const QString& t) {
        if (!t.isEmpty() && t[0].isDigit()) lastList = t;
        if (t.startsWith(QLatin1String("next"))) lastNext = t;
    });
    page.open(QUrl(rig.SocketUrl()));
    WaitUntil([&] { return page.state() == QAbstractSocket::ConnectedState; }, 10000);
    page.sendTextMessage(QStringLiteral("load"));
    // Waits until the page holds all 24 rows before any timing starts.
    WaitUntil([&] { return lastList.startsWith(QLatin1String("24|")); }, 10000);

    std::vector<double> deletes, selections;
    for (int round = 0; round < 8; ++round) {
        // Round 0 deletes with 24 and waits for a 23-row list; after 8 rounds 16 rows remain.
        const int rows = 24 - round;
        QElapsedTimer t;
        t.start();
        program.Command(QStringLiteral("delete %1").arg(rows));
        // Only rounds that finish within 5 s add a sample, so a timeout shrinks the set behind the
        // median rather than adding a large value.
        if (WaitUntil([&] { return lastList.startsWith(QString::number(rows - 1) + QLatin1Char('|')); }, 5000))
            deletes.push_back(double(t.nsecsElapsed()) / 1e6);
        WaitUntil([] { return false; }, 300);
        // Cleared so that an identical "next" message left from an earlier round cannot satisfy
        // the wait.
        lastNext.clear();
        t.restart();
        // Round 0 sends "goto 2" and waits for "next1". The values cycle through goto 2..6, which
        // stay within the 16 rows left.
        page.sendTextMessage(QStringLiteral("goto %1").arg(round % 5 + 2));
        if (WaitUntil([&] { return lastNext == QStringLiteral("next%1").arg(round % 5 + 1); }, 5000))
            selections.push_back(double(t.nsecsElapsed()) / 1e6);
        WaitUntil([] { return false; }, 300);
    }
    std::printf("list-to-page: %.1f ms | goto-to-page: %.1f ms | limit: 200 ms\n", Median(deletes),
                Median(selections));

    std::vector<double> quiet, flooded;
    for (int i = 0; i < 5; ++i)
        quiet.push_back(GetPageMs(rig.PagePort()));
    {
        ConnectionFlood a(QHostAddress(QStringLiteral("127.0.0.2")), rig.PagePort(), 500, ConnectionFlood::Kind::Idle);
        ConnectionFlood b(QHostAddress(QStringLiteral("127.0.0.2")), rig.SocketPort(), 500, ConnectionFlood::Kind::Idle);
        ConnectionFlood c(QHostAddress(QStringLiteral("127.0.0.3")), rig.PagePort(), 80, ConnectionFlood::Kind::Slow);
        ConnectionFlood d(QHostAddress(QStringLiteral("127.0.0.3")), rig.SocketPort(), 80, ConnectionFlood::Kind::Slow);
        // Gives the floods 3 s to open their connections before the first timed GET.
        WaitUntil([] { return false; }, 3000);
        for (int i = 0; i < 5; ++i) {
            flooded.push_back(GetPageMs(rig.PagePort()));
            WaitUntil([] { return false; }, 500);
        }
    }
    // `flooded` always holds 5 entries here. A failed GET stays in it as -1.
    const double worst = *std::max_element(flooded.begin(), flooded.end());
    std::printf("page-get-under-flood: %.1f ms (worst %.1f ms) | without flood: %.1f ms | limit: 1000 ms\n",
                Median(flooded), worst, Median(quiet));

    QUdpSocket asker;
    asker.bind(QHostAddress::LocalHost, 0);
    const quint16 osc = static_cast<quint16>(program.OscPort());
    std::vector<double> idle, busy;
    QString moves;
    // Each piece is 6 characters, so the loop stops at 10667 pieces, or 64002 characters.
    while (moves.size() < 64000)
        moves += QStringLiteral("move-\x1E");
    const QByteArray datagram = OscString("/nvsound", moves);
    // A second socket sends the load, so replies to it never reach `asker`, whose queue PingMs
    // reads.
    QUdpSocket flooder;
    for (int i = 0; i < 5; ++i) {
        idle.push_back(PingMs(asker, osc));
        flooder.writeDatagram(datagram, QHostAddress::LocalHost, osc);
        // The 20 ms lets the large datagram arrive before the ping does.
        WaitUntil([] { return false; }, 20);
        busy.push_back(PingMs(asker, osc));
        // The 6 s pause lets the moves run out before the next idle ping.
        WaitUntil([] { return false; }, 6000);
    }
    std::printf("ping-behind-moves: %.1f ms (worst %.1f ms) | idle ping: %.1f ms | limit: 100 ms\n", Median(busy),
                *std::max_element(busy.begin(), busy.end()), Median(idle));

    // Stop All heard in the recording: the same measure with nothing else going on first, so the
    // recorder's own delay is known.
    auto quietAfterStopAll = [&] {
        flooder.writeDatagram(OscString("/nvsound", QStringLiteral("stopall")), QHostAddress::LocalHost, osc);
        QElapsedTimer stop;
        stop.start();
        const std::size_t at = rig.Samples().size();
        double quietMs = -1;
        WaitUntil(
            [&] {
                const std::vector<float> s = rig.Samples();
                if (s.size() < at + WebRemoteRig::kRate / 10) return false;
                for (std::size_t i = s.size() - WebRemoteRig::kRate / 10; i < s.size(); ++i)
                    if (std::fabs(s[i]) > 0.005f) return false;
                quietMs = double(stop.elapsed()) - 100;
                return true;
            },
            10000);
        return quietMs;
    };
    // Starts cue 3 and lets it sound for 1.5 s, so the idle Stop All has sound to silence.
    flooder.writeDatagram(OscString("/nvsound", QStringLiteral("play 3")), QHostAddress::LocalHost, osc);
    WaitUntil([] { return false; }, 1500);
    const double idleStop = quietAfterStopAll();

    // The same rate for 30 s of commands that prepare no cue: what the remote side itself keeps.
    {
        const char* const light[] = {"ping", "fade", "pause", "resume", "move-", "version"};
        // A fixed seed, so every run sends the same sequence.
        QRandomGenerator pick(5);
        const long start = RssKiB(program.Pid());
        QElapsedTimer t;
        t.start();
        int n = 0;
        while (t.elapsed() < 30000) {
            flooder.writeDatagram(OscString("/nvsound", QString::fromLatin1(light[pick.bounded(6)])),
                                  QHostAddress::LocalHost, osc);
            ++n;
            // Command n waits until n × 5 ms after the start (for example, command 100 until 500
            // ms). Pacing against the start, not against the previous send, keeps slow sends from
            // lowering the rate below 200 a second.
            while (t.elapsed() < qint64(n) * 5)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
        std::printf("memory-growth-at-200-osc-per-s-no-cues: %.1f MiB (%d commands in 30 s) | limit: 64 MiB\n",
                    double(RssKiB(program.Pid()) - start) / 1024.0, n);
    }

    // 200 random valid commands a second for 60 s.
    const char* const fixed[] = {"stop", "pause", "resume", "fade", "move+", "move-", "next", "back", "ping", "fadeall"};
    QRandomGenerator random(27);
    const long before = RssKiB(program.Pid());
    long most = before;
    QString samples;
    QElapsedTimer t;
    t.start();
    int sent = 0;
    while (t.elapsed() < 60000) {
        // Kinds 0–9 pick from `fixed` (10 in 14), 10–11 send goto and 12–13 send play. bounded(1,
        // 17) yields 1 to 16.
        const int kind = random.bounded(14);
        QString text;
        if (kind < 10)
            text = QString::fromLatin1(fixed[kind]);
        else if (kind < 12)
            text = QStringLiteral("goto %1").arg(random.bounded(1, 17));
        else
            text = QStringLiteral("play %1").arg(random.bounded(1, 17));
        flooder.writeDatagram(OscString("/nvsound", text), QHostAddress::LocalHost, osc);
        ++sent;
        const qint64 next = qint64(sent) * 5;
        while (t.elapsed() < next)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        // The peak is sampled every 200 commands, about once a second. The printed trail is
        // sampled every 2000 commands, about every 10 s.
        if (sent % 200 == 0) most = std::max(most, RssKiB(program.Pid()));
        if (sent % 2000 == 0) samples += QStringLiteral(" %1").arg(double(RssKiB(program.Pid()) - before) / 1024.0, 0, 'f', 1);
    }
    // Measured straight after the last command, while cues started by the random commands may
    // still be sounding.
    const double floodStop = quietAfterStopAll();
    std::printf("memory-growth-at-200-osc-per-s: %.1f MiB (from %.1f MiB, %d commands; every 10 s:%s MiB) | limit: 64 MiB\n",
                double(most - before) / 1024.0, double(before) / 1024.0, sent, qPrintable(samples));
    std::printf("stop-all-heard-after-flood: %.0f ms | stop-all-heard-idle: %.0f ms (the recorder's delay included)\n",
                floodStop, idleStop);
    return 0;
}
