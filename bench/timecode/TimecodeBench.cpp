// Time code triggers fired by incoming MIDI time code through a JACK dummy server (512 frames at
// 48 kHz: one period is 10.7 ms), along the program's own path: the MIDI input's system queue, the
// MTC reader, the time code clock and the triggers (TimecodeFollower), to the show's Go.
//
// A test client runs a 25 fps code for 20 s, its quarter frames sent on the steady clock from a
// thread of its own; 48 cues have triggers spread over that time at whole frames. For each, the
// time from the moment the code reaches the trigger's frame (when the quarter frame that carries
// that frame is sent) to the show's Go is taken. Beside it, JACK's own delivery of the quarter
// frames to a plain RtMidi client. The limit is one frame (40 ms) + one period.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "RecordingShow.h"
#include "ScriptedOperator.h"
#include "TestEventLoop.h"
#include "remote/midi/MidiLink.h"
#include "timecode/MtcReader.h"
#include "timecode/MtcWriter.h"
#include "timecode/TimecodeFollower.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t Ns(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double Max(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

class TimingShow : public nv::test::RecordingShow {
  public:
    std::vector<std::pair<int, Clock::time_point>> goes;
    int pending = -1;
    void SelectAndPrepare(int row) override {
        pending = row;
        RecordingShow::SelectAndPrepare(row);
    }
    void GoTriggered(const QString& trigger) override {
        goes.emplace_back(pending, Clock::now());
        RecordingShow::GoTriggered(trigger);
    }
};

class PlainListener {
  public:
    explicit PlainListener(const QString& port) : in_(RtMidi::UNIX_JACK, "nvplain") {
        in_.ignoreTypes(true, false, true);
        for (unsigned i = 0; i < in_.getPortCount(); ++i)
            if (QString::fromStdString(in_.getPortName(i)) == port) in_.openPort(i, "listen");
        in_.setCallback(&PlainListener::Arrived, this);
    }
    // Each quarter frame heard: its data byte and when it arrived.
    std::vector<std::pair<std::uint8_t, std::int64_t>> arrivals;
    std::mutex lock;

  private:
    static void Arrived(double, std::vector<unsigned char>* m, void* self) {
        auto* p = static_cast<PlainListener*>(self);
        if (m->size() < 2 || (*m)[0] != 0xF1) return;
        const std::int64_t now = Ns(Clock::now());
        std::lock_guard hold(p->lock);
        p->arrivals.emplace_back((*m)[1], now);
    }
    RtMidiIn in_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!nv::test::JackTestServer::Installed()) {
        std::printf("mtc-trigger-to-go: skipped | jackd: not installed\n");
        return 0;
    }
    nv::test::JackTestServer jack;
    QString why;
    if (!jack.Start(&why)) {
        std::printf("mtc-trigger-to-go: skipped | jackd: %s\n", qPrintable(why));
        return 0;
    }
    const double periodMs = 512.0 / 48.0;
    constexpr double kFps = 25;
    constexpr int kSeconds = 20;
    constexpr int kTriggers = 48;
    const nv::TimecodeRate rate = nv::TimecodeRate::Fps25;
    const std::int64_t startFrame = nv::FrameNumber({1, 0, 0, 0}, rate);

    nv::test::MidiTestClient client(RtMidi::UNIX_JACK, "nvbench");
    client.OpenNotes();
    nv::test::ScriptedOperator op;
    TimingShow show;
    show.rows = kTriggers;
    nv::MidiLink link({client.NotesPort(), nv::MidiLink::None(), 1}, op, show);
    nv::MtcReader reader;
    nv::TimecodeFollower follower([] { return Ns(Clock::now()); }, nv::TimecodeClockSettings{});
    std::vector<nv::TimecodeTrigger> triggers;
    std::vector<std::int64_t> triggerFrame(kTriggers);
    for (int i = 0; i < kTriggers; ++i) {
        // From 1 s on, spread so that they land on every phase of the quarter frames.
        triggerFrame[i] = startFrame + 25 + i * 9;
        nv::TimecodeTrigger t;
        t.row = i;
        t.rate = rate;
        t.tc = nv::TimecodeOf(triggerFrame[i], rate);
        t.seconds = nv::SecondsOfFrames(static_cast<double>(triggerFrame[i]), rate);
        triggers.push_back(t);
    }
    follower.SetTriggers(triggers);
    follower.onFire = [&](int row) {
        show.SelectAndPrepare(row);
        show.GoTriggered(QStringLiteral("timecode"));
    };
    link.onSystem = [&](const nv::MidiSystemMessage& m) {
        if (m.size >= 2 && m.bytes[0] == 0xF1)
            if (auto s = reader.QuarterFrame(m.bytes[1], m.atNs)) follower.Reading(*s);
    };
    link.GetMidi();
    PlainListener plain(client.NotesPort());
    if (!link.InputOpen()) {
        std::printf("mtc-trigger-to-go: skipped | port %s did not open\n", qPrintable(client.NotesPort()));
        return 0;
    }
    nv::test::PumpFor(300);

    // The code: quarter frame q of the run is sent at t0 + q / (4 fps).
    const auto t0 = Clock::now() + std::chrono::milliseconds(100);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const int quarters = static_cast<int>(kSeconds * kFps * 4);
        for (int q = 0; q < quarters; ++q) {
            std::this_thread::sleep_until(t0 + std::chrono::nanoseconds(static_cast<std::int64_t>(q * 1e9 / (4 * kFps))));
            const nv::Timecode tc = nv::TimecodeOf(startFrame + (q / 8) * 2, rate);
            client.Send({0xF1, nv::MtcQuarterFrame(tc, rate, q % 8)});
        }
        done = true;
    });
    nv::test::PumpUntil([&] { return done.load() && show.goes.size() >= kTriggers; }, (kSeconds + 10) * 1000);
    sender.join();

    // The moment the code reaches frame F is when the quarter frame carrying it is sent.
    const auto reached = [&](std::int64_t frame) {
        return Ns(t0) + static_cast<std::int64_t>((frame - startFrame) * 1e9 / kFps);
    };
    std::vector<double> toGo;
    int early = 0;
    for (const auto& [row, at] : show.goes) {
        if (row < 0 || row >= kTriggers) continue;
        const double ms = (Ns(at) - reached(triggerFrame[row])) / 1e6;
        if (ms < 0) ++early;
        toGo.push_back(ms);
    }
    // JACK's own delivery: each quarter frame the plain client heard, placed by the time it carries
    // (the client may have missed the first ones while its connection was made).
    std::vector<double> delivery;
    {
        std::lock_guard hold(plain.lock);
        nv::MtcReader plainReader;
        for (const auto& [data, at] : plain.arrivals)
            if (auto s = plainReader.QuarterFrame(data, at))
                delivery.push_back((at - (Ns(t0) + static_cast<std::int64_t>((s->frames - startFrame) * 1e9 / kFps))) / 1e6);
    }
    std::printf(
        "mtc-trigger-to-go: %.2f ms median, %.2f ms max (%zu of %d fired, %d early) | jack delivery of quarter "
        "frames to a plain client: %.2f ms median, %.2f ms max; limit: one frame (%.0f ms) + one period (%.1f ms) "
        "= %.1f ms\n",
        Median(toGo), Max(toGo), toGo.size(), kTriggers, early, Median(delivery), Max(delivery), 1000 / kFps, periodMs,
        1000 / kFps + periodMs);
    return 0;
}
