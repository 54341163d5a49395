// OSC input of the real program without a window, on loopback.
//
// Latency: a "ping" datagram is sent to the OSC port and the time until its raw "/reply/ping pong"
// reply arrives back on the sending socket is taken. That is the command latency (datagram in,
// command run) plus the reply's way back, so it bounds the command latency from above.
//
// Flood: while 16 sound cues play on the "no sound" device, "ping" datagrams are sent at 5 000 a
// second for 10 s. Every ping the program handles sends one raw reply, so replies counted are
// datagrams handled. The kernel's drops on the program's socket (the "drops" column of
// /proc/net/udp for its port) are counted apart: those never reached the program. Afterwards one
// ping must be answered quickly. liblo's oscsend, one message per run, is timed as the peer's own
// send rate.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "BenchGuard.h"
#include "FreePort.h"
#include "cuelist/CueRecord.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLatencySamples = 500;
constexpr int kCues = 16;
constexpr int kFloodRate = 5000;
constexpr int kFloodSeconds = 10;
constexpr int kOscsendRuns = 200;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// "/nvsound" with one string argument, OSC-padded.
QByteArray OscString(const QByteArray& s) {
    QByteArray b = s;
    b.append('\0');
    while (b.size() % 4)
        b.append('\0');
    return b;
}
QByteArray OscMessage(const QByteArray& address, const QByteArray& text) {
    return OscString(address) + OscString(",s") + OscString(text);
}

// A non-blocking UDP socket on loopback.
struct Udp {
    int fd = -1;
    int port = 0;
    Udp() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        int size = 8 * 1024 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Udp() { close(fd); }
    bool SendTo(int toPort, const QByteArray& b) const {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(toPort));
        return sendto(fd, b.constData(), static_cast<size_t>(b.size()), 0, reinterpret_cast<sockaddr*>(&a),
                      sizeof a) == b.size();
    }
    // Reads every waiting datagram; returns how many held `text`.
    int Drain(const QByteArray& text) const {
        char buf[2048];
        int n = 0;
        for (;;) {
            const ssize_t got = recv(fd, buf, sizeof buf, 0);
            if (got < 0) return n;
            if (QByteArray::fromRawData(buf, got).contains(text)) ++n;
        }
    }
};

// The kernel's drop count for the UDP socket bound to `port` on any address (an "any address"
// socket is a dual-stack one and is listed with the IPv6 sockets).
long SocketDrops(int port) {
    const QByteArray hexPort = ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/udp6", "/proc/net/udp"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() >= 13 && cols[1].endsWith(hexPort)) return cols.last().toLong();
        }
    }
    return -1;
}

long SnmpUdp(const char* field) {
    QFile f(QStringLiteral("/proc/net/snmp"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    QList<QByteArray> names;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.startsWith("Udp: ")) continue;
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = cols;
            continue;
        }
        const qsizetype i = names.indexOf(QByteArray(field));
        return i > 0 && i < cols.size() ? cols[i].toLong() : -1;
    }
    return -1;
}

void WriteSilentWav(const QString& path, int seconds) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(seconds) * 44100 * 4;
    QByteArray b;
    auto put16 = [&](std::uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
    auto put32 = [&](std::uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
    b.append("RIFF", 4);
    put32(36 + dataBytes);
    b.append("WAVEfmt ", 8);
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    b.append("data", 4);
    put32(dataBytes);
    b.append(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

// Sends a ping and waits for its raw reply; the round trip, or nothing after `timeoutMs`.
std::optional<double> Ping(const Udp& s, int port, int timeoutMs) {
    static const QByteArray ping = OscMessage("/nvsound", "ping");
    s.Drain("");
    const auto start = Clock::now();
    s.SendTo(port, ping);
    while (Clock::now() - start < std::chrono::milliseconds(timeoutMs)) {
        if (s.Drain("/reply/ping pong") > 0) return Ms(Clock::now() - start);
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return std::nullopt;
}

int FreePort() {
    Udp u;
    return u.port;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("osc", std::chrono::minutes(5));
    QTemporaryDir dir;
    for (const char* sub : {"program", "show", "run"})
        QDir(dir.path()).mkpath(QLatin1String(sub));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString program = dir.filePath(QStringLiteral("program/norvane"));
    if (!QFile::copy(QStringLiteral(NORVANE_BINARY), program)) return 1;
    QFile::setPermissions(program, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    const int oscPort = FreePort();
    Udp oscReplies;  // where the program's OSC copy of each reply goes
    {
        QFile ini(dir.filePath(QStringLiteral("program/norvane.ini")));
        ini.open(QIODevice::WriteOnly);
        // No log: writing it would be part of what is measured.
        // The video players' servers on free ports too: nothing the program opens may meet a port in use.
        ini.write(QStringLiteral("[Settings]\nLogging=0\nDevice=0\nOSCListen=%1\nX32Host=127.0.0.1\nX32Port=%2\n"
                                 "NetPort=%3\nNetVideo=%4\n")
                      .arg(oscPort)
                      .arg(oscReplies.port)
                      .arg(nv::test::FreeTcpPorts(2))
                      .arg(nv::test::FreeTcpPorts(4))
                      .toUtf8());
    }
    WriteSilentWav(dir.filePath(QStringLiteral("show/long.wav")), 60);
    QByteArray bytes;
    for (int i = 0; i < kCues; ++i) {
        nv::CueRecord r;
        r.name = QStringLiteral("S%1-Cue %1").arg(i + 1);
        r.file = QStringLiteral("long.wav");
        r.kind = QStringLiteral("2");
        r.action = r.loopMode = r.autoAdvance = r.autoPlay = r.crossFade = QStringLiteral("0");
        r.device = r.stereo = QStringLiteral("1");
        r.startLeft = r.startRight = r.endLeft = r.endRight = 100;
        r.reverb1 = -96;
        r.reverb2 = 1000;
        r.stopTime = -1;
        r.timeLineCue = -1;
        const auto b = nv::EncodeCueRecord(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), nv::kCueRecordSize);
    }
    const QString show = dir.filePath(QStringLiteral("show/show.cue"));
    {
        QFile f(show);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.filePath(QStringLiteral("show")));
    guard.Stage("starting the program");
    p.start(program, {QStringLiteral("--headless"), show});
    QByteArray err;
    QElapsedTimer up;
    up.start();
    while (!err.contains("running without a window") && up.elapsed() < 20000 &&
           p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
    }
    if (!err.contains("running without a window")) {
        std::fprintf(stderr, "bench_osc: the program did not start: %s\n", err.constData());
        std::printf("osc: failed | the program did not start within 20 s\n");
        return 1;
    }
    auto finish = [&p] {
        // Cues stop first; the program then closes on SIGTERM, or is killed by its pid.
        p.write("stopall\n");
        p.waitForBytesWritten(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    };

    Udp s;
    std::fprintf(stderr, "bench_osc: program up; measuring latency\n");
    // (1) Latency, with nothing playing. The first ping also makes this socket the reply peer.
    std::vector<double> rtt;
    int lost = 0;
    for (int i = 0; i < kLatencySamples + 10; ++i) {
        const auto r = Ping(s, oscPort, 1000);
        if (!r) {
            ++lost;
            continue;
        }
        if (i >= 10) rtt.push_back(*r);  // the first few warm the path up
    }
    if (rtt.empty()) {
        std::printf("osc: failed | no ping was answered\n");
        finish();
        return 1;
    }

    std::fprintf(stderr, "bench_osc: starting %d cues\n", kCues);
    // (2) 16 cues playing, started from standard input; a ping typed after them is answered
    // once they all ran.
    for (int i = 1; i <= kCues; ++i)
        p.write(QStringLiteral("play %1\n").arg(i).toUtf8());
    p.write("ping\n");
    p.waitForBytesWritten(1000);
    bool started = false;
    for (const auto t0 = Clock::now(); !started && Clock::now() - t0 < std::chrono::seconds(30);) {
        started = s.Drain("/reply/ping pong") > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!started) std::fprintf(stderr, "bench_osc: the 16 play commands did not finish in 30 s\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    s.Drain("");
    oscReplies.Drain("");

    std::fprintf(stderr, "bench_osc: flooding\n");
    const long dropsBefore = SocketDrops(oscPort);
    const long rcvbufBefore = SnmpUdp("RcvbufErrors");
    const QByteArray ping = OscMessage("/nvsound", "ping");
    const int total = kFloodRate * kFloodSeconds;
    int sent = 0;
    int replies = 0;
    int oscCopies = 0;
    const auto floodStart = Clock::now();
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / kFloodRate);
    while (sent < total) {
        const auto due = floodStart + interval * sent;
        if (Clock::now() >= due) {
            if (s.SendTo(oscPort, ping)) ++sent;
            continue;
        }
        replies += s.Drain("/reply/ping pong");
        oscCopies += oscReplies.Drain("/reply/ping");
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const double sendSeconds = Ms(Clock::now() - floodStart) / 1000;
    // Replies still queued in the program: wait until none came for a second (at most 30 s).
    auto lastReply = Clock::now();
    while (Clock::now() - lastReply < std::chrono::seconds(1) &&
           Clock::now() - floodStart < std::chrono::seconds(60)) {
        const int n = s.Drain("/reply/ping pong");
        oscCopies += oscReplies.Drain("/reply/ping");
        if (n > 0) lastReply = Clock::now();
        replies += n;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double handledSeconds = Ms(lastReply - floodStart) / 1000;
    const long kernelDrops = SocketDrops(oscPort) - dropsBefore;
    const long rcvbufErrors = SnmpUdp("RcvbufErrors") - rcvbufBefore;
    const auto after = Ping(s, oscPort, 2000);
    const bool alive = p.state() == QProcess::Running;

    // liblo's oscsend, one process per message, as the peer's own rate.
    double oscsendRate = 0;
    if (!QStandardPaths::findExecutable(QStringLiteral("oscsend")).isEmpty()) {
        Udp sink;
        const auto t0 = Clock::now();
        for (int i = 0; i < kOscsendRuns; ++i) {
            QProcess o;
            o.start(QStringLiteral("oscsend"),
                    {QStringLiteral("127.0.0.1"), QString::number(sink.port), QStringLiteral("/nvsound"),
                     QStringLiteral("s"), QStringLiteral("ping")});
            o.waitForFinished(5000);
        }
        oscsendRate = kOscsendRuns / (Ms(Clock::now() - t0) / 1000);
    }
    finish();

    std::fprintf(
        stderr,
        "bench_osc: latency %zu samples (%d unanswered); flood sent %d in %.2f s, replies %d raw + %d OSC "
        "copies, kernel drops on the program's socket %ld (system RcvbufErrors +%ld), program %s\n",
        rtt.size(), lost, sent, sendSeconds, replies, oscCopies, kernelDrops, rcvbufErrors,
        alive ? "running" : "gone");
    std::printf("osc-command-latency-median: %.3f ms | limit: 1 ms\n", Quantile(rtt, 0.5));
    std::printf("osc-command-latency-p99: %.3f ms | limit: 5 ms\n", Quantile(rtt, 0.99));
    std::printf("osc-flood-handled-rate: %.0f datagrams/s | oscsend: %.0f datagrams/s\n",
                replies / std::max(handledSeconds, sendSeconds), oscsendRate);
    std::printf("osc-flood-handled: %.2f %% | limit: 100 %%\n", 100.0 * replies / std::max(sent, 1));
    std::printf("osc-flood-kernel-drops: %.2f %% | limit: 0 %%\n",
                100.0 * std::max(kernelDrops, 0L) / std::max(sent, 1));
    if (after)
        std::printf("osc-ping-after-flood: %.3f ms | limit: 100 ms\n", *after);
    else
        std::printf("osc-ping-after-flood: unanswered ms | limit: 100 ms\n");
    return 0;
}
