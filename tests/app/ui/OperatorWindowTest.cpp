// The main window driven as an operator drives it, offscreen over the offline engine: keys go to
// the widget that has the focus, clicks to the list's cells, and the cue editor is worked through
// its fields and its Alt keys. Each test holds one fault an operator met: a cue saved in the
// editor that the next Play left silent, Escape throwing edits away, Ctrl+Z dead until the menu
// was opened, Ctrl+S cutting a playing cue, a double click passing the Go guard.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "CueBytes.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/CueListView.h"
#include "app/ui/MainWindow.h"
#include "app/ui/RunningCues.h"
#include "audio/engine/Audio.h"
#include "cuelist/CueFile.h"
#include "show/ShowControl.h"
#include "support/IniFile.h"

namespace nv {
namespace {

// `seconds` of a constant level, 16-bit stereo at 44.1 kHz.
void WriteTone(const QString& path, double seconds, std::int16_t value, int channels = 2) {
    const auto frames = static_cast<std::uint32_t>(seconds * 44100),
               bytes = frames * 2 * static_cast<std::uint32_t>(channels);
    QByteArray b;
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    b.append("RIFF");
    put(36 + bytes, 4);
    b.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(channels), 2);
    put(44100, 4);
    put(44100 * 2 * static_cast<std::uint32_t>(channels), 4);
    put(2 * static_cast<std::uint32_t>(channels), 2);
    put(16, 2);
    b.append("data");
    put(bytes, 4);
    for (std::uint32_t i = 0; i < frames * static_cast<std::uint32_t>(channels); ++i)
        put(static_cast<std::uint16_t>(value), 2);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

// Answers every message box that shows with `answer` and keeps their titles.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer) {
        timer_.setInterval(15);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    titles << box->windowTitle();
                    QAbstractButton* b = box->button(answer);
                    if (!b) b = box->buttons().value(0);
                    b->click();
                }
        });
        timer_.start();
    }
    QStringList titles;

  private:
    QTimer timer_;
};

class OperatorWindowTest : public test::WindowTest {
  protected:
    OperatorWindowTest() {
        WriteTone(dir.file("tone.wav"), 3.0, 12000);
        WriteTone(dir.file("other.wav"), 3.0, 9000);
        CueRecord first = test::SoundCue(QStringLiteral("S1-Tone"), QStringLiteral("tone.wav"));
        show = dir.write("show.cue", test::CueFileBytes({first}));
        // Space is the Play key, as the operators who met these faults had it.
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteInteger("Settings", "PlayKey", 32);
        ini.UpdateFile();
    }

    struct Program : test::WindowProgram {
        explicit Program(OperatorWindowTest& t) : WindowProgram(t.ProgramFile(), t.show) {
            window.activateWindow();
            QTest::qWaitForWindowActive(&window);
        }
        CueEditorDialog* Editor() { return window.findChild<CueEditorDialog*>(); }
        QPushButton* ListButton(const QString& caption) {
            for (QPushButton* b : window.findChildren<QPushButton*>())
                if (b->text() == caption) return b;
            return nullptr;
        }
        // A key as the keyboard gives it: to the widget that has the focus.
        void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            QTest::keyClick(to, key, modifiers);
        }
        bool Sounding(int row) {
            const audio::DWORD mixer = mainShow.Cues().Runtime().CueMixer[static_cast<std::size_t>(row)];
            if (!mixer || audio::ChannelIsActive(mixer) != audio::ACTIVE_PLAYING) return false;
            std::vector<float> out(4410 * 2);
            float peak = 0;
            for (int i = 0; i < 5; ++i) {
                audio::OfflineAdvance(1, 4410, out.data());
                for (float v : out)
                    peak = std::max(peak, std::fabs(v));
            }
            return peak > 0.1f;
        }
    };

    // Runs `act` once the modal dialog is on screen and has the keyboard.
    static void WhenActive(QDialog* dialog, std::function<void()> act) {
        test::WhenShown(dialog, [dialog, act] {
            QApplication::setActiveWindow(dialog);
            act();
        });
    }

    template <class W>
    static W* Child(QWidget* parent, const char* name) {
        return parent->findChild<W*>(QString::fromLatin1(name));
    }
};

// The editor left each way an operator leaves it; the next Space sounds the cue the editor worked
// on, nobody having touched the list.
TEST_F(OperatorWindowTest, TheNextSpaceAfterTheEditorSoundsItsCueWithoutTouchingTheList) {
    struct Case {
        const char* what;
        const char* button;  // the list button that opens the editor
        bool newCue;         // a cue is typed in and saved with Alt+A
        Qt::Key leave;       // how the editor is left when nothing is saved
        int row;             // the cue that must sound
    } cases[] = {
        {"a new cue saved with Alt+A", "Add", true, Qt::Key_unknown, 1},
        {"the cue opened and left with Alt+E", "Edit", false, Qt::Key_E, 0},
        {"the cue opened and left with Escape", "Edit", false, Qt::Key_Escape, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("show.cue", test::CueFileBytes({test::SoundCue("S1-Tone", "tone.wav")}));
        Program p(*this);
        CueEditorDialog* dialog = p.Editor();
        ASSERT_NE(dialog, nullptr);
        BoxAnswerer boxes(QMessageBox::Ok);
        WhenActive(dialog, [&] {
            if (c.newCue) {
                QTest::keyClicks(Child<QLineEdit>(dialog, "Edit1"), "Other");
                Child<QLineEdit>(dialog, "Edit2")->setFocus();
                QTest::keyClicks(Child<QLineEdit>(dialog, "Edit2"), dir.file("other.wav"));
                QTest::keyClick(dialog, Qt::Key_A, Qt::AltModifier);
            } else {
                QTest::keyClick(dialog, c.leave, c.leave == Qt::Key_E ? Qt::AltModifier : Qt::NoModifier);
            }
        });
        p.ListButton(QString::fromLatin1(c.button))->click();
        ASSERT_FALSE(dialog->isVisible());
        EXPECT_EQ(boxes.titles, QStringList{}) << "the editor asked or complained";
        ASSERT_EQ(p.mainShow.Show().RowCount(), c.newCue ? 2 : 1);
        p.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
        p.Key(Qt::Key_Space);
        EXPECT_TRUE(p.Sounding(c.row)) << "the Play after the editor was silent";
        EXPECT_EQ(p.window.PlayButton()->text().section('\n', 1), QStringLiteral("#%1").arg(c.row + 1))
            << "Play names another cue than the one that played";
        p.mainShow.Show().StopAll();
        p.window.close();
    }
}

// A sound cue whose file went missing is not silent about it: the status row says why.
TEST_F(OperatorWindowTest, APlayThatCannotSoundSaysWhyInTheStatusRow) {
    dir.write("show.cue", test::CueFileBytes({test::SoundCue("S1-Gone", "gone.wav")}));
    // Selecting it says so in a box, which the operator closes.
    BoxAnswerer ok(QMessageBox::Ok);
    Program p(*this);
    p.Key(Qt::Key_Space);
    auto* row = p.window.findChild<QLabel*>(QStringLiteral("StatusRowText"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "Cue 1 did not play: its sound file \"gone.wav\" was not found.");
    p.window.close();
}

TEST_F(OperatorWindowTest, EscapeWithAChangeAsksAndKeepsTheChangeOnYes) {
    Program p(*this);
    CueEditorDialog* dialog = p.Editor();
    BoxAnswerer yes(QMessageBox::Yes);
    WhenActive(dialog, [&] {
        auto* name = Child<QLineEdit>(dialog, "Edit1");
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "Renamed");
        QTest::keyClick(name, Qt::Key_Escape);
    });
    p.ListButton("Edit")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(yes.titles, QStringList{"Unsaved Changes"});
    EXPECT_EQ(p.mainShow.Cues().CueName(0), "S1-Renamed");
    p.window.close();
}

// A new show left with Escape before its first cue: the question about the empty list comes, No
// deletes the file, and no empty backup is left beside it.
TEST_F(OperatorWindowTest, EscapeOnANewShowAsksAboutTheEmptyListAndLeavesNoEmptyFile) {
    Program p(*this);
    const QString made = dir.file("new.cue");
    QString error;
    ASSERT_TRUE(p.mainShow.Cues().CreateEmpty(made, error)) << error.toStdString();
    CueEditorDialog* dialog = p.Editor();
    BoxAnswerer no(QMessageBox::No);
    WhenActive(dialog, [&] { QTest::keyClick(dialog, Qt::Key_Escape); });
    p.ListButton("Add")->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(no.titles, QStringList{"Empty Cue list"});
    p.window.close();
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_EQ(QDir(dir.path()).entryList({"new*"}), QStringList{}) << "an empty backup was left";
}

TEST_F(OperatorWindowTest, CtrlZUndoesWithoutTheMenuBeingOpened) {
    Program p(*this);
    // The Edit menu opened once while there was nothing to undo.
    auto* undo = p.window.findChild<QAction*>(QStringLiteral("menUndo"));
    ASSERT_NE(undo, nullptr);
    for (QMenu* m : p.window.menuBar()->findChildren<QMenu*>())
        if (m->actions().contains(undo)) emit m->aboutToShow();
    const QByteArray before = test::TempDir::read(show);
    p.ListButton("Copy")->click();
    p.ListButton("Paste")->click();
    ASSERT_EQ(p.mainShow.Show().RowCount(), 2);
    EXPECT_EQ(undo->text(), "&Undo Paste 1 cue");
    p.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(p.mainShow.Show().RowCount(), 1);
    EXPECT_EQ(test::TempDir::read(show), before);
    p.Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.mainShow.Show().RowCount(), 2);
    p.window.close();
}

// Letters with Ctrl or Alt are the window's; alone they are the show's.
TEST_F(OperatorWindowTest, LettersWithCtrlOrAltNeverTouchAPlayingCue) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stops;
    } cases[] = {
        {Qt::Key_S, Qt::ControlModifier, false}, {Qt::Key_S, Qt::AltModifier, false},
        {Qt::Key_A, Qt::ControlModifier, false}, {Qt::Key_R, Qt::ControlModifier, false},
        {Qt::Key_S, Qt::NoModifier, true},
    };
    Program p(*this);
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        p.mainShow.SelectRow(0);
        p.Key(Qt::Key_Space);
        ASSERT_TRUE(p.Sounding(0));
        p.Key(c.key, c.modifiers);
        // A menu Alt opened is closed again before the check.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        EXPECT_EQ(!p.Sounding(0), c.stops);
        p.mainShow.Show().StopAll();
    }
    p.window.close();
}

TEST_F(OperatorWindowTest, AltWithAMenuLetterOpensThatMenuAndPlaysNothing) {
    Program p(*this);
    const struct {
        Qt::Key key;
        const char* menu;
    } menus[] = {{Qt::Key_F, "&File"}, {Qt::Key_E, "&Edit"}, {Qt::Key_O, "&Options"}, {Qt::Key_H, "&Help"}};
    for (const auto& m : menus) {
        SCOPED_TRACE(m.menu);
        p.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
        p.Key(m.key, Qt::AltModifier);
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(open, nullptr) << "no menu opened";
        EXPECT_EQ(open->title(), m.menu);
        open->close();
        EXPECT_FALSE(p.mainShow.Cues().Runtime().CueRunning[0]);
    }
    p.window.close();
}

TEST_F(OperatorWindowTest, ADoubleClickWithinTheGoGuardFiresOnce) {
    IniFile ini(dir.file("program/norvane.ini"));
    ini.WriteInteger("Settings", "GoGuard", 5000);
    ini.UpdateFile();
    Program p(*this);
    int plays = 0;
    p.mainShow.Show().Hooks().syncEcho = [&](const QString& text) { plays += text == "play"; };
    CueListView* list = p.window.Cuelist();
    const QPoint cell = list->visualRect(list->model()->index(0, 2)).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_TRUE(p.Sounding(0));
    p.mainShow.Show().StopAll();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    EXPECT_EQ(plays, 1);
    EXPECT_FALSE(p.Sounding(0)) << "the second double click within the guard fired the cue again";
    p.mainShow.Show().Hooks().syncEcho = nullptr;
    p.window.close();
}

// Set Defaults' "Cue Type: Video" (stored as its place in the list, 2) makes Add open a video cue.
TEST_F(OperatorWindowTest, TheDefaultCueTypeVideoOpensAVideoCue) {
    IniFile ini(dir.file("program/norvane.ini"));
    ini.WriteInteger("Settings", "CueType", 2);
    ini.UpdateFile();
    Program p(*this);
    CueEditorDialog* dialog = p.Editor();
    QString kind;
    WhenActive(dialog, [&] {
        kind = Child<QComboBox>(dialog, "TypeComboBox")->currentText();
        QTest::keyClick(dialog, Qt::Key_E, Qt::AltModifier);
    });
    p.ListButton("Add")->click();
    EXPECT_EQ(kind, "Video");
    p.window.close();
}

TEST_F(OperatorWindowTest, ShiftAndTheRightButtonDeleteTheCueUnderThePointerAfterAsking) {
    dir.write("show.cue", test::CueFileBytes({test::SoundCue("S1-Tone", "tone.wav"),
                                              test::SoundCue("S2-Other", "other.wav")}));
    Program p(*this);
    BoxAnswerer yes(QMessageBox::Yes);
    CueListView* list = p.window.Cuelist();
    const QPoint cell = list->visualRect(list->model()->index(1, 2)).center();
    QTest::mousePress(list->viewport(), Qt::RightButton, Qt::ShiftModifier, cell);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, Qt::ShiftModifier, cell);
    EXPECT_EQ(yes.titles, QStringList{"Deleting a Cue"});
    ASSERT_EQ(p.mainShow.Show().RowCount(), 1);
    EXPECT_EQ(p.mainShow.Cues().CueName(0), "S1-Tone");
    p.window.close();
}

// What a new user sees: the empty list says what to do, and buttons that could do nothing are off.
TEST_F(OperatorWindowTest, TheEmptyWindowSaysWhatToDoAndOffersOnlyWhatCanAct) {
    Program p(*this);
    const QStringList buttons = {"Add", "Insert", "Edit", "Delete", "Copy", "Paste"};
    const auto enabled = [&] {
        QStringList on;
        for (const QString& b : buttons)
            if (p.ListButton(b)->isEnabled()) on << b;
        return on;
    };
    EXPECT_EQ(enabled(), (QStringList{"Add", "Insert", "Edit", "Delete", "Copy"}));
    p.ListButton("Copy")->click();
    EXPECT_TRUE(p.ListButton("Paste")->isEnabled());

    QString error;
    ASSERT_TRUE(p.mainShow.Cues().CreateEmpty(dir.file("fresh.cue"), error));
    EXPECT_EQ(enabled(), (QStringList{"Add", "Insert", "Paste"}));
    EXPECT_TRUE(p.window.Cuelist()->EmptyText().contains("Click Add"));
    EXPECT_FALSE(p.window.PlayButton()->isEnabled());
    EXPECT_EQ(p.window.PlayButton()->text(), "&Play") << "Play still names a cue of the show before";
    p.window.close();
}

// The running cue shows how far it has come and how long it has left.
TEST_F(OperatorWindowTest, TheRunningCueShowsItsTimePlayedAndLeft) {
    Program p(*this);
    p.Key(Qt::Key_Space);
    ASSERT_TRUE(p.Sounding(0));
    auto* running = p.window.findChild<RunningCues*>();
    ASSERT_NE(running, nullptr);
    const std::vector<RunningCues::Entry> entries = running->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].row, 0);
    EXPECT_EQ(entries[0].name, "S1-Tone");
    EXPECT_NEAR(entries[0].played, 0.5, 0.15);
    EXPECT_NEAR(entries[0].played + entries[0].left, 3.0, 0.05);
    p.mainShow.Show().StopAll();
    EXPECT_TRUE(running->Entries().empty());
    p.window.close();
}

// An empty sound file is refused as empty, not for its stop time.
TEST_F(OperatorWindowTest, AnEmptySoundFileIsRefusedAsEmpty) {
    dir.write("empty.wav", "");
    Program p(*this);
    CueEditorDialog* dialog = p.Editor();
    BoxAnswerer ok(QMessageBox::No);
    WhenActive(dialog, [&] {
        Child<QLineEdit>(dialog, "Edit1")->setText("Nothing");
        Child<QLineEdit>(dialog, "Edit2")->setText(dir.file("empty.wav"));
        Child<QPushButton>(dialog, "btnsave")->click();
        QTimer::singleShot(300, dialog, [dialog] { Child<QPushButton>(dialog, "btnExit")->click(); });
    });
    p.ListButton("Add")->click();
    ASSERT_FALSE(ok.titles.isEmpty());
    EXPECT_EQ(ok.titles.first(), "Empty File");
    EXPECT_EQ(p.mainShow.Show().RowCount(), 1);
    p.window.close();
}

// The editor opens where the operator left it, in this run and the next.
TEST_F(OperatorWindowTest, TheEditorOpensWhereItWasLeft) {
    QPoint opened;
    {
        Program p(*this);
        CueEditorDialog* dialog = p.Editor();
        WhenActive(dialog, [&] {
            dialog->move(dialog->pos() + QPoint(37, 23));
            opened = dialog->pos();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        p.ListButton("Edit")->click();
        p.window.close();
    }
    Program p(*this);
    CueEditorDialog* dialog = p.Editor();
    QPoint reopened;
    WhenActive(dialog, [&] {
        reopened = dialog->pos();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    p.ListButton("Edit")->click();
    EXPECT_EQ(reopened, opened);
    p.window.close();
}

// The speaker grid is reachable for a surround file on a stereo output: it chooses which of the
// file's channel pairs the front speakers play. A stereo file there has no choice to make.
TEST_F(OperatorWindowTest, TheSpeakerGridIsOfferedWhenItHoldsAChoice) {
    WriteTone(dir.file("six.wav"), 1.0, 9000, 6);
    dir.write("show.cue", test::CueFileBytes({test::SoundCue("S1-Tone", "tone.wav"), test::SoundCue("S2-Six", "six.wav")}));
    Program p(*this);
    CueEditorDialog* dialog = p.Editor();
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        p.mainShow.SelectRow(row);
        bool offered = false;
        WhenActive(dialog, [&] {
            offered = Child<QCheckBox>(dialog, "SMatrix")->isEnabled();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        p.ListButton("Edit")->click();
        EXPECT_EQ(offered, row == 1);
    }
    p.window.close();
}

}  // namespace
}  // namespace nv
