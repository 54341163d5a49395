// The real headless program with the real vidorra on an X server of the test's own, checked by the
// pixels on the screen: a film is on screen after Go, a cross-fade shows both films on its way to
// the second, the cue it replaced plays again, a cue placed on the top half shows there the right
// way up, Stop All leaves the screen black, and a player killed mid-show is started again by the
// program and shows the next Go. Once with each way vidorra draws (OpenGL, software).
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <functional>

#include "FreePort.h"
#include "NorvaneInstance.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "XvfbScreen.h"

namespace {

using nv::CueRecord;
using nv::test::NorvaneInstance;
using nv::test::Pump;

constexpr int kStartMs = 30000;
constexpr int kPictureMs = 20000;
const QSize kScreen(640, 360);
const QSize kFilm(320, 180);

bool Red(QRgb p) { return qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80; }
bool Blue(QRgb p) { return qBlue(p) > 150 && qRed(p) < 80 && qGreen(p) < 80; }
bool Black(QRgb p) { return nv::test::Luma(p) < 20; }
// Both films at once, as in a cross-fade.
bool Both(QRgb p) { return qRed(p) > 35 && qBlue(p) > 35; }

CueRecord Film(const QString& name, const QString& file) {
    CueRecord r = nv::test::SoundCue(name, file);
    r.kind = QStringLiteral("4");
    r.endLeft = 100;
    r.endRight = 0;
    r.videoWidth = r.videoHeight = 100;
    return r;
}

qint64 Alive(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ");
}

class VideoScreenTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (std::system("Xvfb -help > /dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
        if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
        QString why;
        ASSERT_TRUE(screen.Start(kScreen, &why)) << why.toStdString();
        const QString program = norvane.ProgramFolder();
        ASSERT_TRUE(QFile::copy(QStringLiteral(VIDORRA_PROGRAM), program + "/vidorra"));
        QFile::setPermissions(program + "/vidorra", QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        norvane.Set("NetPort", nv::test::FreeTcpPorts(2));
        norvane.Set("NetVideo", nv::test::FreeTcpPorts(4));
        norvane.Set("SecondVideo", "None");
        norvane.SetEnv("TMPDIR", tmp.path());
        norvane.SetEnv("DISPLAY", screen.Display());
        norvane.SetEnv("QT_QPA_PLATFORM", "xcb");
        norvane.SetEnv("VIDORRA_RENDER", QString::fromLatin1(GetParam()));

        CueRecord cross = Film("blue", "blue.mp4;0");
        cross.crossFade = QStringLiteral("1");
        cross.mixTime = 20;  // two seconds
        // Red above blue, on the top half of the screen (top, left, height, width 0|0|50|100).
        CueRecord split = Film("split", "split.mp4;0");
        split.videoHeight = 50;
        show = norvane.WriteShow({Film("red", "red.mp4;0"), cross, split});
        const QString folder = QFileInfo(show).absolutePath();
        for (const char* colour : {"red", "blue"})
            ASSERT_TRUE(nv::test::MakeFilm(folder + "/" + colour + ".mp4", QStringLiteral("color=c=") + colour, kFilm,
                                           25, 20, false, &why))
                << why.toStdString();
        ASSERT_TRUE(nv::test::MakeFilm(folder + "/split.mp4", QStringLiteral("color=c=red"), kFilm, 25, 20, false,
                                       &why, QStringLiteral("drawbox=x=0:y=ih/2:w=iw:h=ih/2:t=fill:color=blue")))
            << why.toStdString();
    }
    void TearDown() override {
        for (qint64 pid : players)
            if (pid > 0 && Alive(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    QRgb Centre() const { return screen.Pixel(kScreen.width() / 2, kScreen.height() / 2); }
    // Waits with events running until the centre of the screen passes `test`; every colour seen on
    // the way goes to `seen`.
    bool WaitFor(const std::function<bool(QRgb)>& test, int ms, std::vector<QRgb>* seen = nullptr) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const QRgb p = Centre();
            if (seen) seen->push_back(p);
            if (test(p)) return true;
            Pump(10);
        }
        return false;
    }
    qint64 LastPlayer() {
        const auto all = QRegularExpression(QStringLiteral("Video player started: .*vidorra \\(pid (\\d+)\\)"))
                             .globalMatch(norvane.LogText());
        qint64 pid = 0;
        for (auto it = all; it.hasNext();)
            pid = it.next().captured(1).toLongLong();
        if (pid) players.push_back(pid);
        return pid;
    }
    std::string Log() {
        return (norvane.LogText().right(3000) + QStringLiteral("\n--- standard error:\n") +
                QString::fromLocal8Bit(norvane.Errors().right(3000)))
            .toStdString();
    }

    nv::test::TempDir tmp;
    nv::test::XvfbScreen screen;
    NorvaneInstance norvane;
    QString show;
    std::vector<qint64> players;
};

TEST_P(VideoScreenTest, GoShowsTheFilmCrossFadesStopsToBlackAndAKilledPlayerComesBack) {
    QString why;
    ASSERT_TRUE(norvane.Start(show, &why)) << why.toStdString();
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("Main video player connected"), kStartMs)) << Log();
    EXPECT_TRUE(Black(Centre())) << "the player's screen is black until a cue plays";

    norvane.Command(QStringLiteral("play 1"));
    ASSERT_TRUE(WaitFor(Red, kPictureMs)) << "the film is not on screen after Go\n" << Log();

    std::vector<QRgb> seen;
    norvane.Command(QStringLiteral("play 2"));
    ASSERT_TRUE(WaitFor(Blue, kPictureMs, &seen)) << Log();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), Both)) << "no picture of the cross-fade showed both films";

    // The cue the cross-fade replaced plays again.
    norvane.Command(QStringLiteral("play 1"));
    ASSERT_TRUE(WaitFor(Red, kPictureMs)) << "the replaced cue did not play again\n" << Log();

    // Top quarter red, second quarter blue, bottom half black.
    norvane.Command(QStringLiteral("play 3"));
    const int x = kScreen.width() / 2, h = kScreen.height();
    const auto placed = [&](QRgb) {
        return Red(screen.Pixel(x, h / 8)) && Blue(screen.Pixel(x, h * 3 / 8)) && Black(screen.Pixel(x, h * 3 / 4));
    };
    EXPECT_TRUE(WaitFor(placed, kPictureMs)) << "top " << std::hex << screen.Pixel(x, h / 8) << " second "
                                             << screen.Pixel(x, h * 3 / 8) << " bottom " << screen.Pixel(x, h * 3 / 4);

    norvane.Command(QStringLiteral("stopall"));
    ASSERT_TRUE(WaitFor(Black, kPictureMs)) << "the screen is not black after Stop All\n" << Log();

    // Killed mid-show: the program starts it again, and the next Go is on screen.
    norvane.Command(QStringLiteral("play 1"));
    ASSERT_TRUE(WaitFor(Red, kPictureMs)) << Log();
    const qint64 first = LastPlayer();
    ASSERT_GT(first, 0) << Log();
    ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(norvane.WaitForLog(QStringLiteral("it is started again"), kStartMs)) << Log();
    QElapsedTimer back;
    back.start();
    while (norvane.LogCount(QStringLiteral("Main video player connected")) < 2 && back.elapsed() < kStartMs)
        Pump(50);
    ASSERT_EQ(norvane.LogCount(QStringLiteral("Main video player connected")), 2) << Log();
    EXPECT_NE(LastPlayer(), first);
    norvane.Command(QStringLiteral("play 1"));
    ASSERT_TRUE(WaitFor(Red, kPictureMs)) << "the player that came back shows nothing\n" << Log();

    EXPECT_EQ(norvane.StopAllAndTerminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachWayOfDrawing, VideoScreenTest, ::testing::Values("opengl", "software"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
