// The real program with a lighting program on its TCP port: lighting cues go out unchanged, a cue
// waiting for "done" lets the show run on (a second Go sends nothing, Stop All ends the wait),
// "done" moves the selection on, and the lighting program's "play" and "error" reach the show.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "NorvaneInstance.h"
#include "TestEventLoop.h"
#include "TestShowFiles.h"

namespace nv::test {
namespace {

CueRecord LightingCue(const QString& name, const QString& text, int advance) {
    CueRecord r = SoundCue(name, text);
    r.kind = QStringLiteral("7");
    r.autoAdvance = QString::number(advance);
    return r;
}

TEST(LightingProgram, CuesTheWaitForDoneAndMessagesBack) {
    EnsureApplication();
    NorvaneInstance program;
    program.Set("LightPort", 5085);
    const QString wav = program.WriteWav("a.wav", 30);
    const QString show = program.WriteShow(
        {LightingCue("Lights", "play 3", 1), SoundCue("Next", wav), SoundCue("Third", wav)});
    QString why;
    ASSERT_TRUE(program.Start(show, &why)) << why.toStdString();
    ASSERT_TRUE(program.WaitForLog("Waiting for NV Lighting...", 10000)) << program.LogText().toStdString();

    QTcpSocket lighting;
    lighting.connectToHost(QHostAddress::LocalHost, 5085);
    ASSERT_TRUE(program.WaitForLog("NV Lighting is Connected.", 10000)) << program.LogText().toStdString();
    const auto heard = [&] {
        Pump(200);
        return lighting.readAll();
    };

    program.Command("play 1");
    EXPECT_EQ(heard(), QByteArray("play 3"));
    ASSERT_TRUE(program.WaitForLog("Lighting cue 1 waits for \"done\"", 5000))
        << program.LogText().toStdString();
    program.Command("play");  // Go again on the cue that waits
    ASSERT_TRUE(program.WaitForLog("is still waiting for \"done\"", 5000)) << program.LogText().toStdString();
    EXPECT_EQ(heard(), QByteArray());
    program.Command("stopall");
    ASSERT_TRUE(program.WaitForLog("Lighting cue 1 stops waiting: Stop All", 5000))
        << program.LogText().toStdString();

    program.Command("play 1");
    EXPECT_EQ(heard(), QByteArray("play 3"));
    lighting.write("DONE");
    ASSERT_TRUE(program.WaitForLog("stops waiting: \"done\" from NV Lighting", 5000))
        << program.LogText().toStdString();
    ASSERT_TRUE(program.WaitForLog("Parsing Cue 2", 5000)) << program.LogText().toStdString();

    // The lighting program fires a cue here, then reports an error.
    lighting.write("play 3\n");
    ASSERT_TRUE(program.WaitForLog("Playing 3 Action", 5000)) << program.LogText().toStdString();
    lighting.write("Error cue 5 missing\n");
    ASSERT_TRUE(program.WaitForLog("NV Lighting reports:  cue 5 missing", 5000))
        << program.LogText().toStdString();
    EXPECT_EQ(program.LogCount("From NV Lighting: "), 3);

    lighting.abort();
    ASSERT_TRUE(program.WaitForLog("NV Lighting is Disconnected!", 5000)) << program.LogText().toStdString();
    EXPECT_EQ(program.StopAllAndTerminate(), 0);
}

}  // namespace
}  // namespace nv::test
