// MIDI input through a JACK dummy server (512 frames at 48 kHz, so one period is 10.7 ms).
//
// Note to Go: a test client sends a note on at a random point of a period; the time until the
// show is asked to Go (the moment the program calls into the show, before Go's own latency to the
// first sample) is taken for 200 notes. Beside it, JACK's own delivery of the same note from the
// same port to a plain RtMidi client: the program's share is the difference. The limit is one
// device period + 1 ms.
//
// Burst: 1 000 program changes sent at once; the time until the last is handled, the messages lost
// (none expected), and the longest the event loop went without running a 1 ms timer meanwhile.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "BenchGuard.h"
#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "RecordingShow.h"
#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "remote/midi/MidiLink.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class TimingShow : public nv::test::RecordingShow {
  public:
    Clock::time_point lastGo{};
    int goes = 0;
    void GoTriggered(const QString& trigger) override {
        lastGo = Clock::now();
        ++goes;
        RecordingShow::GoTriggered(trigger);
    }
};

// JACK's own delivery: a plain RtMidi input on the same port, stamping arrivals.
class PlainListener {
  public:
    explicit PlainListener(const QString& port) : in_(RtMidi::UNIX_JACK, "nvplain") {
        for (unsigned i = 0; i < in_.getPortCount(); ++i)
            if (QString::fromStdString(in_.getPortName(i)) == port) in_.openPort(i, "listen");
        in_.setCallback(&PlainListener::Arrived, this);
    }
    Clock::time_point last() const { return Clock::time_point(Clock::duration(last_.load())); }
    int count() const { return count_.load(); }

  private:
    static void Arrived(double, std::vector<unsigned char>*, void* self) {
        auto* p = static_cast<PlainListener*>(self);
        p->last_.store(Clock::now().time_since_epoch().count());
        p->count_.fetch_add(1);
    }
    RtMidiIn in_;
    std::atomic<Clock::rep> last_{0};
    std::atomic<int> count_{0};
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("midi", std::chrono::minutes(5));
    if (!nv::test::JackTestServer::Installed()) {
        nv::bench::CannotRun("midi", "jackd: not installed");
    }
    nv::test::JackTestServer jack;
    QString why;
    if (!jack.Start(&why)) {
        nv::bench::CannotRun("midi", "jackd: " + why.toStdString());
    }
    const double periodMs = 512.0 / 48.0;
    nv::test::MidiTestClient client(RtMidi::UNIX_JACK, "nvbench");
    client.OpenNotes();
    nv::test::ScriptedOperator op;
    TimingShow show;
    show.rows = 200;
    nv::MidiLink link({client.NotesPort(), nv::MidiLink::None(), 1}, op, show);
    link.GetMidi();
    PlainListener plain(client.NotesPort());
    if (!link.InputOpen()) {
        nv::bench::CannotRun("midi", "port " + client.NotesPort().toStdString() + " did not open");
    }
    nv::test::PumpFor(300);

    std::mt19937 random(7);
    std::vector<double> toGo, plainDelivery;
    for (int i = 0; i < 200; ++i) {
        nv::test::PumpFor(20 + static_cast<int>(random() % 11));
        const int goes = show.goes;
        const int heard = plain.count();
        const auto t0 = Clock::now();
        client.Send({0x90, static_cast<unsigned char>(1 + i % 100), 100});
        if (!nv::test::PumpUntil([&] { return show.goes > goes && plain.count() > heard; }, 2000)) continue;
        toGo.push_back(Ms(show.lastGo - t0));
        plainDelivery.push_back(Ms(plain.last() - t0));
    }
    std::vector<double> share;
    for (std::size_t i = 0; i < toGo.size(); ++i)
        share.push_back(toGo[i] - plainDelivery[i]);
    const auto maxOf = [](const std::vector<double>& v) {
        return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
    };
    std::printf(
        "midi-note-to-go: %.2f ms median, %.2f ms max (%zu of 200); the program's share beyond JACK's own "
        "delivery %.3f ms median, %.3f ms max | jack delivery to a plain client: %.2f ms median, %.2f ms "
        "max; "
        "limit: one period (%.1f ms) + 1 ms\n",
        Median(toGo), maxOf(toGo), toGo.size(), Median(share), maxOf(share), Median(plainDelivery),
        maxOf(plainDelivery), periodMs);

    // The burst.
    show.calls.clear();
    nv::test::PumpFor(200);
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    constexpr int kBurst = 1000;
    const auto t0 = Clock::now();
    for (int i = 0; i < kBurst; ++i)
        client.Send({0xC0, static_cast<unsigned char>(1 + i % 120)});
    nv::test::PumpUntil([&] { return show.calls.size() >= kBurst; }, 20000);
    const double took = Ms(Clock::now() - t0);
    ticker.stop();
    std::printf(
        "midi-burst-1000: %.1f ms to handle, %lld lost, longest loop stall %.2f ms | limit: none lost, "
        "no stall of the window (a 16 ms frame)\n",
        took, static_cast<long long>(kBurst - show.calls.size()), longestGap / 1e6);
    return 0;
}
