// Measures the show control on the real-time engine and prints one line per figure:
//   selecting a sound cue until it is ready (MP3 and FLAC), Go through the Play button to the first
//   sound, the run-timer and level-follow ticks with 32 cues playing, and how far past its point a
//   time-line cue starts.
// Everything plays on the engine's "no sound" device (device 0), which renders one period at a time
// on the steady clock like a sound card; the cues leave their device cell empty, so the show keeps
// them on the device the engine was started on. Test material is made on the spot with the ffmpeg
// program (3-minute stereo 44.1 kHz tones). Every figure is bounded in repetitions and time.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "BenchGuard.h"
#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Backend.h"
#include "audio/engine/Device.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueList.h"
#include "cuelist/CueRecord.h"
#include "cuelist/Settings.h"
#include "show/CueDispatch.h"
#include "show/GoOperation.h"
#include "show/LevelFaders.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Delay.h"
#include "support/Fader.h"
#include "support/OperatorPort.h"
#include "support/TSVATimer.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 44100;
constexpr int kToneSeconds = 180;
constexpr int kLongToneSeconds = 600;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median = 0;
    double max = 0;
};

Stats Summary(std::vector<double> v) {
    if (v.empty()) return {-1, -1};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// Answers every message with its default button; a message during a run means the run went wrong.
class SilentOperator : public nv::OperatorPort {
  public:
    nv::MsgButton ShowMessage(const nv::OperatorMessage& m) override {
        ++messages;
        std::fprintf(stderr, "operator message: %s / %s\n", qPrintable(m.title), qPrintable(m.text));
        return m.defaultButton;
    }
    void SetCaption(const QString&) override {}
    void SetCueListEnabled(bool) override {}
    int messages = 0;
};

nv::CueRecord SoundCue(const QString& name, const QString& file) {
    nv::CueRecord r;
    r.name = name;
    r.file = file;
    r.kind = QStringLiteral("2");
    r.action = r.loopMode = r.autoAdvance = r.autoPlay = r.crossFade = QStringLiteral("0");
    r.stereo = QStringLiteral("1");
    r.device.clear();  // the device the engine started on: here the "no sound" device
    r.startLeft = r.startRight = r.endLeft = r.endRight = 100;
    r.reverb1 = -96;
    r.reverb2 = 1000;
    r.stopTime = -1;
    r.timeLineCue = -1;
    return r;
}

// The show as the program builds it, on a real-time engine whose only output is "no sound".
class BenchShow {
  public:
    BenchShow(const QString& dir, const std::vector<nv::CueRecord>& records) : dir_(dir) {
        audio::EngineOptions o;
        o.realDevices = false;
        audio::ResetEngine(o);
        // 264 frames, close to the 256-frame period the sound cards run at.
        audio::SetConfig(audio::CONFIG_UPDATEPERIOD, 6);
        audio::SetEventNotifier([] {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { audio::ProcessEvents(); }, Qt::QueuedConnection);
        });
        devices.EngineStart({0, 0, false, false, 1, QString()});
        devices.GetDevices();
        QByteArray bytes;
        for (const auto& r : records) {
            const auto b = nv::EncodeCueRecord(r);
            bytes.append(reinterpret_cast<const char*>(b.data()), nv::kCueRecordSize);
        }
        const QString path = dir + QStringLiteral("/show.cue");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        f.close();
        cues.ReadCues(path);
        // The first selection after a load runs Stop All; it is not part of any figure.
        Select(0);
    }
    ~BenchShow() {
        audio::SetDevice(0);
        audio::Stop();
        audio::SetEventNotifier({});
        QCoreApplication::processEvents();
        show.reset();
        cues.File().Close();
        audio::ShutdownEngine();
    }
    BenchShow(const BenchShow&) = delete;
    BenchShow& operator=(const BenchShow&) = delete;

    void Select(int row) {
        show->SelectRow(row);
        show->Dispatch().ClickCueList();
    }
    audio::DWORD Stream(int row) { return cues.Runtime().CueStream[static_cast<std::size_t>(row)]; }
    audio::DWORD Mixer(int row) { return cues.Runtime().CueMixer[static_cast<std::size_t>(row)]; }

    QString dir_;
    SilentOperator op;
    nv::Fader master{0, 100, 100};
    nv::Fader left{0, 100, 100};
    nv::Fader right{0, 100, 100};
    nv::Fader pan{-100, 100, 0};
    nv::Settings settings{dir_ + QStringLiteral("/norvane.ini")};
    nv::CueList cues{op, master, {}};
    nv::OutputDevices devices{op, settings, cues};
    nv::CueChannels channels{op, cues, devices, pan};
    nv::LevelFaders levels{op, cues, channels, devices, left, right, pan};
    std::unique_ptr<nv::ShowControl> show =
        std::make_unique<nv::ShowControl>(op, cues, channels, devices, levels, left, right, pan,
                                          nv::ShowOptions{0, 10, 0xFFFF00, 0, 32, false, false});
};

double PeriodMs() {
    const audio::Device* d = audio::CurrentEngine().GetDevice(0);
    return d ? 1000.0 * d->GetBackend()->PeriodFrames() / kRate : -1;
}

// Stamps the first sound a cue mixer renders, inside the device's mix, and where another channel
// stood at that moment.
struct FirstSound {
    std::atomic<long long> at{0};
    std::atomic<audio::QWORD> otherBytes{0};
    std::atomic<int> sampleIndex{0};  // of the first sound in its buffer
    audio::DWORD other = 0;
};

void StampFirstSound(audio::HDSP, audio::DWORD, void* buffer, audio::DWORD length, void* user) {
    auto* f = static_cast<FirstSound*>(user);
    if (f->at.load(std::memory_order_relaxed)) return;
    const float* s = static_cast<const float*>(buffer);
    for (audio::DWORD i = 0; i < length / sizeof(float); ++i) {
        if (s[i] != 0.0f) {
            if (f->other) f->otherBytes.store(audio::ChannelGetPosition(f->other, audio::POS_BYTE));
            f->sampleIndex.store(static_cast<int>(i));
            f->at.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
            return;
        }
    }
}

// Where a playing source stood at the end of each period the device mixed, and when: stamped by a
// DSP on the source's mixer, which runs once the mixer has taken the period from the source.
struct SourcePeriods {
    static constexpr int kSize = 4096;
    std::array<std::atomic<long long>, kSize> at{};
    std::array<std::atomic<audio::QWORD>, kSize> endBytes{};
    std::array<std::atomic<int>, kSize> frames{};
    std::atomic<int> count{0};
    audio::DWORD source = 0;
    int mixerChans = 2;
};

void StampSourcePeriod(audio::HDSP, audio::DWORD, void*, audio::DWORD length, void* user) {
    auto* p = static_cast<SourcePeriods*>(user);
    const int n = p->count.load(std::memory_order_relaxed);
    if (n >= SourcePeriods::kSize) return;
    p->at[n].store(Clock::now().time_since_epoch().count());
    p->endBytes[n].store(audio::ChannelGetPosition(p->source, audio::POS_BYTE));
    p->frames[n].store(static_cast<int>(length / sizeof(float)) / p->mixerChans);
    p->count.store(n + 1, std::memory_order_release);
}

// Runs the event loop until `done` or `limitMs` passed.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > end) return false;
        nv::Delay(2);
    }
    return true;
}

void Print(const char* figure, const Stats& s, const char* peer, double peerValue) {
    std::printf("%s: %.3f ms | %s: %.3f ms\n", figure, s.median, peer, peerValue);
    std::fflush(stdout);
}

// 1. Selecting a sound cue until Go only has to start it: ParseCue, the chain built by LoadBass, the
// file opened and its first audio decoded.

// The first time a file is selected its exact length is counted by reading it through; the engine
// remembers it for later selections. Each cue here names its own copy, so every selection is a
// first one (row 0 only takes the first selection after the load, which runs Stop All).
std::vector<double> FirstSelections(const QString& dir, const QString& file, int runs) {
    std::vector<nv::CueRecord> records{SoundCue(QStringLiteral("0-Load"), QStringLiteral("tone.flac"))};
    for (int i = 1; i <= runs; ++i) {
        const QString copy = QStringLiteral("first-%1-%2").arg(i).arg(file);
        QFile::remove(dir + QLatin1Char('/') + copy);
        QFile::copy(dir + QLatin1Char('/') + file, dir + QLatin1Char('/') + copy);
        records.push_back(SoundCue(QStringLiteral("%1-First").arg(i), copy));
    }
    BenchShow s(dir, records);
    std::vector<double> ms;
    for (int row = 1; row <= runs; ++row) {
        s.show->SelectRow(row);
        const auto t0 = Clock::now();
        s.show->Dispatch().ClickCueList();
        ms.push_back(Ms(Clock::now() - t0));
    }
    return ms;
}

void Selection(const QString& dir) {
    BenchShow s(dir, {SoundCue(QStringLiteral("1-MP3"), QStringLiteral("tone.mp3")),
                      SoundCue(QStringLiteral("2-FLAC"), QStringLiteral("tone.flac"))});
    constexpr int kRuns = 25;
    std::vector<double> mp3, flac;
    for (int i = 0; i < kRuns; ++i) {
        for (int row : {0, 1}) {
            s.show->SelectRow(row);
            const auto t0 = Clock::now();
            s.show->Dispatch().ClickCueList();
            const double ms = Ms(Clock::now() - t0);
            if (!s.Stream(row) || !s.show->State().SelectionDone) {
                std::fprintf(stderr, "selection of row %d left no chain\n", row);
                continue;
            }
            (row == 0 ? mp3 : flac).push_back(ms);
        }
    }
    // Where the time goes: the chain alone, and the decoding stream alone (opened the way the chain
    // opens it, with the exact-length scan).
    std::vector<double> chainMp3, chainFlac, openMp3, openFlac, openMp3NoScan;
    for (int i = 0; i < kRuns; ++i) {
        for (int row : {0, 1}) {
            const QString file = row == 0 ? QStringLiteral("tone.mp3") : QStringLiteral("tone.flac");
            auto t0 = Clock::now();
            s.channels.LoadBass(file, row);
            (row == 0 ? chainMp3 : chainFlac).push_back(Ms(Clock::now() - t0));
            const QByteArray path = (dir + QLatin1Char('/') + file).toUtf8();
            t0 = Clock::now();
            const audio::HSTREAM h =
                row == 0 ? audio::StreamCreateFile(false, path.constData(), 0, 0, nv::kFileStreamFlags)
                         : audio::FLAC_StreamCreateFile(false, path.constData(), 0, 0, nv::kFileStreamFlags);
            (row == 0 ? openMp3 : openFlac).push_back(Ms(Clock::now() - t0));
            if (h) audio::StreamFree(h);
            if (row == 0) {
                t0 = Clock::now();
                const audio::HSTREAM q = audio::StreamCreateFile(
                    false, path.constData(), 0, 0, nv::kFileStreamFlags & ~audio::STREAM_PRESCAN);
                openMp3NoScan.push_back(Ms(Clock::now() - t0));
                if (q) audio::StreamFree(q);
            }
        }
    }
    // The exact-length scan reads the whole file: a long file takes longer to select.
    std::vector<double> longMp3;
    {
        BenchShow l(dir, {SoundCue(QStringLiteral("1-Long"), QStringLiteral("long.mp3"))});
        for (int i = 0; i < 10; ++i) {
            l.show->SelectRow(0);
            const auto t0 = Clock::now();
            l.show->Dispatch().ClickCueList();
            longMp3.push_back(Ms(Clock::now() - t0));
        }
    }
    const Stats first = Summary(FirstSelections(dir, QStringLiteral("tone.mp3"), 10));
    Print("select-sound-cue-mp3-first-time", first, "limit", 20);
    Print("select-sound-cue-mp3-first-time-worst", {first.max, first.max}, "limit", 20);
    const Stats firstLong = Summary(FirstSelections(dir, QStringLiteral("long.mp3"), 5));
    Print("select-sound-cue-mp3-10-minutes-first-time", firstLong, "limit", 20);
    const Stats m = Summary(mp3), f = Summary(flac);
    Print("select-sound-cue-mp3", m, "limit", 20);
    Print("select-sound-cue-mp3-worst", {m.max, m.max}, "limit", 20);
    Print("select-sound-cue-flac", f, "limit", 20);
    Print("select-sound-cue-flac-worst", {f.max, f.max}, "limit", 20);
    Print("of-which-chain-mp3", Summary(chainMp3), "select-sound-cue-mp3", m.median);
    Print("of-which-stream-open-mp3", Summary(openMp3), "select-sound-cue-mp3", m.median);
    Print("stream-open-mp3-without-length-scan", Summary(openMp3NoScan), "of-which-stream-open-mp3",
          Summary(openMp3).median);
    const Stats lm = Summary(longMp3);
    Print("select-sound-cue-mp3-10-minutes", lm, "limit", 20);
    Print("select-sound-cue-mp3-10-minutes-worst", {lm.max, lm.max}, "limit", 20);
    Print("of-which-chain-flac", Summary(chainFlac), "select-sound-cue-flac", f.median);
    Print("of-which-stream-open-flac", Summary(openFlac), "select-sound-cue-flac", f.median);
}

// 2. Play button on a prepared cue to its first sound in the device's mix.
void GoLatency(const QString& dir) {
    BenchShow s(dir, {SoundCue(QStringLiteral("1-MP3"), QStringLiteral("tone.mp3"))});
    constexpr int kRuns = 40;
    std::vector<double> latency, call;
    for (int i = 0; i < kRuns; ++i) {
        s.Select(0);
        FirstSound first;
        audio::ChannelSetDSP(s.Mixer(0), StampFirstSound, &first, 0);
        // Land anywhere in a device period.
        std::this_thread::sleep_for(std::chrono::milliseconds(7 + i % 5));
        const auto t0 = Clock::now();
        s.show->Go().btnPlayClick();
        call.push_back(Ms(Clock::now() - t0));
        const bool sounded = WaitFor([&] { return first.at.load() != 0; }, 1000);
        if (sounded)
            latency.push_back((first.at.load() - t0.time_since_epoch().count()) / 1e6);
        else
            std::fprintf(stderr, "go %d: no sound within 1 s\n", i);
        s.show->Transports().btnStopAllClick();
    }
    const double period = PeriodMs();
    const Stats l = Summary(latency), c = Summary(call);
    Print("go-latency-play-button", l, "device period", period);
    Print("go-latency-play-button-worst", {l.max, l.max}, "device period + 1 ms", period + 1);
    Print("play-button-call", c, "device period", period);
}

// 3. The run timer's and the level follow's ticks on the main thread while 32 chains play, each
// still sliding from its start to its end levels so that the level follow runs.
void TicksUnderLoad(const QString& dir) {
    constexpr int kCues = 32;
    constexpr int kTicks = 200;
    std::vector<nv::CueRecord> records;
    for (int i = 0; i < kCues; ++i) {
        auto r = SoundCue(QStringLiteral("%1-Bed").arg(i + 1), QStringLiteral("tone.mp3"));
        r.startLeft = r.startRight = 40;
        r.endLeft = r.endRight = 90;
        r.mixTime = 400;  // 40 s: the level follow keeps running through the measurement
        records.push_back(r);
    }
    BenchShow s(dir, records);
    for (int row = 0; row < kCues; ++row) {
        s.Select(row);
        s.show->Go().btnPlayClick();
    }
    int playing = 0;
    for (int row = 0; row < kCues; ++row)
        playing += s.show->MixerPlaying(row) ? 1 : 0;

    std::vector<double> run, fade;
    auto runTick = s.show->RunTimerT.OnTimer;
    auto fadeTick = s.show->FadeT.OnTimer;
    s.show->RunTimerT.OnTimer = [&](nv::TSVATimer& t) {
        const auto t0 = Clock::now();
        runTick(t);
        run.push_back(Ms(Clock::now() - t0));
    };
    s.show->FadeT.OnTimer = [&](nv::TSVATimer& t) {
        const auto t0 = Clock::now();
        fadeTick(t);
        fade.push_back(Ms(Clock::now() - t0));
    };
    const audio::QWORD startBytes = audio::ChannelGetPosition(s.Stream(0), audio::POS_BYTE);
    const auto wall0 = Clock::now();
    WaitFor([&] { return run.size() >= kTicks && fade.size() >= kTicks; }, 30000);
    const double wall = Ms(Clock::now() - wall0) / 1000;
    const double played = audio::ChannelBytes2Seconds(
        s.Stream(0), audio::ChannelGetPosition(s.Stream(0), audio::POS_BYTE) - startBytes);
    s.show->RunTimerT.OnTimer = runTick;
    s.show->FadeT.OnTimer = fadeTick;

    std::printf("cues-playing-during-ticks: %d cues | required: %d cues\n", playing, kCues);
    std::printf("audio-played-per-second-during-ticks: %.3f s | real time: 1.000 s\n",
                wall > 0 ? played / wall : -1);
    const Stats r = Summary(run), f = Summary(fade);
    std::printf("run-timer-ticks-timed: %zu ticks | asked: %d ticks\n", run.size(), kTicks);
    Print("run-timer-tick-32-cues", r, "limit", 2);
    Print("run-timer-tick-32-cues-worst", {r.max, r.max}, "limit", 2);
    std::printf("level-follow-ticks-timed: %zu ticks | asked: %d ticks\n", fade.size(), kTicks);
    Print("level-follow-tick-32-cues", f, "limit", 2);
    Print("level-follow-tick-32-cues-worst", {f.max, f.max}, "limit", 2);
}

// 4. A cue set to fire at a point of a playing cue's time line: how far past its point the source
// stands when the triggered cue's first sound is mixed. The point is met by a position sync in the
// mix and handed to the main thread; the cue's sound comes with a following period.
void TimelineSpread(const QString& dir) {
    constexpr int kRuns = 20;
    std::vector<nv::CueRecord> records{SoundCue(QStringLiteral("1-Source"), QStringLiteral("tone.mp3"))};
    std::vector<double> spots;
    for (int i = 0; i < kRuns; ++i) {
        auto r = SoundCue(QStringLiteral("%1-At").arg(i + 2), QStringLiteral("tone.flac"));
        r.timeLine = true;
        r.timeLineCue = 1;
        // Points spread over a run-timer interval, so that they fall anywhere between two ticks.
        r.timeLineSpot = static_cast<float>(1.0 + 0.0137 * i);
        spots.push_back(r.timeLineSpot);
        records.push_back(r);
    }
    BenchShow s(dir, records);
    // A tick that fires a trigger: only a point reached by a jump should ever be fired that way.
    int firedByTick = 0;
    auto runTick = s.show->RunTimerT.OnTimer;
    s.show->RunTimerT.OnTimer = [&](nv::TSVATimer& t) {
        const bool armed = s.show->State().TimelineSourceRow == 0;
        runTick(t);
        if (armed && s.show->State().TimelineSourceRow == -1) ++firedByTick;
    };
    std::vector<double> spread;
    int unmatched = 0;
    for (int i = 0; i < kRuns; ++i) {
        const int row = i + 1;
        s.Select(0);
        auto periods = std::make_unique<SourcePeriods>();
        periods->source = s.Stream(0);
        audio::ChannelInfo info{};
        if (audio::ChannelGetInfo(s.Mixer(0), &info)) periods->mixerChans = static_cast<int>(info.chans);
        audio::ChannelSetDSP(s.Mixer(0), StampSourcePeriod, periods.get(), 0);
        s.show->Go().btnPlayClick();
        s.Select(row);
        const double spot = s.show->State().TimelineSpot;
        FirstSound first;
        first.other = s.Stream(0);
        audio::ChannelSetDSP(s.Mixer(row), StampFirstSound, &first, 0);
        const bool fired =
            WaitFor([&] { return first.at.load() != 0; }, static_cast<int>(spots[i] * 1000) + 3000);
        const double bytesPerSecond = static_cast<double>(audio::ChannelSeconds2Bytes(s.Stream(0), 1.0));
        s.show->Transports().btnStopAllClick();
        if (!fired) {
            std::fprintf(stderr, "time line %d: the cue did not start\n", i);
            continue;
        }
        // The source's period mixed at the moment of the first sound (the two DSPs of one period
        // run microseconds apart, periods are milliseconds apart): where the source stood at the
        // frame of that first sound, whichever of the two mixers the device took first.
        const long long at = first.at.load();
        int best = -1;
        for (int k = 0; k < periods->count.load(); ++k)
            if (best < 0 || std::llabs(periods->at[k].load() - at) < std::llabs(periods->at[best].load() - at))
                best = k;
        const double periodNs = PeriodMs() * 1e6;
        if (best >= 0 && std::llabs(periods->at[best].load() - at) < periodNs / 2) {
            const double endSeconds = static_cast<double>(periods->endBytes[best].load()) / bytesPerSecond;
            const int frame = first.sampleIndex.load() / std::max(1, periods->mixerChans);
            const double atSound = endSeconds - double(periods->frames[best].load() - frame) / kRate;
            spread.push_back(1000.0 * (atSound - spot));
        } else {
            ++unmatched;
            spread.push_back(1000.0 * (static_cast<double>(first.otherBytes.load()) / bytesPerSecond - spot));
        }
    }
    s.show->RunTimerT.OnTimer = runTick;
    const Stats t = Summary(spread);
    const double period = PeriodMs();
    Print("timeline-trigger-spread", t, "device period + 1 ms", period + 1);
    Print("timeline-trigger-spread-worst", {t.max, t.max}, "device period + 1 ms", period + 1);
    // A tick that happens to come between the mix passing the point and the sync's delivery fires
    // the cue just as early; a late one would show in the spread.
    std::printf("timeline-triggers-fired-by-the-run-timer: %d of %zu | expected: 0 or a few\n", firedByTick,
                spread.size());
    if (unmatched > 0)
        std::fprintf(stderr, "time line: %d first sounds not matched to a period of the source (measured at its end)\n",
                     unmatched);
}

// A stereo 44.1 kHz sine of `seconds` into `dir`/`name`, encoded by its extension.
bool MakeTone(const QString& dir, const QString& name, int seconds) {
    const QString command =
        QStringLiteral(
            "ffmpeg -nostdin -v error -y -f lavfi -i "
            "'sine=frequency=440:sample_rate=%1:duration=%2' -ac 2 -ar %1 %3 '%4/%5'")
            .arg(kRate)
            .arg(seconds)
            .arg(name.endsWith(QStringLiteral(".mp3")) ? QStringLiteral("-b:a 192k") : QString())
            .arg(dir, name);
    return std::system(command.toLocal8Bit().constData()) == 0;
}

bool MakeTones(const QString& dir) {
    return MakeTone(dir, QStringLiteral("tone.mp3"), kToneSeconds) &&
           MakeTone(dir, QStringLiteral("tone.flac"), kToneSeconds) &&
           MakeTone(dir, QStringLiteral("long.mp3"), kLongToneSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nv::bench::BenchGuard guard("show", std::chrono::minutes(15));
    QTemporaryDir dir;
    if (!dir.isValid()) {
        nv::bench::CannotRun("show", "temporary folder: not available");
    }
    // The show writes its log into the current folder.
    QDir::setCurrent(dir.path());
    if (!MakeTones(dir.path())) {
        nv::bench::CannotRun("show", "ffmpeg program: not installed or failed");
    }
    Selection(dir.path());
    GoLatency(dir.path());
    TicksUnderLoad(dir.path());
    TimelineSpread(dir.path());
    return 0;
}
