// The video trim window offscreen over the cue editor of a real program: Set Timing over a short
// film made here (its length shown, markers moved, a frame stepped, Close writing the editor's
// fields) and Set Shape (no video played: the operator is told; a handle dragged to the corner).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include "FreePort.h"
#include "ScriptedOperator.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/MpvTrimPreview.h"
#include "app/ui/VideoTrimDialog.h"
#include "cuelist/CueKind.h"
#include "editor/CueEditor.h"

namespace nv {
namespace {

// Waits with events running until `done` or `ms` passed.
bool WaitFor(const std::function<bool()>& done, int ms) {
    // qWait keeps events running during each 10 ms wait. done() is checked once more at the end,
    // so a condition met during the last wait still counts; it returns false on timeout.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// The show core under a scripted operator with the cue editor's window over it (not shown: its
// buttons are pressed directly).
struct EditorProgram {
    // mainShow is built in the initialiser list, then the free OSC port is written into
    // norvane.ini beside the program file before FormCreate. The startup calls run in sequence,
    // and the editor window is made last, over a started show.
    EditorProgram(const QString& programFile, const QString& show)
        : mainShow(op, ProgramPaths::ForProgram(programFile)) {
        test::UseFreeOscPort(QFileInfo(programFile).absolutePath() + QStringLiteral("/norvane.ini"));
        mainShow.FormCreate({show});
        mainShow.DeferredStartup();
        mainShow.FormActivate();
        dialog = std::make_unique<CueEditorDialog>(mainShow, nullptr);
    }
    // The dialog goes first because it was built over mainShow; the close query then runs before
    // the close itself.
    ~EditorProgram() {
        dialog.reset();
        mainShow.FormCloseQuery();
        mainShow.FormClose(true);
    }
    // A new video cue over `file` in the editor.
    void NewVideoCue(const QString& file) {
        // Opens the editor for a new cue and makes it a video cue. The file text (path, optionally
        // followed by ";start,end") goes into Edit2, and Load makes the dialog show the form.
        mainShow.Editor().OpenForNew(EditorMode::Add, {});
        mainShow.Editor().SetKind(Kind::Video);
        mainShow.Editor().Form().Edit2 = file;
        dialog->Load();
    }
    // Runs `act` on the trim window once it is on screen (it is made at the first press).
    QTimer* WhenTrimShown(std::function<void(VideoTrimDialog&)> act) {
        // The dialog owns the timer, so a timer that never fires dies with the dialog. The timer
        // polls every 10 ms.
        auto* poll = new QTimer(dialog.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
            // The trim window is looked up by object name because it only exists after the first
            // press.
            auto* trim = dialog->findChild<VideoTrimDialog*>(QStringLiteral("Tvideditor"));
            if (!trim || !trim->isVisible()) return;
            // Stopping the timer before act runs means act, which may wait with events running, is
            // called only once.
            poll->stop();
            poll->deleteLater();
            act(*trim);
        });
        poll->start();
        // Returned so a caller can delete it when the window never appears.
        return poll;
    }
    // click() runs the slot synchronously, so Press returns only after the window it starts has
    // closed, as the checks after each Press rely on.
    void Press(const char* button) { dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click(); }

    // Declared before mainShow because mainShow's constructor takes op and members are built in
    // declaration order.
    test::ScriptedOperator op;
    MainShow mainShow;
    // Held by pointer so the soak test can replace the editor window, and the trim window with it.
    std::unique_ptr<CueEditorDialog> dialog;
};

// Searches all descendants by object name and gives null when none matches.
template <class W>
W* Child(QWidget& parent, const char* name) {
    return parent.findChild<W*>(QString::fromLatin1(name));
}

// NV_SCREENSHOT_DIR is a string literal joined at compile time; mkpath creates the folder if it is
// missing.
void Screenshot(QWidget& window, const char* name) {
    QDir().mkpath(QStringLiteral(NV_SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(NV_SCREENSHOT_DIR "/") + QString::fromLatin1(name));
}

class VideoTrimDialogTest : public test::WindowTest {};

TEST_F(VideoTrimDialogTest, SetTimingShowsTheFilmMovesTheMarkersStepsAndWritesBack) {
    // Skips rather than fails on machines without ffmpeg.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Four seconds at five frames a second: one frame is two tenths.
    const QString clip = dir.file("clip.mp4");
    // 4 s at 5 fps is 20 frames, and the trim window counts in tenths of a second, so the length
    // is 40.
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=5:duration=4 "
        "-pix_fmt yuv420p \"" +
        clip.toStdString() + "\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    EditorProgram p(ProgramFile(), show);
    // ";0,0" starts the cue with both markers at zero.
    p.NewVideoCue(clip + QStringLiteral(";0,0"));
    p.mainShow.Editor().State().VideoDuration = 0;  // only the preview tells the length here

    // Values are captured inside the callback and checked after Press returns, once the window has
    // closed.
    QString caption, duration, startLabel, endLabel, nowAfterStep;
    bool drewFrame = false;
    int positionAfterStep = -1;
    p.WhenTrimShown([&](VideoTrimDialog& trim) {
        caption = trim.windowTitle();
        duration = Child<QLabel>(trim, "viddur")->text();
        // Waits up to 5 s for the preview's first decoded frame.
        drewFrame = WaitFor([&] { return !trim.Preview().Frame().isNull(); }, 5000);
        Child<QSlider>(trim, "startTrackBar")->setValue(10);
        Child<QSlider>(trim, "endTrackBar")->setValue(30);
        // The start marker is set to 10 tenths (1 s) and the end marker to 30; one stopright press
        // then moves the end to 31.
        Child<QPushButton>(trim, "stopright")->click();
        startLabel = Child<QLabel>(trim, "startL")->text();
        endLabel = Child<QLabel>(trim, "endL")->text();
        // The start marker took the timeline (and the preview) to one second.
        WaitFor([&] { return std::abs(trim.Preview().LastPosition() - 1'000'000) < 20'000; }, 5000);
        // A frame is 2 tenths at 5 fps, so one step from 10 should land on 12. The wait lasts
        // until the preview, which reports positions in microseconds, is past 1.1 s.
        Child<QPushButton>(trim, "btnMark")->click();
        WaitFor([&] { return trim.Preview().LastPosition() > 1'100'000; }, 5000);
        positionAfterStep = Child<QSlider>(trim, "vidposition")->value();
        nowAfterStep = Child<QLabel>(trim, "vidnow")->text();
        // Repaints before grabbing, so the screenshot shows the moved markers.
        trim.update();
        Screenshot(trim, "video-trim-timing.png");
        Child<QPushButton>(trim, "btnClose")->click();
    });
    // Opens the trim window; the callback above drives it and closes it before this call returns.
    p.Press("btnStartStop");

    EXPECT_EQ(caption, "Set Timing");
    // 40 tenths is the 4 s film.
    EXPECT_EQ(duration, "40") << "the preview's open event gives the length";
    EXPECT_TRUE(drewFrame);
    EXPECT_EQ(startLabel, "10");
    // 30 plus one stopright press gives 31.
    EXPECT_EQ(endLabel, "31");
    EXPECT_EQ(positionAfterStep, 12) << "one frame on from one second";
    EXPECT_EQ(nowAfterStep, "12");
    const CueEditorFields& f = p.mainShow.Editor().Form();
    EXPECT_EQ(f.starttime, "10");
    EXPECT_EQ(f.Stoptime, "31");
    // Close rewrote the file text's ";0,0" with the new markers.
    EXPECT_EQ(f.Edit2, clip + ";10,31");
    EXPECT_EQ(Child<QLineEdit>(*p.dialog, "Edit2")->text(), clip + ";10,31")
        << "the editor shows what came back";
    EXPECT_EQ(Child<QLineEdit>(*p.dialog, "Stoptime")->text(), "31");
}

TEST_F(VideoTrimDialogTest, SetShapeWithoutAPlayedVideoTellsTheOperatorAndADraggedCornerReachesTheEdge) {
    EditorProgram p(ProgramFile(), show);
    // The file is not there: the editor's test plays nothing, so no video cue has played.
    p.NewVideoCue(dir.file("missing.mp4"));
    // The Set Shape button is visible for a video cue.
    ASSERT_FALSE(Child<QPushButton>(*p.dialog, "btnSetup")->isHidden());
    bool opened = false;
    // The guard is deleted right after the press. Otherwise, since no window appears, it would
    // keep polling and reject the next trim window opened below.
    QTimer* guard = p.WhenTrimShown([&](VideoTrimDialog& t) {
        opened = true;
        t.reject();
    });
    p.Press("btnSetup");
    delete guard;
    EXPECT_FALSE(opened);
    QStringList texts;
    // Each message is flattened to "title/text" so it can be matched as one string.
    for (const OperatorMessage& m : p.op.messages())
        texts << m.title + "/" + m.text;
    EXPECT_TRUE(texts.contains("No cue selected/Please select a video cue line first."))
        << texts.join(" | ").toStdString();
    // The press made the trim window but never showed it.
    auto* trim = p.dialog->findChild<VideoTrimDialog*>(QStringLiteral("Tvideditor"));
    ASSERT_NE(trim, nullptr);
    EXPECT_FALSE(trim->isVisible());

    // With a video played, the window opens on the rectangle of the cue.
    std::vector<QString> commands;
    // Player commands are recorded here instead of being sent, so the calls can be counted.
    trim->playerCommand() = [&](const QString& c) { commands.push_back(c); };
    CueEditorFields& f = p.mainShow.Editor().Form();
    // The cue's rectangle is at 20,20 with size 80 by 80.
    f.Xvpos = f.Yvpos = QStringLiteral("20");
    f.Xvsize = f.Yvsize = QStringLiteral("80");
    QString caption, hint;
    bool timelineShown = true;
    p.WhenTrimShown([&](VideoTrimDialog& t) {
        caption = t.windowTitle();
        timelineShown = !Child<QSlider>(t, "vidposition")->isHidden();
        QWidget* panel = Child<QWidget>(t, "vidshow");
        const TrimHandles& h = t.Model().Handles();
        // The grip sits 4 px inside handle 3's top-left corner; the drag ends 30 px beyond the
        // panel's bottom-right corner.
        const QPoint grip(h.At(3).left + 4, h.At(3).top + 4);
        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(panel, QPoint(panel->width() + 30, panel->height() + 30));
        QTest::qWait(100);  // the 40 ms timer moves the handle
        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier,
                            QPoint(panel->width() + 30, panel->height() + 30));
        // The hint is read while the window is still open.
        hint = h.Hint(3);
        Screenshot(t, "video-trim-shape.png");
        Child<QPushButton>(t, "btnClose")->click();
    });
    // RunShape returns true when the window is closed with Close.
    EXPECT_TRUE(trim->RunShape(dir.file("clip.mp4")));
    EXPECT_EQ(caption, "Set Shape");
    EXPECT_FALSE(timelineShown);
    // Integer scale: 1 at 96 dpi and 2 at 192 dpi.
    const int scale = trim->logicalDpiY() / 96;
    // At scale 1 the hint is "337,186", 8 px in from 345 and 194, which is as far as the handle
    // went after being dragged past the corner.
    EXPECT_EQ(hint, QStringLiteral("%1,%2").arg(345 * scale - 8).arg(194 * scale - 8));
    EXPECT_EQ(f.Xvpos, "20");
    // The position stays at 20 while both sizes reach 100.
    EXPECT_EQ(f.Xvsize, "100");
    EXPECT_EQ(f.Yvsize, "100");
    // Closing the shape window sent the player exactly one command, "stop".
    EXPECT_EQ(commands, std::vector<QString>{"stop"});

    // Escape leaves the editor as it was.
    f.Xvsize = QStringLiteral("80");
    // The handle is dragged toward the top-left, then Escape closes the window.
    p.WhenTrimShown([&](VideoTrimDialog& t) {
        QWidget* panel = Child<QWidget>(t, "vidshow");
        const TrimHandles& h = t.Model().Handles();
        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(h.At(3).left + 4, h.At(3).top + 4));
        QTest::mouseMove(panel, QPoint(10, 10));
        QTest::qWait(100);
        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::keyClick(&t, Qt::Key_Escape);
    });
    // Escape makes RunShape return false, and no new player command is sent.
    EXPECT_FALSE(trim->RunShape(dir.file("clip.mp4")));
    EXPECT_EQ(f.Xvsize, "80");
    EXPECT_EQ(commands.size(), 1u);
}

// A seeded, time-bounded random run of the trim window over real films and a broken file: every
// control at random moments while the preview plays, loops and seeks, closed by Close or Escape,
// the window made anew now and then (its preview with mpv's calls still on their way). After every
// step the markers and the timeline stay inside the film and the handles on the panel; Close
// writes the markers back, Escape leaves the file text alone; no step leaves the window hanging.
// NV_TRIM_SOAK_SECONDS (default 20) and NV_TRIM_SOAK_SEED replay a run.
TEST_F(VideoTrimDialogTest, ARandomRunOverRealFilmsKeepsTheWindowSoundAndAnswering) {
    // Skips rather than fails on machines without ffmpeg.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const QString films[] = {dir.file("a.mp4"), dir.file("b.mp4")};
    // The two films differ in size, rate and length: 10 fps for 3 s and 25 fps for 7 s.
    const char* sources[] = {"testsrc=size=160x120:rate=10:duration=3",
                             "testsrc2=size=96x64:rate=25:duration=7"};
    for (int i = 0; i < 2; ++i) {
        const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i " + std::string(sources[i]) +
                                 " -pix_fmt yuv420p \"" + films[i].toStdString() + "\"";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    // 4096 bytes of 'x' and an empty file give the player files it cannot decode.
    const QString broken = dir.write("broken.mp4", QByteArray(4096, 'x'));
    const QString empty = dir.write("empty.mp4", QByteArray());

    const int seconds = qEnvironmentVariableIsSet("NV_TRIM_SOAK_SECONDS")
                            ? qEnvironmentVariableIntValue("NV_TRIM_SOAK_SECONDS")
                            : 20;
    // A random seed is used unless one is given; it is printed so a failing run can be repeated.
    const unsigned seed = qEnvironmentVariableIsSet("NV_TRIM_SOAK_SEED")
                              ? static_cast<unsigned>(qEnvironmentVariableIntValue("NV_TRIM_SOAK_SEED"))
                              : std::random_device{}();
    std::printf("trim soak: seed %u, %d s (replay: NV_TRIM_SOAK_SEED=%u NV_TRIM_SOAK_SECONDS=%d)\n", seed,
                seconds, seed, seconds);
    std::mt19937 rng(seed);
    // Both bounds are inclusive: n(0, 2) yields 0, 1 or 2.
    auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    EditorProgram p(ProgramFile(), show);
    QElapsedTimer run;
    run.start();
    int sessions = 0, actions = 0;
    std::string failure;
    // The run ends when the time is up or at the first failure.
    while (run.elapsed() < seconds * 1000 && failure.empty()) {
        // Never on the first window, and otherwise about one time in six. The assignment destroys
        // the old editor window and its trim window.
        if (sessions > 0 && n(0, 5) == 0) {
            // The editor's window and the trim window with it are made anew.
            p.dialog = std::make_unique<CueEditorDialog>(p.mainShow, nullptr);
        }
        const int pick = n(0, 9);
        // Picks 0-3 give film a, 4-7 film b, 8 the broken file and 9 the empty one.
        const QString file = pick < 4 ? films[0] : pick < 8 ? films[1] : pick == 8 ? broken : empty;
        // Start is 0..40. Half the time the end is 0, otherwise 0..80, so markers can lie past the
        // film's end or before the start.
        p.NewVideoCue(file + QStringLiteral(";%1,%2").arg(n(0, 40)).arg(n(0, 1) ? 0 : n(0, 80)));
        // Kept so an Escape can be checked for leaving the file text unchanged.
        const QString fileTextBefore = p.mainShow.Editor().Form().Edit2;
        bool closed = false, escaped = false;
        int start = -1, end = -1;
        // QPointer turns null once the timer deletes itself after firing, or dies with a replaced
        // dialog, so the check after Press reads no freed timer.
        QPointer<QTimer> poll = p.WhenTrimShown([&](VideoTrimDialog& t) {
            VideoTrim& m = t.Model();
            // Markers and position must lie within 0..Duration, and each handle's top-left must
            // stay within the panel less 8 px; only the first failure is kept.
            auto check = [&](const char* what) {
                const int d = m.Duration();
                if (m.Start() < 0 || m.Start() > d || m.End() < 0 || m.End() > d || m.Position() < 0 ||
                    m.Position() > d)
                    failure = std::string("after ") + what + ": start " + std::to_string(m.Start()) +
                              ", end " + std::to_string(m.End()) + ", position " +
                              std::to_string(m.Position()) + " outside 0.." + std::to_string(d);
                QWidget* panel = Child<QWidget>(t, "vidshow");
                for (int h = 1; h <= 4 && failure.empty(); ++h) {
                    const auto c = m.Handles().At(h);
                    if (c.left < 0 || c.top < 0 || c.left > panel->width() - 8 || c.top > panel->height() - 8)
                        failure =
                            std::string("after ") + what + ": handle " + std::to_string(h) + " off the panel";
                }
            };
            // 3 to 30 actions per window, counted in the loop's increment.
            const int steps = n(3, 30);
            for (int i = 0; i < steps && failure.empty(); ++i, ++actions) {
                QElapsedTimer step;
                step.start();
                const char* what = "";
                // Values 0-8 pick a control; 9 and 10 both fall to the wait.
                switch (n(0, 10)) {
                    case 0:
                        what = "test";
                        Child<QPushButton>(t, "btntest")->click();
                        break;
                    case 1:
                        what = "pause/resume";
                        if (Child<QPushButton>(t, "btnStop")->isEnabled())
                            Child<QPushButton>(t, "btnStop")->click();
                        break;
                    case 2:
                        what = "step";
                        if (Child<QPushButton>(t, "btnMark")->isEnabled())
                            Child<QPushButton>(t, "btnMark")->click();
                        break;
                    case 3: {
                        what = "timeline";
                        QSlider* bar = Child<QSlider>(t, "vidposition");
                        // The request can reach 5 past the maximum; setValue clamps it to the
                        // slider's range.
                        bar->setValue(n(0, bar->maximum() + 5));
                        break;
                    }
                    case 4: {
                        what = "start marker";
                        QSlider* bar = Child<QSlider>(t, "startTrackBar");
                        bar->setValue(n(0, bar->maximum()));
                        break;
                    }
                    case 5: {
                        what = "end marker";
                        QSlider* bar = Child<QSlider>(t, "endTrackBar");
                        bar->setValue(n(0, bar->maximum()));
                        break;
                    }
                    case 6: {
                        static const char* const kSteps[] = {"startleft", "startright", "stopleft",
                                                             "stopright"};
                        // Each name serves as both the button's object name and the failure text.
                        what = kSteps[n(0, 3)];
                        // The same step button is pressed 1 to 5 times in a row.
                        for (int k = n(1, 5); k > 0; --k)
                            Child<QPushButton>(t, what)->click();
                        break;
                    }
                    case 7:
                        what = "loop";
                        if (Child<QCheckBox>(t, "loopcheck")->isEnabled())
                            Child<QCheckBox>(t, "loopcheck")->click();
                        break;
                    case 8: {
                        what = "drag";
                        QWidget* panel = Child<QWidget>(t, "vidshow");
                        // Presses 4 px inside a random handle and drops it up to 20 px outside the
                        // panel on any side.
                        const auto c = m.Handles().At(n(1, 4));
                        const QPoint to(n(-20, panel->width() + 20), n(-20, panel->height() + 20));
                        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier,
                                          QPoint(c.left + 4, c.top + 4));
                        QTest::mouseMove(panel, to);
                        // Holds 0-90 ms, sometimes less than the 40 ms handle timer, so a release
                        // can come before any move.
                        QTest::qWait(n(0, 90));
                        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, to);
                        break;
                    }
                    default:
                        what = "wait";
                        QTest::qWait(n(0, 400));
                        break;
                }
                // Lets events settle briefly before the state is checked.
                QTest::qWait(n(0, 30));
                check(what);
                // A single step taking more than 5 s counts as the window hanging.
                if (step.elapsed() > 5000 && failure.empty())
                    failure = std::string(what) + " kept the window busy for " +
                              std::to_string(step.elapsed()) + " ms";
            }
            // Recorded just before closing, to compare with what Close writes into the editor.
            start = m.Start();
            end = m.End();
            // The window is closed with Escape one time in three, otherwise with Close.
            if (n(0, 2) == 0) {
                escaped = true;
                QTest::keyClick(&t, Qt::Key_Escape);
            } else {
                closed = true;
                Child<QPushButton>(t, "btnClose")->click();
            }
        });
        // Returns after the window closes, or at once if the window never opened for this file.
        p.Press("btnStartStop");
        // A file the window would not open for leaves the wait behind; it must not act on the next.
        if (poll && poll->isActive()) delete poll;
        ++sessions;
        if (!failure.empty()) break;
        const CueEditorFields& f = p.mainShow.Editor().Form();
        // Close must write exactly the markers the window held.
        if (closed && (f.starttime != QString::number(start) || f.Stoptime != QString::number(end)))
            failure = "Close wrote " + f.starttime.toStdString() + "," + f.Stoptime.toStdString() +
                      " for markers " + std::to_string(start) + "," + std::to_string(end);
        // Escape must leave the file text as it was before the window opened.
        if (escaped && f.Edit2 != fileTextBefore)
            failure = "Escape changed the file text to " + f.Edit2.toStdString();
    }
    std::printf("trim soak: %d windows, %d actions in %lld ms\n", sessions, actions,
                static_cast<long long>(run.elapsed()));
    // The message carries the seed and the window number, so the run can be repeated.
    EXPECT_TRUE(failure.empty()) << "seed " << seed << ", window " << sessions << ": " << failure;
    // Makes sure the run opened at least one window.
    EXPECT_GT(sessions, 0);
}

}  // namespace
}  // namespace nv
