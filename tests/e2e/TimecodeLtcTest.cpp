// Linear time code out and in with the real program and a PulseAudio server of the test's own: an
// LTC cue located at 01:00:10:00 plays into the null sink, parec records it and libltc decodes the
// recording, which must start at the located frame and count on frame by frame. The program reads
// the same code back from the sink's monitor as its time code source, and a cue whose trigger is
// 01:00:11:00 fires by it.
#include <gtest/gtest.h>
#include <ltc.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cmath>
#include <string>
#include <iostream>
#include <vector>

#include "CueBytes.h"
#include "EnvRestore.h"
#include "PulseDevice.h"
#include "PulseServer.h"
#include "SinkRecorder.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "support/IniFile.h"
#include "timecode/Timecode.h"

namespace nv::test {
namespace {

struct Decoded {
    Timecode tc;
    long long startSample;
};

// Every forward frame libltc finds in the recording.
std::vector<Decoded> DecodeLtc(std::vector<float> samples, int rate) {
    LTCDecoder* d = ltc_decoder_create(rate / 25, 64);
    std::vector<Decoded> out;
    for (std::size_t at = 0; at < samples.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, samples.size() - at);
        ltc_decoder_write_float(d, samples.data() + at, n, static_cast<ltc_off_t>(at));
        LTCFrameExt f;
        while (ltc_decoder_read(d, &f)) {
            if (f.reverse) continue;
            SMPTETimecode t;
            ltc_frame_to_time(&t, &f.ltc, 0);
            out.push_back({{t.hours, t.mins, t.secs, t.frame}, f.off_start});
        }
    }
    ltc_decoder_free(d);
    return out;
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(missing)");
}

TEST(LinearTimecode, OurLtcIsRecordedFrameExactAndFollowedBackIn) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is not installed";

    TempDir dir;
    QDir root(dir.path());
    for (const char* sub : {"program", "run", "home", "config", "show", "pulse"})
        root.mkpath(QLatin1String(sub));
    QFile::setPermissions(dir.file("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    if (device > 9) GTEST_SKIP() << "the PulseAudio device is number " << device << ", beyond what a cue can name";

    const QString program = dir.file("program/norvane");
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVANE_BINARY), program));
    QFile::setPermissions(program, QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    {
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "Device", device);
        ini.WriteString("Settings", "DeviceName", deviceName);
        ini.WriteInteger("Settings", "Logging", 2);
        ini.WriteString("Timecode", "Source", "LTC");
        ini.WriteString("Timecode", "Fps", "25");
        ini.WriteString("Timecode", "LtcInput", QStringLiteral("pulse:%1.monitor").arg(PulseServer::kSink));
        ASSERT_TRUE(ini.UpdateFile());
    }

    // The LTC cue plays when the show is loaded, from 10 s into its code: 01:00:10:00, for 3 s.
    CueRecord ltc = SoundCue("1-Code out", "LTC 01:00:00:00 25");
    ltc.device = QString::number(device);
    ltc.autoPlay = QStringLiteral("1");
    ltc.startTime = 10.0;
    ltc.stopTime = 13.0;
    // A DMX cue that only shows the wall clock (channel 0): it needs no DMX output.
    CueRecord follow = SoundCue("2-Follow [TC 01:00:11:00]", "0@0");
    follow.kind = QStringLiteral("3");
    const QString show = dir.write("show/show.cue", CueFileBytes({ltc, follow}));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    SinkRecorder recorder(env, QStringLiteral("%1.monitor").arg(PulseServer::kSink), dir.file("recording.raw"));
    ASSERT_TRUE(recorder.Started()) << "parec did not start";
    QThread::msleep(300);

    QProcess norvane;
    norvane.setProcessEnvironment(env);
    norvane.start(program, {"--headless", show});
    ASSERT_TRUE(norvane.waitForStarted(10000));
    QByteArray err;
    const QString logFile = dir.file("show/LogFile.txt");
    auto waitForLog = [&](const QString& text, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && norvane.state() == QProcess::Running) {
            norvane.waitForReadyRead(100);
            err += norvane.readAllStandardError();
            if (ReadText(logFile).contains(text)) return true;
        }
        return ReadText(logFile).contains(text);
    };
    const bool fired = waitForLog(QStringLiteral("Time code trigger: cue 2"), 30000);
    const bool played = fired && waitForLog(QStringLiteral("Playing 2 Action"), 5000);
    // The code runs out at 01:00:13:00; the program says it lost it.
    const bool lost = played && waitForLog(QStringLiteral("Time code (LTC) lost"), 15000);
    ::kill(static_cast<pid_t>(norvane.processId()), SIGTERM);
    norvane.waitForFinished(10000);
    err += norvane.readAllStandardError();
    recorder.Stop();
    if (::testing::Test::HasFailure() || !fired || !played || !lost)
        std::cout << "program output:\n" << err.toStdString() << "LogFile.txt:\n" << ReadText(logFile).toStdString();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(played);
    EXPECT_TRUE(lost);
    EXPECT_TRUE(ReadText(logFile).contains(QStringLiteral("Time code (LTC) locked")));

    // The located frame 01:00:10:00 is where the code begins: nothing earlier is found, and the first
    // frame found is it or one of the two after it (libltc needs a frame or two to find the bit
    // rate, and may miss a frame the sound server disturbed; those only leave gaps).
    const std::vector<float> samples = recorder.Samples();
    std::size_t onset = 0;
    while (onset < samples.size() && std::abs(samples[onset]) < 0.05f)
        ++onset;
    ASSERT_LT(onset, samples.size()) << "nothing was heard";
    const std::vector<Decoded> frames = DecodeLtc(samples, SinkRecorder::kRate);
    ASSERT_GE(frames.size(), 60u) << "decoded " << frames.size() << " frames";
    const double samplesPerFrame = SinkRecorder::kRate / 25.0;
    const long long located = FrameNumber({1, 0, 10, 0}, TimecodeRate::Fps25);
    std::string listing;
    for (const Decoded& f : frames)
        listing += TimecodeText(f.tc, TimecodeRate::Fps25).toStdString() + " @" + std::to_string(f.startSample) + "\n";
    const long long first = FrameNumber(frames.front().tc, TimecodeRate::Fps25);
    EXPECT_GE(first, located) << listing;
    EXPECT_LE(first - located, 2) << listing;
    // From one frame found to the next the labels count on, and never faster than the samples do: a
    // frame skipped or played twice shows. (A sound server that falls behind under load inserts
    // silence, which only lets the samples run ahead of the labels; such gaps are counted.)
    int gaps = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double framesIn = (frames[i].startSample - static_cast<double>(frames[i - 1].startSample)) / samplesPerFrame;
        const long long labels = FrameNumber(frames[i].tc, TimecodeRate::Fps25) - FrameNumber(frames[i - 1].tc, TimecodeRate::Fps25);
        EXPECT_GE(labels, 1) << TimecodeText(frames[i].tc, TimecodeRate::Fps25).toStdString() << "\n" << listing;
        EXPECT_LE(labels, framesIn + 0.1) << TimecodeText(frames[i].tc, TimecodeRate::Fps25).toStdString() << "\n" << listing;
        if (framesIn > labels + 0.1) ++gaps;
    }
    std::cout << gaps << " gaps the sound server left in the recording\n";
    const double locatedStarts = frames.front().startSample - (first - located) * samplesPerFrame;
    const double preRollMs = (locatedStarts - static_cast<double>(onset)) * 1000.0 / SinkRecorder::kRate;
    // Printed, not checked: a sound server that falls behind as the stream starts moves it.
    std::cout << "the sound began " << preRollMs << " ms before where 01:00:10:00 lies by the frames found\n";
    // The stop time ends it at 01:00:13:00: the last frame heard is 01:00:12:24 or just before.
    EXPECT_GE(FrameNumber(frames.back().tc, TimecodeRate::Fps25), FrameNumber({1, 0, 12, 22}, TimecodeRate::Fps25));
    EXPECT_LE(FrameNumber(frames.back().tc, TimecodeRate::Fps25), FrameNumber({1, 0, 12, 24}, TimecodeRate::Fps25));
    // Gaps libltc left are few.
    EXPECT_GE(frames.size(), 70u) << listing;
}

}  // namespace
}  // namespace nv::test
