// DMX cue to Art-Net on loopback. A receiver thread waits in recvfrom on a UDP socket and stamps
// each datagram as it arrives; the main thread stamps the moment the DMX cue's action (what Go
// calls for a DMX command cue) is called. The figure is arrival - call: parsing the cue, filling
// the universe, building the ArtDmx packet and the kernel's loopback delivery. A plain sendto of
// a ready 530-byte packet to the same socket is the peer: what the kernel alone costs.
// A cue of 512 items sends 512 whole universes; its figure is the call until the last one arrived.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "BenchGuard.h"
#include "dmx/ArtNetPackets.h"
#include "dmx/DmxOutput.h"
#include "support/OperatorPort.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSamples = 2000;
constexpr int kBigCueRuns = 20;

class QuietOperator : public nv::OperatorPort {
  public:
    nv::MsgButton ShowMessage(const nv::OperatorMessage& m) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return m.defaultButton;
    }
    void SetCaption(const QString&) override {}
    void SetCueListEnabled(bool) override {}
};

struct Receiver {
    int fd = -1;
    int port = 0;
    std::vector<Clock::time_point> arrivals;
    std::atomic<int> count{0};
    std::thread thread;
    std::atomic<bool> stop{false};

    Receiver() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        int size = 16 * 1024 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        timeval tv{0, 200000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        arrivals.resize(kSamples * 2 + 512 * kBigCueRuns + 16);
        thread = std::thread([this] {
            char buf[1024];
            while (!stop) {
                if (recv(fd, buf, sizeof buf, 0) > 0) {
                    const int i = count.load();
                    if (i < static_cast<int>(arrivals.size()))
                        arrivals[static_cast<std::size_t>(i)] = Clock::now();
                    count.store(i + 1);
                }
            }
        });
    }
    ~Receiver() {
        stop = true;
        thread.join();
        close(fd);
    }
    // Waits until `n` datagrams arrived in all (at most a second).
    bool WaitFor(int n) {
        const auto end = Clock::now() + std::chrono::seconds(1);
        while (count.load() < n && Clock::now() < end)
            std::this_thread::yield();
        return count.load() >= n;
    }
};

double Us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}
double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("dmx", std::chrono::minutes(5));
    QuietOperator op;
    Receiver rx;
    nv::DmxOutputConfig config;
    config.artNetBindPort = 0;
    config.artNetDestinationPort = static_cast<std::uint16_t>(rx.port);
    nv::DmxOutput dmx(op, config);
    dmx.Open(false, QStringLiteral("127.0.0.1"));

    // The program's path: DMX cue action to arrival.
    std::vector<double> cue;
    int expected = 0;
    for (int i = 0; i < kSamples; ++i) {
        const QString text = QStringLiteral("1@%1").arg(i % 256);
        const auto t0 = Clock::now();
        dmx.DmxCue(text, {});
        ++expected;
        if (!rx.WaitFor(expected)) {
            std::fprintf(stderr, "a frame was lost\n");
            return 1;
        }
        cue.push_back(Us(rx.arrivals[static_cast<std::size_t>(expected - 1)] - t0));
    }

    // The peer: sendto of a ready packet.
    const std::uint8_t data[512] = {};
    const QByteArray packet = nv::BuildArtDmx(0, 0, data, 512);
    const int tx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(rx.port));
    std::vector<double> plain;
    for (int i = 0; i < kSamples; ++i) {
        const auto t0 = Clock::now();
        sendto(tx, packet.constData(), static_cast<size_t>(packet.size()), 0,
               reinterpret_cast<sockaddr*>(&to), sizeof to);
        ++expected;
        if (!rx.WaitFor(expected)) return 1;
        plain.push_back(Us(rx.arrivals[static_cast<std::size_t>(expected - 1)] - t0));
    }
    close(tx);

    // A cue of 512 items: one frame each.
    QStringList items;
    for (int c = 1; c <= 512; ++c)
        items << QStringLiteral("%1@%2").arg(c).arg(c % 256);
    const QString big = items.join(QLatin1Char(','));
    std::vector<double> bigCue;
    for (int r = 0; r < kBigCueRuns; ++r) {
        const auto t0 = Clock::now();
        dmx.DmxCue(big, {});
        expected += 512;
        if (!rx.WaitFor(expected)) {
            std::fprintf(stderr, "frames of the 512-item cue were lost (%d of %d)\n", rx.count.load(),
                         expected);
            return 1;
        }
        bigCue.push_back(Us(rx.arrivals[static_cast<std::size_t>(expected - 1)] - t0) / 1000.0);
    }

    std::printf("dmx-go-to-artdmx-median: %.3f ms | plain sendto: %.3f ms | limit: 1 ms\n",
                Quantile(cue, 0.5) / 1000.0, Quantile(plain, 0.5) / 1000.0);
    std::printf("dmx-go-to-artdmx-worst: %.3f ms | plain sendto worst: %.3f ms | limit: 1 ms\n",
                Quantile(cue, 1.0) / 1000.0, Quantile(plain, 1.0) / 1000.0);
    std::printf("dmx-512-item-cue-all-frames-median: %.2f ms | worst: %.2f ms\n", Quantile(bigCue, 0.5),
                Quantile(bigCue, 1.0));
    return 0;
}
