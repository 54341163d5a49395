// The speaker options dialog offscreen: the boxes it shows, and its close half a second after the
// pointer leaves, held off when the pointer comes back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QTimer>

#include "UiTestSupport.h"
#include "app/ui/SpeakerOptionsDialog.h"

namespace {

void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void Leave(QWidget* w) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

void Enter(QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &enter);
}

TEST(SpeakerOptionsDialogTest, ClosesAfterThePointerLeavesUnlessItComesBack) {
    nv::test::EnsureApplication();
    nv::SpeakerOptionsDialog dialog;
    bool stayedOpen = false;
    int clickedBoxes = 0;
    QTimer::singleShot(0, &dialog, [&] {
        for (QCheckBox* b : dialog.findChildren<QCheckBox*>())
            if (b->isVisible()) ++clickedBoxes;
        dialog.findChild<QCheckBox*>("CBox1")->click();  // Center
        QDir().mkpath(QStringLiteral(NV_SCREENSHOT_DIR));
        dialog.grab().save(QStringLiteral(NV_SCREENSHOT_DIR "/speaker-options.png"));
        Leave(&dialog);
        Pump(150);
        Enter(&dialog);
        Pump(nv::SpeakerOptionsDialog::kCloseDelayMs + 600);
        stayedOpen = dialog.isVisible();
        Leave(&dialog);
    });
    // A stereo file on a four-speaker output: the Front and Center boxes of the first column.
    const int mask = dialog.Run(0x8421, 2, 4);
    EXPECT_TRUE(stayedOpen) << "coming back within the delay must keep the dialog open";
    EXPECT_EQ(clickedBoxes, 2);
    EXPECT_EQ(mask, 3);
}

}  // namespace
