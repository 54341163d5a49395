// The real program without a window beside a JACK server of the test's own (jackd's dummy back end)
// that is killed in the middle of the show: the program neither ends nor goes silent for good, and it
// closes cleanly afterwards (it used to abort at close once the server it had found at start was gone).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <cmath>

#include "JackTestRig.h"
#include "NorvaneInstance.h"
#include "TestEventLoop.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"

namespace nv::test {
namespace {

// The number the program gives the JACK output (the same devices are found from this process).
int JackDevice() {
    audio::EngineOptions o;
    o.realDevices = true;
    audio::ResetEngine(o);
    int found = 0;
    audio::DeviceInfo info;
    for (audio::DWORD d = 1; audio::GetDeviceInfo(d, &info); ++d)
        if (found == 0 && std::string(info.driver ? info.driver : "") == "JACK") found = static_cast<int>(d);
    audio::ShutdownEngine();
    return found;
}

bool Hears(const audio::test::JackRecorder& recorder, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const auto left = recorder.Take(0);
        for (std::size_t i = left.size() > 48000 ? left.size() - 48000 : 0; i < left.size(); ++i)
            if (std::fabs(left[i]) > 0.2f) return true;
        Pump(20);
    }
    return false;
}

class JackOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!audio::test::JackDummyServer::Installed()) GTEST_SKIP() << "jackd is not installed";
        EnsureApplication();
        jack = std::make_unique<audio::test::JackDummyServer>(QDir::tempPath().toStdString());
        ASSERT_TRUE(jack->Start()) << "jackd did not start";
    }
    void TearDown() override { jack.reset(); }
    std::unique_ptr<audio::test::JackDummyServer> jack;
};

TEST_F(JackOutput, AServerKilledMidShowDoesNotEndTheProgramAtClose) {
    // No sound server reaches the program's private runtime folder: its first device, where the cue
    // plays, is the JACK output, and PortAudio lists the cards ALSA reaches beside it.
    NorvaneInstance program;
    const QString show = program.WriteShow({SoundCue(QStringLiteral("Long"), program.WriteWav("long.wav", 20))});
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    program.Command(QStringLiteral("play 1"));
    ASSERT_TRUE(program.WaitForLog(QStringLiteral("Playing"), 10000)) << program.LogText().toStdString();
    jack->Kill(SIGKILL);
    Pump(500);
    ASSERT_TRUE(program.Running()) << "the program ended when the JACK server went away";
    const int code = program.Terminate();
    const QByteArray errors = program.Errors();
    EXPECT_EQ(code, 0) << "the program did not close cleanly: " << errors.toStdString();
    EXPECT_FALSE(errors.contains("Assertion")) << errors.toStdString();
}

TEST_F(JackOutput, TheShowOnTheJackOutputGoesOnThroughAServerRestart) {
    const int device = JackDevice();
    ASSERT_GT(device, 0) << "no JACK output listed although a server runs";
    NorvaneInstance program;
    program.Set("Device", device);
    WriteSine(QDir(program.ProgramFolder()).filePath(QStringLiteral("../show/tone.wav")), 30, 440, 0.3);
    CueRecord cue = SoundCue(QStringLiteral("Tone"), QStringLiteral("tone.wav"));
    cue.device = QString::number(device);
    const QString show = program.WriteShow({cue});
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    {
        audio::test::JackRecorder recorder;
        ASSERT_TRUE(recorder.Open("nvlisten"));
        ASSERT_TRUE(recorder.Connect("norvane:out_1", 0));
        program.Command(QStringLiteral("play 1"));
        ASSERT_TRUE(Hears(recorder, 5000)) << "the cue is not heard on the JACK output\n"
                                           << program.LogText().toStdString();
        jack->Kill(SIGKILL);
    }
    EXPECT_TRUE(program.WaitForLog(QStringLiteral("output lost"), 5000)) << program.LogText().toStdString();
    ASSERT_TRUE(jack->Start()) << "jackd did not start again";
    EXPECT_TRUE(program.WaitForLog(QStringLiteral("output back"), 5000)) << program.LogText().toStdString();
    {
        audio::test::JackRecorder recorder;
        ASSERT_TRUE(recorder.Open("nvlisten"));
        ASSERT_TRUE(recorder.Connect("norvane:out_1", 0));
        EXPECT_TRUE(Hears(recorder, 5000)) << "the cue is not heard again after the server came back";
    }
    const int code = program.StopAllAndTerminate();
    EXPECT_EQ(code, 0) << program.Errors().toStdString();
}

}  // namespace
}  // namespace nv::test
