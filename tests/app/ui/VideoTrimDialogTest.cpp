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
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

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
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// The show core under a scripted operator with the cue editor's window over it (not shown: its
// buttons are pressed directly).
struct EditorProgram {
    EditorProgram(const QString& programFile, const QString& show)
        : mainShow(op, ProgramPaths::ForProgram(programFile)) {
        test::UseFreeOscPort(QFileInfo(programFile).absolutePath() + QStringLiteral("/norvane.ini"));
        mainShow.FormCreate({show});
        mainShow.DeferredStartup();
        mainShow.FormActivate();
        dialog = std::make_unique<CueEditorDialog>(mainShow, nullptr);
    }
    ~EditorProgram() {
        dialog.reset();
        mainShow.FormCloseQuery();
        mainShow.FormClose(true);
    }
    // A new video cue over `file` in the editor.
    void NewVideoCue(const QString& file) {
        mainShow.Editor().OpenForNew(EditorMode::Add, {});
        mainShow.Editor().SetKind(Kind::Video);
        mainShow.Editor().Form().Edit2 = file;
        dialog->Load();
    }
    // Runs `act` on the trim window once it is on screen (it is made at the first press).
    QTimer* WhenTrimShown(std::function<void(VideoTrimDialog&)> act) {
        auto* poll = new QTimer(dialog.get());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll, act] {
            auto* trim = dialog->findChild<VideoTrimDialog*>(QStringLiteral("Tvideditor"));
            if (!trim || !trim->isVisible()) return;
            poll->stop();
            poll->deleteLater();
            act(*trim);
        });
        poll->start();
        return poll;
    }
    void Press(const char* button) { dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click(); }

    test::ScriptedOperator op;
    MainShow mainShow;
    std::unique_ptr<CueEditorDialog> dialog;
};

template <class W>
W* Child(QWidget& parent, const char* name) {
    return parent.findChild<W*>(QString::fromLatin1(name));
}

void Screenshot(QWidget& window, const char* name) {
    QDir().mkpath(QStringLiteral(NV_SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(NV_SCREENSHOT_DIR "/") + QString::fromLatin1(name));
}

class VideoTrimDialogTest : public test::WindowTest {};

TEST_F(VideoTrimDialogTest, SetTimingShowsTheFilmMovesTheMarkersStepsAndWritesBack) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    // Four seconds at five frames a second: one frame is two tenths.
    const QString clip = dir.file("clip.mp4");
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=5:duration=4 "
        "-pix_fmt yuv420p \"" +
        clip.toStdString() + "\"";
    ASSERT_EQ(std::system(make.c_str()), 0);
    EditorProgram p(ProgramFile(), show);
    p.NewVideoCue(clip + QStringLiteral(";0,0"));
    p.mainShow.Editor().State().VideoDuration = 0;  // only the preview tells the length here

    QString caption, duration, startLabel, endLabel, nowAfterStep;
    bool drewFrame = false;
    int positionAfterStep = -1;
    p.WhenTrimShown([&](VideoTrimDialog& trim) {
        caption = trim.windowTitle();
        duration = Child<QLabel>(trim, "viddur")->text();
        drewFrame = WaitFor([&] { return !trim.Preview().Frame().isNull(); }, 5000);
        Child<QSlider>(trim, "startTrackBar")->setValue(10);
        Child<QSlider>(trim, "endTrackBar")->setValue(30);
        Child<QPushButton>(trim, "stopright")->click();
        startLabel = Child<QLabel>(trim, "startL")->text();
        endLabel = Child<QLabel>(trim, "endL")->text();
        // The start marker took the timeline (and the preview) to one second.
        WaitFor([&] { return std::abs(trim.Preview().LastPosition() - 1'000'000) < 20'000; }, 5000);
        Child<QPushButton>(trim, "btnMark")->click();
        WaitFor([&] { return trim.Preview().LastPosition() > 1'100'000; }, 5000);
        positionAfterStep = Child<QSlider>(trim, "vidposition")->value();
        nowAfterStep = Child<QLabel>(trim, "vidnow")->text();
        trim.update();
        Screenshot(trim, "video-trim-timing.png");
        Child<QPushButton>(trim, "btnClose")->click();
    });
    p.Press("btnStartStop");

    EXPECT_EQ(caption, "Set Timing");
    EXPECT_EQ(duration, "40") << "the preview's open event gives the length";
    EXPECT_TRUE(drewFrame);
    EXPECT_EQ(startLabel, "10");
    EXPECT_EQ(endLabel, "31");
    EXPECT_EQ(positionAfterStep, 12) << "one frame on from one second";
    EXPECT_EQ(nowAfterStep, "12");
    const CueEditorFields& f = p.mainShow.Editor().Form();
    EXPECT_EQ(f.starttime, "10");
    EXPECT_EQ(f.Stoptime, "31");
    EXPECT_EQ(f.Edit2, clip + ";10,31");
    EXPECT_EQ(Child<QLineEdit>(*p.dialog, "Edit2")->text(), clip + ";10,31")
        << "the editor shows what came back";
    EXPECT_EQ(Child<QLineEdit>(*p.dialog, "Stoptime")->text(), "31");
}

TEST_F(VideoTrimDialogTest, SetShapeWithoutAPlayedVideoTellsTheOperatorAndADraggedCornerReachesTheEdge) {
    EditorProgram p(ProgramFile(), show);
    // The file is not there: the editor's test plays nothing, so no video cue has played.
    p.NewVideoCue(dir.file("missing.mp4"));
    ASSERT_FALSE(Child<QPushButton>(*p.dialog, "btnSetup")->isHidden());
    bool opened = false;
    QTimer* guard = p.WhenTrimShown([&](VideoTrimDialog& t) {
        opened = true;
        t.reject();
    });
    p.Press("btnSetup");
    delete guard;
    EXPECT_FALSE(opened);
    QStringList texts;
    for (const OperatorMessage& m : p.op.messages())
        texts << m.title + "/" + m.text;
    EXPECT_TRUE(texts.contains("No cue selected/Please select a video cue line first."))
        << texts.join(" | ").toStdString();
    auto* trim = p.dialog->findChild<VideoTrimDialog*>(QStringLiteral("Tvideditor"));
    ASSERT_NE(trim, nullptr);
    EXPECT_FALSE(trim->isVisible());

    // With a video played, the window opens on the rectangle of the cue.
    std::vector<QString> commands;
    trim->playerCommand() = [&](const QString& c) { commands.push_back(c); };
    CueEditorFields& f = p.mainShow.Editor().Form();
    f.Xvpos = f.Yvpos = QStringLiteral("20");
    f.Xvsize = f.Yvsize = QStringLiteral("80");
    QString caption, hint;
    bool timelineShown = true;
    p.WhenTrimShown([&](VideoTrimDialog& t) {
        caption = t.windowTitle();
        timelineShown = !Child<QSlider>(t, "vidposition")->isHidden();
        QWidget* panel = Child<QWidget>(t, "vidshow");
        const TrimHandles& h = t.Model().Handles();
        const QPoint grip(h.At(3).left + 4, h.At(3).top + 4);
        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(panel, QPoint(panel->width() + 30, panel->height() + 30));
        QTest::qWait(100);  // the 40 ms timer moves the handle
        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier,
                            QPoint(panel->width() + 30, panel->height() + 30));
        hint = h.Hint(3);
        Screenshot(t, "video-trim-shape.png");
        Child<QPushButton>(t, "btnClose")->click();
    });
    EXPECT_TRUE(trim->RunShape(dir.file("clip.mp4")));
    EXPECT_EQ(caption, "Set Shape");
    EXPECT_FALSE(timelineShown);
    const int scale = trim->logicalDpiY() / 96;
    EXPECT_EQ(hint, QStringLiteral("%1,%2").arg(345 * scale - 8).arg(194 * scale - 8));
    EXPECT_EQ(f.Xvpos, "20");
    EXPECT_EQ(f.Xvsize, "100");
    EXPECT_EQ(f.Yvsize, "100");
    EXPECT_EQ(commands, std::vector<QString>{"stop"});

    // Escape leaves the editor as it was.
    f.Xvsize = QStringLiteral("80");
    p.WhenTrimShown([&](VideoTrimDialog& t) {
        QWidget* panel = Child<QWidget>(t, "vidshow");
        const TrimHandles& h = t.Model().Handles();
        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(h.At(3).left + 4, h.At(3).top + 4));
        QTest::mouseMove(panel, QPoint(10, 10));
        QTest::qWait(100);
        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::keyClick(&t, Qt::Key_Escape);
    });
    EXPECT_FALSE(trim->RunShape(dir.file("clip.mp4")));
    EXPECT_EQ(f.Xvsize, "80");
    EXPECT_EQ(commands.size(), 1u);
}

}  // namespace
}  // namespace nv
