// The real program without a window, playing into a PulseAudio null sink of the test's own, driven
// by random OSC commands at 20 a second for a bounded time: NV_E2E_SOAK_SECONDS (60 s without it;
// CTest gives 30), NV_E2E_SOAK_SEED to replay a run's commands, NV_E2E_SOAK_LOG to keep the
// program's log. Afterwards the program must still run, work through the commands still queued,
// fall silent on Stop All, answer ping and play a last cue that is heard in the recording. The
// second case stops the PulseAudio server in the middle of the run (by its pid) and starts it
// again; the program must come through that as well. The third plays random MIDI into the program
// besides (notes, program changes, note offs, All Notes Off, running status, SysEx, clock bytes)
// from a port of a JACK server of the test's own, which goes away and comes back in the middle,
// and fires MIDI output and mixer cues.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <random>

#include "EnvRestore.h"
#include "FreePort.h"
#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "NorvaneInstance.h"
#include "OscCommander.h"
#include "PulseDevice.h"
#include "PulseServer.h"
#include "SinkRecorder.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "ToneLevels.h"

namespace nv::test {
namespace {

constexpr int kRate = SinkRecorder::kRate;
constexpr int kWindow = kRate / 20;  // 50 ms: every tone here is a whole number of cycles in one
constexpr double kWindowSeconds = 0.05;
constexpr double kFinalHz = 1000;
constexpr int kFinalLine = 14;
constexpr int kCommandsPerSecond = 20;
// How long the program may take to work through the commands still queued after the soak.
constexpr int kDrainMs = 60000;

double EnvNumber(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

bool OnPath(const char* program) {
    return !QStandardPaths::findExecutable(QLatin1String(program)).isEmpty();
}

// Short and long cues, a loop, a vamp, control cues on them, a delay, a fade-in; the last line
// plays a tone no other cue plays, so the final check hears that cue alone.
std::vector<CueRecord> SoakShow(const QString& folder, const QString& device) {
    auto sine = [&](const char* file, double seconds, double hz) {
        WriteSine(QDir(folder).filePath(QLatin1String(file)), seconds, hz, 0.2);
        return QString::fromLatin1(file);
    };
    auto sound = [&](const char* name, const QString& file) {
        CueRecord r = SoundCue(QString::fromLatin1(name), file);
        r.device = device;
        r.hotKey = -1;
        return r;
    };
    auto control = [&](const char* name, int target, int action, int tenths) {
        CueRecord r = ControlCue(QString::fromLatin1(name), target, action, tenths);
        r.device = device;
        r.outTime = tenths;
        r.hotKey = -1;
        return r;
    };
    const QString a = sine("a.wav", 3.0, 440), shortTone = sine("short.wav", 0.2, 660),
                  blip = sine("blip.wav", 0.02, 880), longTone = sine("long.wav", 8.0, 550),
                  last = sine("final.wav", 4.0, kFinalHz);
    std::vector<CueRecord> show;
    show.push_back(sound("A", a));            // 1
    CueRecord s = sound("short", shortTone);  // 2: advances at its end
    s.autoAdvance = QStringLiteral("1");
    show.push_back(s);
    show.push_back(sound("blip", blip));       // 3
    CueRecord loop = sound("loop", longTone);  // 4
    loop.loopMode = QStringLiteral("1");
    loop.startTime = 0.2;
    loop.stopTime = 1.0;
    show.push_back(loop);
    CueRecord vamp = sound("vamp", longTone);  // 5
    vamp.loopMode = QStringLiteral("2");
    vamp.startTime = 0.5;
    vamp.stopTime = 0.8;
    show.push_back(vamp);
    show.push_back(control("fade A", 1, 3, 5));       // 6
    show.push_back(control("stop loop", 4, 4, 0));    // 7
    show.push_back(control("pause loop", 4, 1, 0));   // 8
    show.push_back(control("resume loop", 4, 2, 0));  // 9
    CueRecord wait = control("wait", 0, 0, 5);        // 10: a delay that advances
    wait.autoAdvance = QStringLiteral("1");
    show.push_back(wait);
    show.push_back(control("fade vamp to pause", 5, 7, 3));  // 11
    show.push_back(control("end vamp", 5, 6, 0));            // 12
    CueRecord fadeIn = sound("fade in", longTone);           // 13
    fadeIn.mixTime = 5;
    fadeIn.hotKey = 1;
    show.push_back(fadeIn);
    show.push_back(sound("final", last));                            // 14
    CueRecord midi = sound("midi out", QStringLiteral("91.3C.40"));  // 15
    midi.kind = QStringLiteral("6");
    show.push_back(midi);
    CueRecord mutes = sound("mutes", QStringLiteral("1-4,7"));  // 16
    mutes.kind = QStringLiteral("10");
    mutes.autoAdvance = QStringLiteral("1");
    show.push_back(mutes);
    return show;
}

// Every thread's stack of a running process, when gdb is at hand (for a program that stopped
// answering).
std::string Stacks(qint64 pid) {
    if (pid <= 0 || !OnPath("gdb")) return "(no stacks: gdb is not installed)";
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::MergedChannels);
    gdb.start(QStringLiteral("gdb"), {"-batch", "-p", QString::number(pid), "-ex", "thread apply all bt 30"});
    if (!gdb.waitForFinished(90000)) gdb.kill();
    QString out;
    for (const QString& line : QString::fromLocal8Bit(gdb.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("Thread ")))
            out += line + '\n';
    return out.toStdString();
}

// A random command of the remote text language; lines 1..13 (the final cue is kept for the end).
QString RandomCommand(std::mt19937_64& rng) {
    auto line = [&] { return QString::number(std::uniform_int_distribution<int>(1, kFinalLine - 1)(rng)); };
    static const std::discrete_distribution<int> pick({12, 4, 3, 4, 4, 3, 1, 5, 4, 3, 2, 2, 2, 2, 2});
    auto draw = pick;
    switch (draw(rng)) {
        case 0:
            return QStringLiteral("play ") + line();
        case 1:
            return QStringLiteral("play");
        case 2:
            return QStringLiteral("stop");
        case 3:
            return QStringLiteral("stopall");
        case 4:
            return QStringLiteral("pause");
        case 5:
            return QStringLiteral("resume");
        case 6:
            return QStringLiteral("fadeall");
        case 7:
            return QStringLiteral("goto ") + line();
        case 8:
            return QStringLiteral("next");
        case 9:
            return QStringLiteral("back");
        case 10:
            return QStringLiteral("fade");
        case 11:
            return QStringLiteral("move+");
        case 12:
            return QStringLiteral("move-");
        case 13:
            return QStringLiteral("f1");
        default:
            return QStringLiteral("goto ") + line() + QChar(0x1E) + QStringLiteral("play");
    }
}

class ProgramSoak : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"pulseaudio", "parec"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        QDir root(dir.path());
        for (const char* sub : {"pulse", "home", "config"})
            root.mkpath(QLatin1String(sub));
        server = std::make_unique<PulseServer>(dir.file("pulse"));
        ASSERT_TRUE(server->Running()) << "pulseaudio did not start:\n" << server->Output().toStdString();
        setenv("HOME", qPrintable(dir.file("home")), 1);
        setenv("XDG_CONFIG_HOME", qPrintable(dir.file("config")), 1);
        setenv("PULSE_SERVER", qPrintable(server->Address()), 1);
        unsetenv("PULSE_RUNTIME_PATH");
        const auto [device, name] = PulseDevice();
        ASSERT_GT(device, 0) << "the engine lists no device that reaches PulseAudio";
        if (device > 9)
            GTEST_SKIP() << "the PulseAudio device is number " << device << ", beyond a cue's one digit";
        program = std::make_unique<NorvaneInstance>();
        program->Set("Device", device);
        program->Set("DeviceName", name);
        const QString showPath = program->WriteShow({});
        showFile = program->WriteShow(SoakShow(QFileInfo(showPath).absolutePath(), QString::number(device)));
        seed = static_cast<std::uint64_t>(EnvNumber("NV_E2E_SOAK_SEED", 0));
        if (seed == 0)
            seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count() %
                                              1000000007);
        seconds = EnvNumber("NV_E2E_SOAK_SECONDS", 60);
        std::cout << "program soak: seed " << seed << ", " << seconds
                  << " s (replay: NV_E2E_SOAK_SEED=" << seed << " NV_E2E_SOAK_SECONDS=" << seconds << ")"
                  << std::endl;
    }

    void StartRecording() {
        recorder.reset();
        recorder = std::make_unique<SinkRecorder>(QProcessEnvironment::systemEnvironment(),
                                                  QStringLiteral("%1.monitor").arg(PulseServer::kSink),
                                                  dir.file(QStringLiteral("rec%1.raw").arg(++recordings)));
    }

    // What the program said and did, and the last commands sent, for a failure message.
    std::string Diagnostics() {
        std::string out = "seed " + std::to_string(seed) + "; last commands:";
        for (const QString& c : lastCommands)
            out += " [" + QString(c).replace(QChar(0x1E), QStringLiteral("|")).toStdString() + "]";
        const QByteArray err = program->Errors();
        out += "\nprogram's standard error (end):\n" + err.right(6000).toStdString();
        out += "\nlog (end):\n" + program->LogText().right(4000).toStdString();
        return out;
    }

    // Sends random commands at 20 a second for `span` seconds; false when the program ended.
    bool Drive(double span, std::mt19937_64& rng, OscCommander& osc) {
        QElapsedTimer clock;
        clock.start();
        const qint64 end = static_cast<qint64>(span * 1000);
        for (qint64 next = 0; clock.elapsed() < end; next += 1000 / kCommandsPerSecond) {
            if (!program->Running()) return false;
            if (besides) besides(rng);
            const QString command = RandomCommand(rng);
            osc.Send(command);
            ++sent;
            lastCommands.push_back(command);
            if (lastCommands.size() > 40) lastCommands.pop_front();
            const qint64 wait = next + 1000 / kCommandsPerSecond - clock.elapsed();
            Pump(static_cast<int>(std::max<qint64>(wait, 1)));
            osc.Replies();  // the program's replies to pings and errors stay out of the socket's queue
        }
        return program->Running();
    }

    // After the run: alive, silent after Stop All, answering ping, and the last cue heard.
    void CheckStillServes(OscCommander& osc) {
        ASSERT_TRUE(program->Running()) << "the program ended during the soak\n" << Diagnostics();
        osc.Send(QStringLiteral("stopall"));
        Pump(2000);
        // The program takes the queued commands in turn, so the answer waits behind the backlog.
        QElapsedTimer drain;
        drain.start();
        const bool answered = osc.Ping(kDrainMs);
        std::cout << "program soak: ping answered after " << drain.elapsed() << " ms, "
                  << program->LogCount(QStringLiteral("Process: ")) << " commands processed of " << sent
                  << " sent" << std::endl;
        if (!answered) {
            ADD_FAILURE() << "no answer to ping after the soak\n" << Diagnostics();
            // Twice, a few seconds apart: a thread stuck in one place shows the same stack both times.
            std::cout << "the program's threads:\n" << Stacks(program->Pid()) << std::endl;
            Pump(3000);
            std::cout << "the program's threads 3 s later:\n" << Stacks(program->Pid()) << std::endl;
            return;
        }
        StartRecording();
        ASSERT_TRUE(recorder->Started()) << "parec did not start";
        Pump(1500);
        const std::size_t quietEnd = recorder->Samples().size();
        osc.Send(QStringLiteral("play ") + QString::number(kFinalLine));
        QElapsedTimer t;
        t.start();
        ToneSpan heard;
        while (t.elapsed() < 10000 && !heard.found) {
            Pump(200);
            std::vector<float> after = recorder->Samples();
            if (after.size() <= quietEnd) continue;
            after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(quietEnd));
            heard = FindSpan(ToneLevels(after, kRate, kFinalHz, kWindow), kWindowSeconds, 0.5, 0.05);
        }
        const std::vector<float> all = recorder->Samples();
        double quiet = 0;
        for (std::size_t i = quietEnd > kRate / 2 ? quietEnd - kRate / 2 : 0; i < quietEnd && i < all.size();
             ++i)
            quiet = std::max(quiet, static_cast<double>(std::fabs(all[i])));
        EXPECT_LT(quiet, 0.01) << "something still sounds after Stop All\n" << Diagnostics();
        EXPECT_TRUE(heard.found) << "the last play was not heard (" << all.size() << " samples recorded)\n"
                                 << Diagnostics();
        std::cout << "program soak: " << sent << " commands sent, last cue peak " << heard.peak << std::endl;
        EXPECT_EQ(program->StopAllAndTerminate(), 0) << "the program did not end cleanly\n" << Diagnostics();
        // NV_E2E_SOAK_LOG keeps the program's log of the run for a look afterwards.
        if (const char* keep = std::getenv("NV_E2E_SOAK_LOG")) {
            QFile out(QString::fromLocal8Bit(keep));
            if (out.open(QIODevice::WriteOnly)) out.write(program->LogText().toUtf8());
        }
    }

    TempDir dir;
    EnvRestore restore{"HOME", "XDG_CONFIG_HOME", "PULSE_SERVER", "PULSE_RUNTIME_PATH"};
    std::unique_ptr<PulseServer> server;
    std::unique_ptr<NorvaneInstance> program;
    std::unique_ptr<SinkRecorder> recorder;
    QString showFile;
    std::uint64_t seed = 0;
    double seconds = 60;
    std::uint64_t sent = 0;
    int recordings = 0;
    std::deque<QString> lastCommands;
    // Runs at every command of the drive (another input playing at the same time).
    std::function<void(std::mt19937_64&)> besides;
};

// A random MIDI message on channel 1 (the program's default), or bytes a port may deliver besides.
MidiBytes RandomMidi(std::mt19937_64& rng) {
    auto n = [&](int lo, int hi) {
        return static_cast<unsigned char>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    // Lines 1..13, 15 and 16: the final line is kept for the end.
    auto line = [&] {
        const unsigned char l = n(1, 15);
        return static_cast<unsigned char>(l >= kFinalLine ? l + 1 : l);
    };
    switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
        case 0:
        case 1:
        case 2:
            return {0x90, line(), n(1, 127)};
        case 3:
            return {0xC0, line()};
        case 4:
            return {0x80, line(), static_cast<unsigned char>(n(0, 1) ? 64 : 0)};
        case 5:
            return {0xB0, 123, 0};
        case 6:
            return {line(), 0};  // running status after whatever went before
        case 7:
            return {0xF0, 0x7E, n(0, 127), 0x06, 0x01, 0xF7};
        case 8:
            return {0x91, line(), 100};  // another channel: not heard
        default:
            return {0xF8};
    }
}

TEST_F(ProgramSoak, RandomOscCommandsLeaveTheProgramAliveAnsweringAndPlaying) {
    QString why;
    ASSERT_TRUE(program->Start(showFile, &why)) << why.toStdString();
    OscCommander osc(program->OscPort());
    std::mt19937_64 rng(seed);
    EXPECT_TRUE(Drive(seconds, rng, osc)) << "the program ended during the soak\n" << Diagnostics();
    CheckStillServes(osc);
}

TEST_F(ProgramSoak, ThePulseAudioServerGoesAwayAndComesBackInTheMiddle) {
    QString why;
    ASSERT_TRUE(program->Start(showFile, &why)) << why.toStdString();
    OscCommander osc(program->OscPort());
    std::mt19937_64 rng(seed);
    ASSERT_TRUE(Drive(seconds * 0.4, rng, osc)) << "the program ended before the server went away\n"
                                                << Diagnostics();
    const pid_t pid = static_cast<pid_t>(server->Pid());
    std::cout << "program soak: killing the PulseAudio server (pid " << pid << ")" << std::endl;
    ::kill(pid, SIGKILL);
    server.reset();
    QFile::remove(dir.file("pulse/native"));
    ASSERT_TRUE(Drive(3, rng, osc)) << "the program ended while the server was away\n" << Diagnostics();
    server = std::make_unique<PulseServer>(dir.file("pulse"));
    ASSERT_TRUE(server->Running()) << "pulseaudio did not start again:\n" << server->Output().toStdString();
    std::cout << "program soak: PulseAudio server started again" << std::endl;
    EXPECT_TRUE(Drive(seconds * 0.6, rng, osc)) << "the program ended after the server came back\n"
                                                << Diagnostics();
    CheckStillServes(osc);
}

TEST_F(ProgramSoak, RandomMidiBesidesTheOscWithThePortGoingAwayInTheMiddle) {
    if (!JackTestServer::Installed()) GTEST_SKIP() << "jackd is not installed";
    JackTestServer jack;
    QString why;
    ASSERT_TRUE(jack.Start(&why)) << why.toStdString();
    MidiTestClient client(RtMidi::UNIX_JACK, "nvsoak");
    client.OpenNotes();
    client.OpenRecorder();
    program->Set("MidiInPort", client.NotesPort());
    program->Set("MidiOutPort", client.RecorderPort());
    program->Set("Mixer Port", FreeUdpPort());
    program->Set("Mixer Start", 1);
    program->Set("Mixer End", 8);
    ASSERT_TRUE(program->Start(showFile, &why)) << why.toStdString();
    ASSERT_TRUE(program->WaitForLog(QStringLiteral("Midi input nvsoak:notes open"), 10000)) << Diagnostics();
    OscCommander osc(program->OscPort());
    std::mt19937_64 rng(seed);
    std::uint64_t midiSent = 0;
    besides = [&](std::mt19937_64& r) {
        if (!client.NotesOpen()) return;
        client.Send(RandomMidi(r));
        ++midiSent;
    };
    ASSERT_TRUE(Drive(seconds * 0.4, rng, osc)) << Diagnostics();
    client.CloseNotes();
    ASSERT_TRUE(Drive(5, rng, osc)) << "the program ended while its MIDI port was away\n" << Diagnostics();
    client.OpenNotes();
    EXPECT_TRUE(Drive(seconds * 0.6, rng, osc)) << Diagnostics();
    std::cout << "program soak: " << midiSent << " MIDI messages sent, " << client.Received().size()
              << " received from MIDI cues" << std::endl;
    const QString log = program->LogText();
    EXPECT_EQ(log.count(QStringLiteral("Midi input nvsoak:notes went away")), 1) << Diagnostics();
    EXPECT_EQ(log.count(QStringLiteral("Midi input nvsoak:notes is back")), 1) << Diagnostics();
    EXPECT_GT(log.count(QStringLiteral("Trigger midi")), 0) << Diagnostics();
    besides = nullptr;
    CheckStillServes(osc);
}

}  // namespace
}  // namespace nv::test
