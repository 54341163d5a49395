// The cue editor's window offscreen over a real show: which controls each kind shows, a sound cue
// made through the dialog, saved, listed and played, and a cue moved with the arrows.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <functional>

#include "CueBytes.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/ListCommands.h"
#include "app/core/MainShow.h"
#include "app/ui/CueEditorDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WaveformDialog.h"
#include "app/ui/WidgetOperator.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "editor/CueEditor.h"
#include "editor/WaveformScan.h"
#include "show/ShowControl.h"

namespace {

using namespace nv;

// A constant level, two seconds unless told, 16-bit stereo at 44.1 kHz.
void WriteTone(const QString& path, std::int16_t value, double seconds = 2.0) {
    // Each frame holds two 16-bit samples, which is four bytes. Two seconds give 88200 frames and
    // 352800 data bytes.
    const auto frames = static_cast<std::uint32_t>(seconds * 44100), bytes = frames * 4;
    QByteArray b;
    // Appends the low n bytes of v, least significant first, which is the byte order the WAVE
    // header uses.
    auto put = [&b](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    // A 44-byte RIFF/WAVE header. The RIFF size is the 36 header bytes that follow it plus the
    // data. The 16-byte fmt chunk says PCM (format 1), 2 channels, 44100 Hz, a byte rate of
    // 44100*4, a block align of 4 and 16 bits per sample.
    b.append("RIFF");
    put(36 + bytes, 4);
    b.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 4, 4);
    put(4, 2);
    put(16, 2);
    b.append("data");
    put(bytes, 4);
    // Writes frames * 2 samples, left and right, all with the same value, so the signal is a flat
    // level. A negative value goes in as two's complement through the uint16 cast.
    for (std::uint32_t i = 0; i < frames * 2; ++i)
        put(static_cast<std::uint16_t>(value), 2);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

class CueEditorDialogTest : public test::WindowTest {
  protected:
    // Every test gets tone.wav, a level of 12000 out of 32767, in its folder before any program
    // starts.
    CueEditorDialogTest() { WriteTone(dir.file("tone.wav"), 12000); }
    struct Program : test::WindowProgram {
        // Builds the window program from this fixture's program file and show path. A test that
        // wants another show sets show before it makes a Program.
        explicit Program(CueEditorDialogTest& t) : WindowProgram(t.ProgramFile(), t.show) {}
    };
    template <class W>
    static W* Child(QWidget* parent, const char* name) {
        // Looks a control up by object name among all descendants of parent, cast to W.
        return parent->findChild<W*>(QString::fromLatin1(name));
    }
};

TEST_F(CueEditorDialogTest, EachKindShowsItsOwnControls) {
    Program p(*this);
    auto* dialog = p.window.findChild<CueEditorDialog*>();
    ASSERT_NE(dialog, nullptr);
    // sound, video and ports say which groups should be visible for the kind, and label is the
    // expected caption of the second edit.
    struct Case {
        const char* kind;
        bool sound, video, ports;
        const char* label;
    } cases[] = {
        {"2", true, false, false, "Sound file name or Cue #"},
        {"4", false, true, false, "Video file name or Cue #"},
        {"5", false, true, false, "Video file name or Cue #"},
        {"8", false, true, true, "Video file name or Cue #"},
        {"9", true, false, false, "OSC Command:"},
        {"10", true, false, false, "Mixer Mute && Control:"},
        {"3", true, false, false, "DMX Channel @ Level"},
        {"6", true, false, false, "MIDI Command:"},
        {"7", true, false, false, "NV Lighting Command:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case starts a fresh Add with the kind set, and Load then refreshes the dialog from
        // the editor for that kind.
        p.mainShow.Editor().OpenForNew(EditorMode::Add, {});
        p.mainShow.Editor().SetKind(c.kind);
        dialog->Load();
        // isHidden is used because the dialog is not shown here, and isVisible would then be false
        // for every child.
        EXPECT_EQ(!Child<QGroupBox>(dialog, "EqGroup")->isHidden(), c.sound);
        EXPECT_EQ(!Child<QGroupBox>(dialog, "ReverbGroup")->isHidden(), c.sound);
        EXPECT_EQ(!Child<QGroupBox>(dialog, "PositionGroup")->isHidden(), c.video);
        EXPECT_EQ(!Child<QGroupBox>(dialog, "PortsGroup")->isHidden(), c.ports);
        EXPECT_EQ(Child<QLabel>(dialog, "Edit2Label")->text(), c.label);
    }
}

TEST_F(CueEditorDialogTest, ASoundCueMadeInTheDialogIsSavedListedAndPlays) {
    Program p(*this);
    auto* dialog = p.window.findChild<CueEditorDialog*>();
    ASSERT_NE(dialog, nullptr);
    bool filled = false;
    // The dialog runs modally: the operator's typing happens inside its loop.
    test::WhenShown(dialog, [&] {
        Child<QLineEdit>(dialog, "Edit3")->setText("S3");
        Child<QLineEdit>(dialog, "Edit1")->setText("Thunder");
        Child<QLineEdit>(dialog, "Edit2")->setText(dir.file("tone.wav"));
        Child<QLineEdit>(dialog, "Stoptime")->setText("2");
        // The title is read inside the modal loop, while the dialog is open in Add mode.
        filled = dialog->windowTitle() == "Adding a new Cue";
        Child<QPushButton>(dialog, "btnsave")->click();
    });
    // Pressing Add opens the dialog modally. The click returns only after the scripted save has
    // closed it.
    for (QPushButton* b : p.window.findChildren<QPushButton*>())
        if (b->text() == "Add") b->click();
    EXPECT_TRUE(filled);
    EXPECT_FALSE(dialog->isVisible());
    MainShow& m = p.mainShow;
    // The new cue is added as the third row.
    ASSERT_EQ(m.Show().RowCount(), 3);
    // The stored cue name joins the number field and the name field with a dash.
    EXPECT_EQ(m.Cues().CueName(2), "S3-Thunder");
    // The full path was typed, but the cell holds only the file name, because the tone sits beside
    // the show.
    EXPECT_EQ(m.Show().Cell(CueCol::File, 2), "tone.wav") << "a file beside the show is kept by its name";

    m.SelectRow(2);
    p.window.PlayButton()->click();
    // Playing gives the cue a mixer channel, and zero would mean that it never started.
    const audio::DWORD mixer = m.Cues().Runtime().CueMixer[2];
    ASSERT_NE(mixer, 0u);
    EXPECT_EQ(audio::ChannelIsActive(mixer), audio::ACTIVE_PLAYING);
    // Renders ten offline blocks of 4410 frames, two floats each, and keeps the largest magnitude.
    // The tone's level of 12000/32767, about 0.37 of full scale, leaves room above the 0.1 bound.
    std::vector<float> out(4410 * 2);
    float peak = 0;
    for (int i = 0; i < 10; ++i) {
        audio::OfflineAdvance(1, 4410, out.data());
        for (float v : out)
            peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.1f) << "the new cue sounds";
    p.window.close();
}

TEST_F(CueEditorDialogTest, ExitAsksAboutAChangeAndSavesItOnYes) {
    Program p(*this);
    auto* dialog = p.window.findChild<CueEditorDialog*>();
    MainShow& m = p.mainShow;
    m.SelectRow(1);
    test::WhenShown(dialog, [&] {
        Child<QLineEdit>(dialog, "Edit1")->setText("Renamed");
        // setText does not emit textEdited, so the signal is sent by hand for the dialog to treat
        // the name as changed.
        emit Child<QLineEdit>(dialog, "Edit1")->textEdited("Renamed");
        // Exit asks about the change; the operator answers the box when it shows.
        auto* answer = new QTimer(dialog);
        answer->setInterval(20);
        QObject::connect(answer, &QTimer::timeout, [answer] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    answer->stop();
                    box->button(QMessageBox::Yes)->click();
                }
        });
        answer->start();
        Child<QPushButton>(dialog, "btnExit")->click();
    });
    // Edit opens the dialog on the selected row 1.
    for (QPushButton* b : p.window.findChildren<QPushButton*>())
        if (b->text() == "Edit") b->click();
    EXPECT_FALSE(dialog->isVisible());
    // The check uses endsWith because the stored name may carry the cue number in front, as
    // S3-Thunder did.
    EXPECT_TRUE(m.Cues().CueName(1).endsWith("Renamed")) << m.Cues().CueName(1).toStdString();
    p.window.close();
}

TEST_F(CueEditorDialogTest, TheArrowsMoveTheCueInTheListAndTheEditUndoesEachPress) {
    // Three plain cues, named Cue 1 to Cue 3 in the list, replace the fixture's show before the
    // program is built.
    show = dir.write("show.cue", test::CueFileBytes(test::PlainCues(3)));
    Program p(*this);
    auto* dialog = p.window.findChild<CueEditorDialog*>();
    MainShow& m = p.mainShow;
    m.SelectRow(1);
    QStringList seen;
    bool saveOff = false;
    test::WhenShown(dialog, [&] {
        auto* cuenum = Child<QLineEdit>(dialog, "Cuenum");
        EXPECT_EQ(Child<QPushButton>(dialog, "CueUp")->toolTip(), "Move Up");
        // Up on row 1 moves Cue 2 to the top. The position field then reads 1, so it counts from
        // one.
        Child<QPushButton>(dialog, "CueUp")->click();
        seen << cuenum->text() << m.Cues().CueName(0);
        // After a move, save is disabled.
        saveOff = !Child<QPushButton>(dialog, "btnsave")->isEnabled();
        // A typed position: either arrow takes the cue there.
        cuenum->setText("3");
        // Typing 3 only sets a target, and the tooltip changes to say so. The next arrow, whatever
        // its direction, takes the cue to position 3, the last row, leaving Cue 1, Cue 3, Cue 2.
        emit cuenum->textEdited("3");
        seen << cuenum->toolTip();
        Child<QPushButton>(dialog, "CueUp")->click();
        seen << cuenum->text() << m.Cues().CueName(2);
        Child<QPushButton>(dialog, "btnExit")->click();
    });
    for (QPushButton* b : p.window.findChildren<QPushButton*>())
        if (b->text() == "Edit") b->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(seen, (QStringList{"1", "Cue 2", "Cue will move to this position when an arrow is clicked.",
                                 "3", "Cue 2"}));
    EXPECT_TRUE(saveOff) << "after a move the dialog is left with Exit";
    EXPECT_EQ(m.Cues().CueName(1), "Cue 3");
    // Each arrow press is its own undo step. The first Undo puts Cue 2 back at the top, and the
    // second restores the original order.
    m.List().Undo();
    EXPECT_EQ(m.Cues().CueName(0), "Cue 2") << "the typed move is one step";
    m.List().Undo();
    EXPECT_EQ((QStringList{m.Cues().CueName(0), m.Cues().CueName(1), m.Cues().CueName(2)}),
              (QStringList{"Cue 1", "Cue 2", "Cue 3"}));
    p.window.close();
}

TEST_F(CueEditorDialogTest, DeleteInTheEditorDeletesItsCueOnYesAndLeaves) {
    show = dir.write("show.cue", test::CueFileBytes(test::PlainCues(3)));
    Program p(*this);
    auto* dialog = p.window.findChild<CueEditorDialog*>();
    MainShow& m = p.mainShow;
    m.SelectRow(1);
    QString asked;
    test::WhenShown(dialog, [&] {
        auto* answer = new QTimer(dialog);
        answer->setInterval(20);
        QObject::connect(answer, &QTimer::timeout, [answer, &asked] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    answer->stop();
                    asked = box->text();
                    box->button(QMessageBox::Yes)->click();
                }
        });
        answer->start();
        Child<QPushButton>(dialog, "btndelete")->click();
    });
    for (QPushButton* b : p.window.findChildren<QPushButton*>())
        if (b->text() == "Edit") b->click();
    // The question numbers the cue from one, so row 1 is Cue #2.
    EXPECT_EQ(asked, "Delete Cue #2?");
    EXPECT_FALSE(dialog->isVisible()) << "a deleted cue's editor closes";
    // Cue 2 is gone, so Cue 3 moves up to row 1.
    ASSERT_EQ(m.Show().RowCount(), 2);
    EXPECT_EQ(m.Cues().CueName(1), "Cue 3");
    p.window.close();
}

}  // namespace

namespace nv {
namespace {

// Opens the editor with Add, names `file` and presses "Start/Stop"; `inPlot` runs in the waveform
// window once its scan is done and its picture drawn, and must close it. `afterPlot` runs in the
// editor when the window is closed, before the editor is left.
void RunPlot(test::WindowProgram& p, const QString& file, const std::function<void(WaveformDialog*)>& inPlot,
             const std::function<void(CueEditorDialog*)>& afterPlot) {
    auto* dialog = p.window.findChild<CueEditorDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Everything below runs inside the editor's modal loop, which the Add press at the end of
    // RunPlot opens.
    test::WhenShown(dialog, [&, dialog] {
        dialog->findChild<QLineEdit*>("Edit1")->setText("Tone");
        dialog->findChild<QLineEdit*>("Edit2")->setText(file);
        // The window is made at the first press; it is looked for once it exists.
        QTimer::singleShot(0, dialog, [&, dialog] {
            // The window is found by its object name as a plain widget and then cast to its own
            // type.
            auto* made = static_cast<WaveformDialog*>(dialog->findChild<QWidget*>("Tfileplot"));
            ASSERT_NE(made, nullptr);
            test::WhenShown(made, [&, made] {
                QElapsedTimer t;
                t.start();
                // The scan fills in while events are pumped. The loop gives up after ten seconds,
                // and the picture is then redrawn from whatever was scanned.
                while (!made->Scan().Done() && t.elapsed() < 10000)
                    QCoreApplication::processEvents();
                made->Redraw();
                inPlot(made);
            });
        });
        // The press returns only when inPlot has closed the window. Only then does afterPlot read
        // the editor.
        dialog->findChild<QPushButton*>("btnStartStop")->click();
        afterPlot(dialog);
        // Rejected leaves the editor without saving, which lets the Add click below return.
        dialog->done(QDialog::Rejected);
    });
    for (QPushButton* b : p.window.findChildren<QPushButton*>())
        if (b->text() == "Add") b->click();
}

// "Start/Stop" on a sound cue opens the waveform over its file; a stop set there reaches the
// editor at once, and Close hands back the section.
TEST_F(CueEditorDialogTest, StartStopOpensTheWaveformAndTakesItsSection) {
    Program p(*this);
    QString stopDuringPlot, startAfter, stopAfter;
    int columnsScanned = 0;
    RunPlot(
        p, dir.file("tone.wav"),
        [&](WaveformDialog* plot) {
            columnsScanned = plot->Scan().Filled();
            // The window's picture is saved into the NV_SCREENSHOT_DIR folder for viewing; no
            // check reads it back.
            QDir().mkpath(QStringLiteral(NV_SCREENSHOT_DIR));
            plot->grab().save(QStringLiteral(NV_SCREENSHOT_DIR "/waveform-window.png"));
            plot->findChild<QPushButton*>("stopleft")->click();
            // The stop time is read through the plot's parent, the editor, while the window is
            // still open.
            stopDuringPlot = plot->parentWidget()->findChild<QLineEdit*>("Stoptime")->text();
            plot->findChild<QPushButton*>("btnClose")->click();
        },
        [&](CueEditorDialog* dialog) {
            startAfter = Child<QLineEdit>(dialog, "starttime")->text();
            stopAfter = Child<QLineEdit>(dialog, "Stoptime")->text();
        });
    // The two-second tone fills the box; one step left of its end is a hundredth before it.
    EXPECT_EQ(columnsScanned, WaveformDialog::kBoxWidth);
    EXPECT_EQ(stopDuringPlot, "1.99") << "a stop set in the window reaches the editor at once";
    EXPECT_EQ(stopAfter, "1.99");
    // The start is left at zero because only the stop was moved.
    EXPECT_EQ(startAfter, "0.00");
    p.window.close();
}

// What the operator sees of a short sound: its envelope across the whole box and the stop marker
// at its end, with its time, inside the box.
TEST_F(CueEditorDialogTest, AShortSoundFillsTheWaveformAndItsEndStaysInTheBox) {
    ::WriteTone(dir.file("three.wav"), 12000, 3.0);
    Program p(*this);
    QImage picture;
    RunPlot(
        p, dir.file("three.wav"),
        [&](WaveformDialog* plot) {
            // copy() takes a deep copy of the picture before Close.
            picture = plot->Picture().copy();
            plot->findChild<QPushButton*>("btnClose")->click();
        },
        [](CueEditorDialog*) {});
    ASSERT_EQ(picture.width(), WaveformDialog::kBoxWidth);
    const QRgb lime = qRgb(0, 255, 0), yellow = qRgb(255, 255, 0);
    // centre is the middle row of the box, the level that the envelope spreads around.
    const int centre = WaveformDialog::kBoxHeight / 2;
    // The envelope in every column the markers leave free, from the left edge to the right.
    int flat = 0;
    // Columns 0 and kBoxWidth-1 are left out. A column counts as flat when neither the pixel 3
    // above the centre nor the pixel 5 below it is lime.
    for (int x = 1; x < WaveformDialog::kBoxWidth - 1; ++x)
        flat += picture.pixel(x, centre - 3) != lime && picture.pixel(x, centre + 5) != lime;
    EXPECT_LE(flat, 2) << "columns with no envelope (the start and mark lines may cover one each)";
    // The stop marker: a yellow line down the box's last column, its time in yellow left of it.
    int line = 0;
    // Every pixel down the last column must be yellow.
    for (int y = 0; y < WaveformDialog::kBoxHeight; ++y)
        line += picture.pixel(WaveformDialog::kBoxWidth - 1, y) == yellow;
    EXPECT_EQ(line, WaveformDialog::kBoxHeight) << "the end marker on the box's last column";
    int label = 0;
    // The label is looked for in rows 20 to 49 and in the 58 columns that end two short of the
    // right edge. More than ten yellow pixels there count as text.
    for (int y = 20; y < 50; ++y)
        for (int x = WaveformDialog::kBoxWidth - 60; x < WaveformDialog::kBoxWidth - 2; ++x)
            label += picture.pixel(x, y) == yellow;
    EXPECT_GT(label, 10) << "the stop's time is written inside the box";
    p.window.close();
}

}  // namespace
}  // namespace nv
