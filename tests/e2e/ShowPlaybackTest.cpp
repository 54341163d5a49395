// The real program, started headless on a show that runs by itself, plays into a PulseAudio null
// sink of the test's own; the sink's monitor is recorded and each cue's tone is followed in the
// recording. Every cue plays its own frequency, so the recording tells which cue sounded when.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CueBytes.h"
#include "EnvRestore.h"
#include "PulseDevice.h"
#include "PulseServer.h"
#include "SinkRecorder.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "ToneLevels.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueRecord.h"
#include "support/IniFile.h"

namespace nv::test {
namespace {

constexpr int kRate = SinkRecorder::kRate;
// 50 ms windows: every tone below is a whole number of cycles in one.
constexpr int kWindow = kRate / 20;
constexpr double kWindowSeconds = 0.05;

struct Tone {
    const char* file;
    double hz;
    double seconds;
};
constexpr Tone kA{"a.wav", 440, 1.5};
constexpr Tone kB{"b.wav", 660, 3.5};
constexpr Tone kC{"c.wav", 880, 4.0};
constexpr Tone kD{"d.wav", 1100, 1.0};

void WriteSine(const QString& path, const Tone& tone) {
    // Quiet enough that three tones at once never clip.
    test::WriteSine(path, tone.seconds, tone.hz, 0.3);
}

CueRecord SoundCue(const char* name, const QString& file, const QString& device) {
    CueRecord r = test::SoundCue(name, file);
    r.autoPlay = QStringLiteral("1");
    r.device = device;
    return r;
}

CueRecord ControlCue(const char* name, int target, int action, int mixTenths, const QString& device) {
    CueRecord r = SoundCue(name, QString::number(target), device);
    r.action = QString::number(action);
    r.mixTime = mixTenths;
    return r;
}

bool OnPath(const char* program) {
    return !QStandardPaths::findExecutable(QLatin1String(program)).isEmpty();
}

// A tone's level at a time of the recording, from its window levels.
double LevelAt(const std::vector<double>& levels, double seconds) {
    const auto i = static_cast<std::size_t>(std::max(0.0, seconds / kWindowSeconds));
    return i < levels.size() ? levels[i] : 0;
}

// The program and what it leaves behind, for the failure messages.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(missing)");
}

TEST(ShowPlayback, CuesFollowEachOtherOverlapAndFadeInTheRecording) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";

    TempDir dir;
    QDir root(dir.path());
    for (const char* sub : {"program", "run", "home", "config", "show", "pulse"})
        root.mkpath(QLatin1String(sub));
    // A runtime folder must be private, or Qt warns about it.
    QFile::setPermissions(dir.file("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    PulseServer server(dir.file("pulse"));
    ASSERT_TRUE(server.Running()) << "pulseaudio did not start:\n" << server.Output().toStdString();

    EnvRestore restore({"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PULSE_SERVER", "PULSE_RUNTIME_PATH"});
    setenv("HOME", qPrintable(dir.file("home")), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(dir.file("config")), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(dir.file("run")), 1);
    setenv("PULSE_SERVER", qPrintable(server.Address()), 1);
    unsetenv("PULSE_RUNTIME_PATH");

    const auto [device, deviceName] = PulseDevice();
    ASSERT_GT(device, 0) << "the engine lists no device that reaches PulseAudio";
    // A cue names its device with one character.
    if (device > 9)
        GTEST_SKIP() << "the PulseAudio device is number " << device << ", beyond what a cue can name";
    const QString deviceCell = QString::number(device);

    // The program with its settings beside it, playing on that device and logging what it does.
    const QString program = dir.file("program/norvane");
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVANE_BINARY), program));
    QFile::setPermissions(program, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    {
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "Device", device);
        ini.WriteString("Settings", "DeviceName", deviceName);
        ini.WriteInteger("Settings", "Logging", 2);
        ASSERT_TRUE(ini.UpdateFile());
    }

    // A plays alone and moves on at its end; B moves on at its start to a 1 s delay, after which C
    // starts over B; C moves on at its start to another 1 s delay, after which C fades out over 1 s;
    // the fade cue moves on when the fade is over and D plays.
    for (const Tone& t : {kA, kB, kC, kD})
        WriteSine(dir.file(QStringLiteral("show/") + QLatin1String(t.file)), t);
    CueRecord a = SoundCue("1-Tone A", QString::fromLatin1(kA.file), deviceCell);
    a.autoAdvance = QStringLiteral("1");
    CueRecord b = SoundCue("2-Tone B", QString::fromLatin1(kB.file), deviceCell);
    b.autoAdvance = QStringLiteral("2");
    CueRecord wait1 = ControlCue("3-Wait", 0, 0, 10, deviceCell);
    CueRecord c = SoundCue("4-Tone C", QString::fromLatin1(kC.file), deviceCell);
    c.autoAdvance = QStringLiteral("2");
    CueRecord wait2 = ControlCue("5-Wait", 0, 0, 10, deviceCell);
    CueRecord fade = ControlCue("6-Fade C", 4, 3, 10, deviceCell);
    fade.autoAdvance = QStringLiteral("1");
    CueRecord d = SoundCue("7-Tone D", QString::fromLatin1(kD.file), deviceCell);
    const QString show = dir.write("show/show.cue", CueFileBytes({a, b, wait1, c, wait2, fade, d}));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");

    SinkRecorder recorder(env, QStringLiteral("%1.monitor").arg(PulseServer::kSink),
                          dir.file("recording.raw"));
    ASSERT_TRUE(recorder.Started()) << "parec did not start";
    QThread::msleep(300);

    QProcess norvane;
    norvane.setProcessEnvironment(env);
    norvane.start(program, {"--headless", show});
    ASSERT_TRUE(norvane.waitForStarted(10000));
    const auto pid = static_cast<pid_t>(norvane.processId());
    QByteArray err;
    // What the program said and logged, shown once when the test fails.
    struct Diagnostics {
        const QByteArray& err;
        QString logFile;
        ~Diagnostics() {
            if (::testing::Test::HasFailure())
                std::cout << "program output:\n"
                          << err.toStdString() << "LogFile.txt:\n"
                          << ReadText(logFile).toStdString();
        }
    } diagnostics{err, dir.file("show/LogFile.txt")};

    // Polls the program and the recording until `done` holds, the program ends or `ms` pass.
    auto waitFor = [&](int ms, const std::function<bool(const std::vector<float>&)>& done) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && norvane.state() == QProcess::Running) {
            norvane.waitForReadyRead(250);
            err += norvane.readAllStandardError();
            if (done(recorder.Samples())) return true;
        }
        return false;
    };
    auto firstHeard = [](const std::vector<float>& sofar) {
        return FindSpan(ToneLevels(sofar, kRate, kA.hz, kWindow), kWindowSeconds, 0.5, 0.01);
    };
    const bool running =
        waitFor(20000, [&](const std::vector<float>&) { return err.contains("running without a window"); });
    // The show starts by itself on loading: its first cue plays when it is selected.
    const bool started =
        running && waitFor(8000, [&](const std::vector<float>& sofar) { return firstHeard(sofar).found; });
    // Then until D has sounded and gone quiet again; the show lasts about 6 s.
    const bool showOver = started && waitFor(20000, [&](const std::vector<float>& sofar) {
                              const auto d = ToneLevels(sofar, kRate, kD.hz, kWindow);
                              const ToneSpan last =
                                  FindSpan(d, kWindowSeconds, 0.5, 0.3 * firstHeard(sofar).peak);
                              return last.found && d.size() * kWindowSeconds > last.end + 0.6;
                          });
    const bool exitedEarly = norvane.state() != QProcess::Running;
    int exitCode = -1;
    if (!exitedEarly) {
        ::kill(pid, SIGTERM);
        if (norvane.waitForFinished(20000) && norvane.exitStatus() == QProcess::NormalExit)
            exitCode = norvane.exitCode();
    }
    err += norvane.readAllStandardError();
    recorder.Stop();

    // The timeline, measured from A's onset.
    const std::vector<float> samples = recorder.Samples();
    std::vector<std::vector<double>> levels;
    std::vector<ToneSpan> spans;
    double loudest = 0;
    for (const Tone& t : {kA, kB, kC, kD}) {
        levels.push_back(ToneLevels(samples, kRate, t.hz, kWindow));
        for (double l : levels.back())
            loudest = std::max(loudest, l);
    }
    // Every tone plays at the same level; what stays far below the loudest is another tone's edge
    // leaking in, not a cue.
    for (const auto& l : levels)
        spans.push_back(FindSpan(l, kWindowSeconds, 0.5, std::max(0.01, 0.3 * loudest)));
    const ToneSpan &sa = spans[0], &sb = spans[1], &sc = spans[2], &sd = spans[3];
    const double t0 = sa.found ? sa.onset : 0;
    // C's fade: from where it first drops below 90 % of its level to where it is below 10 %.
    const double fadeStart =
        sc.found ? FirstBelow(levels[2], kWindowSeconds, sc.onset + 0.1, sc.peak, 0.9) : -1;
    const double fadeEnd =
        fadeStart >= 0 ? FirstBelow(levels[2], kWindowSeconds, fadeStart, sc.peak, 0.1) : -1;

    std::ostringstream report;
    report.setf(std::ios::fixed);
    report.precision(2);
    report << "recording: " << samples.size() / double(kRate) << " s; times from A's onset\n";
    const char* names[] = {"A", "B", "C", "D"};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        report << "  " << names[i] << ": ";
        if (spans[i].found)
            report << spans[i].onset - t0 << " .. " << spans[i].end - t0 << " s, peak " << spans[i].peak
                   << "\n";
        else
            report << "not heard (peak " << spans[i].peak << ")\n";
    }
    if (fadeStart >= 0 && fadeEnd >= 0) {
        report << "  C fade: below 90 % at " << fadeStart - t0 << " s, below 10 % at " << fadeEnd - t0
               << " s; C's level (% of its peak) every 100 ms around it:";
        for (double t = fadeStart - 0.2; t <= fadeEnd + 0.2; t += 0.1)
            report << " " << std::lround(100 * LevelAt(levels[2], t) / sc.peak);
        report << "\n";
    } else {
        report << "  C fade: not found\n";
    }
    std::cout << report.str();
    const std::string why = report.str();

    EXPECT_FALSE(exitedEarly) << "the program ended by itself";
    EXPECT_EQ(exitCode, 0) << "SIGTERM closes the program in order";
    ASSERT_TRUE(running) << "the program never said it runs";
    ASSERT_TRUE(started) << "the first cue did not play by itself when the show was loaded\n" << why;
    EXPECT_TRUE(showOver) << "D never played to its end\n" << why;
    // What the output really does (its queue, how late a Go is heard) is told in the status row, which
    // is standard error without a window.
    EXPECT_TRUE(err.contains("[output]") && err.contains("queued on the server") && err.contains("heard about"))
        << "the output's queue and Go latency were not shown";
    ASSERT_TRUE(sa.found && sb.found && sc.found && sd.found) << why;

    // Order and the hand-overs; margins of several hundred ms leave room for a loaded machine.
    EXPECT_LT(sa.onset, sb.onset) << why;
    EXPECT_LT(sb.onset, sc.onset) << why;
    EXPECT_LT(sc.onset, sd.onset) << why;
    EXPECT_NEAR(sa.end - sa.onset, kA.seconds, 0.35) << "A plays its whole file\n" << why;
    EXPECT_LT(sb.onset - sa.end, 0.6) << "B starts when A ends\n" << why;
    EXPECT_GT(sb.onset - sa.end, -0.15) << "B waits for A's end\n" << why;
    EXPECT_NEAR(sc.onset - sb.onset, 1.0, 0.6) << "C follows B after the 1 s delay\n" << why;
    EXPECT_GT(sb.end - sc.onset, 1.0) << "C plays over B\n" << why;

    // C fades out gradually over about a second, one delay after it started, well before its file ends.
    ASSERT_GE(fadeStart, 0) << why;
    ASSERT_GE(fadeEnd, 0) << "C never fell silent\n" << why;
    EXPECT_NEAR(fadeStart - sc.onset, 1.0, 0.6) << "the fade starts after the second delay\n" << why;
    EXPECT_GT(fadeEnd - fadeStart, 0.4) << "a fade, not a cut\n" << why;
    EXPECT_LT(fadeEnd - fadeStart, 1.6) << why;
    const double mid = (fadeStart + fadeEnd) / 2;
    EXPECT_GT(LevelAt(levels[2], mid), 0.15 * sc.peak) << why;
    EXPECT_LT(LevelAt(levels[2], mid), 0.85 * sc.peak) << why;
    EXPECT_LT(fadeEnd - sc.onset, kC.seconds - 0.8) << "the fade ends C before its file does\n" << why;
    double after = 0;
    for (double t = fadeEnd + 0.15; t < sc.onset + kC.seconds + 0.5; t += kWindowSeconds)
        after = std::max(after, LevelAt(levels[2], t));
    EXPECT_LT(after, 0.1 * sc.peak) << "C stays silent after its fade\n" << why;
    // The fade touches C only.
    EXPECT_GT(LevelAt(levels[1], mid), 0.8 * sb.peak) << "B plays on through C's fade\n" << why;

    // The fade cue moves on when the fade is over, and D plays its file.
    EXPECT_GT(sd.onset - fadeEnd, -0.2) << why;
    EXPECT_LT(sd.onset - fadeEnd, 0.7) << "D starts when C's fade ends\n" << why;
    EXPECT_NEAR(sd.end - sd.onset, kD.seconds, 0.35) << why;
}

}  // namespace
}  // namespace nv::test
