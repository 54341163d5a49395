// A seeded, time-bounded random run over the real window while its show plays into a PulseAudio null
// sink: keys (the show's letters, Space, arrows, Escape, Ctrl with the edit letters, Delete), clicks,
// double and Shift clicks on rows, the list and transport buttons, the cue editor opened and left
// every way (Escape, Exit, a change saved), questions answered either way. After every action the
// window must answer within ten seconds, and every few actions the show file must read whole.
// NV_WINDOW_SOAK_SECONDS (default 20) and NV_WINDOW_SOAK_SEED replay or lengthen a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <random>

#include "CueBytes.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "WindowOnSink.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/CueListView.h"
#include "app/ui/MainWindow.h"
#include "cuelist/CueFile.h"
#include "show/ShowControl.h"
#include "support/IniFile.h"

namespace nv::test {
namespace {

TEST(WindowSoak, ARandomRunOverThePlayingWindowKeepsItAnsweringAndTheShowReadable) {
    // A non-empty string from Missing is both the reason to skip and the message shown.
    if (const std::string missing = WindowOnSink::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    // QApplication keeps references to argc and argv for its whole life, so they are static; the
    // application is made once and never deleted, so later tests in the same process reuse it.
    static int argc = 1;
    static char name[] = "window_soak";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);

    WindowOnSink sink;
    ASSERT_TRUE(sink.Failed().empty()) << sink.Failed();
    if (sink.device > 9) GTEST_SKIP() << "the PulseAudio device is number " << sink.device;
    TempDir& dir = sink.dir;
    std::vector<CueRecord> records;
    const double tones[] = {330, 440, 550, 660, 770};
    // Five cues whose files last 1.5, 2.0, 2.5, 3.0 and 3.5 s at different pitches, all on the
    // sink's device; autoAdvance runs 0, 1, 2, 0, 1, so each of the three values occurs.
    for (int i = 0; i < 5; ++i) {
        const QString file = QStringLiteral("t%1.wav").arg(i);
        WriteSine(dir.file("show/" + file), 1.5 + i * 0.5, tones[i], 0.2);
        CueRecord r = SoundCue(QStringLiteral("S%1-Tone %2").arg(i + 1).arg(tones[i]), file);
        r.device = QString::number(sink.device);
        r.autoAdvance = QString::number(i % 3);
        records.push_back(r);
    }
    const QString show = dir.write("show/show.cue", CueFileBytes(records));
    {
        // The settings are written and the file closed in this scope, before WindowProgram reads
        // them; 32 is the value of Qt::Key_Space, the key the loop presses most often.
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "PlayKey", 32);
        ini.UpdateFile();
    }

    // A value that is not a number reads as 0, so the loop never runs and the check that actions
    // is above zero fails.
    const int seconds = qEnvironmentVariableIsSet("NV_WINDOW_SOAK_SECONDS")
                            ? qEnvironmentVariableIntValue("NV_WINDOW_SOAK_SECONDS")
                            : 20;
    // With no seed given, random_device picks one; the printf below shows it so the run can be
    // replayed.
    const unsigned seed = qEnvironmentVariableIsSet("NV_WINDOW_SOAK_SEED")
                              ? static_cast<unsigned>(qEnvironmentVariableIntValue("NV_WINDOW_SOAK_SEED"))
                              : std::random_device{}();
    std::printf("window soak: seed %u, %d s (replay: NV_WINDOW_SOAK_SEED=%u NV_WINDOW_SOAK_SECONDS=%d)\n", seed,
                seconds, seed, seconds);
    std::mt19937 rng(seed);
    // Both ends are inclusive: n(0, 21) has 22 outcomes.
    auto n = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    WindowProgram program(sink.Program(), show);
    MainShow& m = program.mainShow;
    TNVForm1& window = program.window;
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    // Found once and reused; both the editor timer and the file check test whether it is visible.
    auto* dialog = window.findChild<CueEditorDialog*>();
    ASSERT_NE(dialog, nullptr);

    // Questions are answered as they come, Yes or No at random.
    int answered = 0;
    // Modal loops still deliver timer events, so these timers keep running while a click from the
    // main loop is blocked in a question or in the editor, and they are what closes those loops
    // again.
    QTimer answerer;
    answerer.setInterval(30);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Yes or No with equal odds; a box that has neither falls back to its first button, so
            // every question gets closed.
            QAbstractButton* b = box->button(n(0, 1) ? QMessageBox::Yes : QMessageBox::No);
            if (!b) b = box->buttons().value(0);
            ++answered;
            b->click();
        }
    });
    answerer.start();

    // What the editor does once it is up: left by Escape, by Exit, or a change saved.
    QTimer editorHand;
    editorHand.setInterval(40);
    QObject::connect(&editorHand, &QTimer::timeout, [&] {
        // Acts only while the editor itself is the top modal widget, so a question opened over it
        // is left to the answerer.
        if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog) return;
        QApplication::setActiveWindow(dialog);
        // Four outcomes, and 0 and 3 both press Escape, so Escape is chosen half the time and Exit
        // and save a quarter each.
        switch (n(0, 3)) {
            case 0:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case 1:
                dialog->findChild<QPushButton*>(QStringLiteral("btnExit"))->click();
                break;
            case 2: {
                auto* description = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
                // Keeps at most 20 characters and adds one random lowercase letter, so the text
                // changes every time but never grows past 21; setText does not emit textEdited, so
                // the next line emits it by hand.
                description->setText(description->text().left(20) + QChar(u'a' + n(0, 25)));
                emit description->textEdited(description->text());
                dialog->findChild<QPushButton*>(QStringLiteral("btnsave"))->click();
                break;
            }
            default:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
        }
    });
    editorHand.start();

    // Goes to the focused widget as a real key press would, or to the window when nothing has
    // focus.
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QApplication::setActiveWindow(&window);
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(to, k, mods);
    };
    const auto button = [&](const QString& caption) {
        // Clicks every enabled, visible button with that caption, so two matching buttons would
        // both be clicked.
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->text() == caption && b->isEnabled() && b->isVisible()) b->click();
    };
    const auto rowPoint = [&](int row) {
        CueListView* list = window.Cuelist();
        // Centre of the row's column-2 cell, in viewport coordinates, which is what the mouse
        // calls below expect.
        return list->visualRect(list->model()->index(row, 2)).center();
    };

    std::string failure;
    int actions = 0, checks = 0;
    QElapsedTimer run;
    run.start();
    // Ends at the time limit or at the first failure, whichever comes first.
    while (run.elapsed() < seconds * 1000 && failure.empty()) {
        QElapsedTimer one;
        one.start();
        // Read before every action because deleting and adding cues change the count.
        const int rows = m.Show().RowCount();
        // Of the 22 outcomes Space takes 3 and single row clicks 2; 19 to 21 only pump events,
        // giving the show time to play.
        const int pick = n(0, 21);
        switch (pick) {
            case 0:
            case 1:
            case 2:
                key(Qt::Key_Space);
                break;
            case 3:
                key(Qt::Key_Down);
                break;
            case 4:
                key(Qt::Key_Up);
                break;
            case 5: {
                const Qt::Key letters[] = {Qt::Key_A, Qt::Key_E, Qt::Key_S, Qt::Key_F, Qt::Key_D, Qt::Key_R,
                                           Qt::Key_T, Qt::Key_P};
                key(letters[n(0, 7)]);
                break;
            }
            case 6:
                key(Qt::Key_Escape);
                break;
            case 7: {
                const Qt::Key letters[] = {Qt::Key_Z, Qt::Key_C, Qt::Key_V, Qt::Key_S, Qt::Key_X};
                // Shift is added to Ctrl one time in four.
                key(letters[n(0, 4)], n(0, 3) == 0 ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
                break;
            }
            case 8:
                key(Qt::Key_Delete);
                break;
            case 9:
            case 10:
                // Row clicks are skipped on an empty list, because n(0, -1) would be an invalid
                // range for the distribution.
                if (rows > 0)
                    QTest::mouseClick(window.Cuelist()->viewport(), Qt::LeftButton, Qt::NoModifier,
                                      rowPoint(n(0, rows - 1)));
                break;
            case 11:
                if (rows > 0)
                    QTest::mouseDClick(window.Cuelist()->viewport(), Qt::LeftButton, Qt::NoModifier,
                                       rowPoint(n(0, rows - 1)));
                break;
            case 12:
                if (rows > 0)
                    QTest::mouseClick(window.Cuelist()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                                      rowPoint(n(0, rows - 1)));
                break;
            case 13:
                button(QStringLiteral("Edit"));
                break;
            case 14:
                // A new cue is left unsaved: the editor's hand never types a file.
                button(n(0, 1) ? QStringLiteral("Add") : QStringLiteral("Insert"));
                break;
            case 15:
                button(n(0, 1) ? QStringLiteral("Copy") : QStringLiteral("Paste"));
                break;
            case 16:
                window.PlayButton()->click();
                break;
            case 17:
                // Each of the six buttons is clicked with a chance of 1 in 6, so one action may
                // click none, one or several.
                for (const char* b : {"btnStop", "btnStopall", "btnPause", "btnNot", "btnQfade", "FadeAll"})
                    if (n(0, 5) == 0)
                        if (auto* w = window.findChild<QPushButton*>(QString::fromLatin1(b)); w && w->isEnabled())
                            w->click();
                break;
            case 18:
                key(Qt::Key_Z, Qt::ControlModifier);
                break;
            default:
                PumpEvents(n(20, 300));
                break;
        }
        // Runs every time, so queued events from the action are handled inside the timed span.
        PumpEvents(n(5, 60));
        ++actions;
        // The timed span includes any modal loop the action opened, because the click only returns
        // once that loop ends.
        if (one.elapsed() > 10000) failure = "action " + std::to_string(pick) + " held the window for " +
                                             std::to_string(one.elapsed()) + " ms";
        // Runs on every tenth action, and only when neither the editor nor a question is open.
        if (actions % 10 == 0 && !dialog->isVisible() && !QApplication::activeModalWidget()) {
            ++checks;
            CueFile file;
            // A missing file together with an empty list is accepted: the five cues are written
            // back and reloaded so the later actions have rows again.
            if (!QFileInfo::exists(show) && m.Show().RowCount() == 0) {
                // Every cue was deleted and the operator let the empty show go: a new one is made.
                dir.write("show/show.cue", CueFileBytes(records));
                m.Cues().ReadCues(show);
                m.SelectRow(0);
            } else if (!file.Open(show)) {
                failure = "the show file could not be opened";
            } else if (QFileInfo(show).size() % kCueRecordSize != 0) {
                failure = "the show file is not whole records";
            } else {
                try {
                    const std::vector<CueRecord> all = file.ReadAll();
                    // The file and the list must hold the same number of cues; a ReadAll failure
                    // is reported as a failure too, not thrown out of the test.
                    if (static_cast<int>(all.size()) != m.Show().RowCount())
                        failure = "the list shows " + std::to_string(m.Show().RowCount()) + " cues, the file holds " +
                                  std::to_string(all.size());
                } catch (const std::exception& e) {
                    failure = std::string("the show file could not be read: ") + e.what();
                }
            }
        }
    }
    // Stopped before the window closes so they do not answer or act on it while it shuts down.
    answerer.stop();
    editorHand.stop();
    std::printf("window soak: %d actions, %d file checks, %d questions answered in %lld ms\n", actions, checks,
                answered, static_cast<long long>(run.elapsed()));
    EXPECT_TRUE(failure.empty()) << "seed " << seed << ", action " << actions << ": " << failure;
    EXPECT_GT(actions, 0);
    m.Show().StopAll();
    window.close();
}

}  // namespace
}  // namespace nv::test
