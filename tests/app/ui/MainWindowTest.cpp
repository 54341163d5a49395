// The main window offscreen over a real show: what the operator sees after start-up, a row
// click, a scheme change, and the close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "FreePort.h"
#include "JackTestServer.h"
#include "MidiTestClient.h"
#include "UiTestSupport.h"
#include "WindowProgram.h"
#include "app/core/MainShow.h"
#include "app/ui/CueListView.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WidgetOperator.h"
#include "audio/engine/Engine.h"
#include "remote/midi/MidiLink.h"
#include "show/KeyControl.h"
#include "show/ShowControl.h"
#include "support/IniFile.h"

namespace {

using namespace nv;

QAction* FindAction(QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

class MainWindowTest : public test::WindowTest {
  protected:
    MainWindowTest() : WindowTest(3) {
        std::vector<CueRecord> records = test::PlainCues(3);
        records[1].name = "Q7-Storm";
        show = dir.write("show.cue", test::CueFileBytes(records));
    }

    // The program as main() builds it, with the window shown and the show opened.
    struct Program : test::WindowProgram {
        explicit Program(MainWindowTest& t) : WindowProgram(t.ProgramFile(), t.show) {}
    };
};

QStringList Entries(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isChecked() ? "*" : "") + a->text();
    return out;
}

TEST_F(MainWindowTest, MidiPortMenusListThePortsAndChoosingAnOutputOffersMidiCues) {
    if (!test::JackTestServer::Installed()) GTEST_SKIP() << "jackd is not installed";
    test::JackTestServer jack;
    QString why;
    ASSERT_TRUE(jack.Start(&why)) << why.toStdString();
    test::MidiTestClient client(RtMidi::UNIX_JACK, "nvui");
    client.OpenNotes();
    client.OpenRecorder();
    {
        IniFile ini(dir.file("program/norvane.ini"));
        ini.WriteString("Settings", "MidiInPort", client.NotesPort());
        ini.UpdateFile();
    }
    Program p(*this);
    auto* in = p.window.findChild<QMenu*>(QStringLiteral("menMidiIn"));
    auto* out = p.window.findChild<QMenu*>(QStringLiteral("menMidiOut"));
    ASSERT_TRUE(in && out);
    ASSERT_TRUE(p.mainShow.Remote().Midi()->InputOpen());
    emit in->aboutToShow();
    emit out->aboutToShow();
    EXPECT_EQ(Entries(in), (QStringList{"None", "*nvui:notes"}));
    EXPECT_EQ(Entries(out), (QStringList{"*None", "nvuirec:rec"}));
    EXPECT_FALSE(p.mainShow.Show().Kinds().Captions().contains("Midi Output"));

    out->actions().at(1)->trigger();
    EXPECT_TRUE(p.mainShow.Remote().Midi()->OutputOpen());
    EXPECT_TRUE(p.mainShow.Remote().Midi()->InputOpen()) << "choosing the output opens the input again";
    EXPECT_EQ(p.mainShow.Show().Kinds().Captions().last(), "Midi Output");
    emit out->aboutToShow();
    EXPECT_EQ(Entries(out), (QStringList{"None", "*nvuirec:rec"}));

    in->actions().at(0)->trigger();
    EXPECT_FALSE(p.mainShow.Remote().Midi()->InputOpen());
    EXPECT_TRUE(p.mainShow.Remote().Midi()->OutputOpen());
}

TEST_F(MainWindowTest, ShowsTheShowAndFollowsTheOperator) {
    Program p(*this);
    MainShow& mainShow = p.mainShow;
    TNVForm1& window = p.window;

    EXPECT_EQ(window.windowTitle(), "Norvane Veltra Plus - using show.cue");
    EXPECT_EQ(window.Cuelist()->model()->rowCount(), 3);
    EXPECT_EQ(window.PlayButton()->text(), "&Play\n#1");
    EXPECT_EQ(mainShow.Cues().Grid().Cell(2, 0).background, SysColor::Cream) << "row 1 is highlighted";

    emit window.Cuelist()->rowClicked(1);
    EXPECT_EQ(mainShow.Cues().CurrentRow, 1);
    EXPECT_EQ(mainShow.Cues().Grid().Cell(2, 1).background, SysColor::Cream);
    EXPECT_NE(mainShow.Cues().Grid().Cell(2, 0).background, SysColor::Cream)
        << "the old highlight is restored";

    FindAction(&window, "Cue Call")->trigger();
    EXPECT_EQ(window.PlayButton()->text(), "&Play\nQ7");

    FindAction(&window, "Black")->trigger();
    EXPECT_EQ(mainShow.Cues().Grid().Cell(2, 2).background, SysColor::Black);

    window.close();
    IniFile ini(dir.file("program/norvane.ini"));
    EXPECT_EQ(ini.ReadInteger("Settings", "DarkColor", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Settings", "PlayCaption", -1), 1);
    EXPECT_EQ(ini.ReadString("Settings", "Style", ""), p.styles.ActiveStyle());
}

}  // namespace

namespace nv {
namespace {

TEST_F(MainWindowTest, TransportButtonsReachTheShow) {
    Program p(*this);
    MainShow& mainShow = p.mainShow;
    TNVForm1& window = p.window;

    // Line 1 is a delay cue: Play starts its countdown, Stop All ends it.
    ASSERT_TRUE(window.PlayButton()->isEnabled());
    window.PlayButton()->click();
    EXPECT_TRUE(mainShow.Cues().Runtime().CueRunning[0]);
    auto* stopAll = window.findChild<QPushButton*>(QStringLiteral("btnStopall"));
    ASSERT_NE(stopAll, nullptr);
    stopAll->click();
    EXPECT_FALSE(mainShow.Cues().Runtime().CueRunning[0]);
    EXPECT_EQ(window.PlayButton()->text(), "&Play\n#1");
    window.close();
}

// A peer's fault reaches the operator in the status row, never as a box: the window stays usable and
// a flood of the same fault is one line.
TEST_F(MainWindowTest, NoticesShowInTheStatusRowWithoutABox) {
    Program p(*this);
    auto* row = p.window.findChild<QLabel*>(QStringLiteral("StatusRowText"));
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < 50; ++i)
        p.op.Notice(QStringLiteral("video"), QStringLiteral("Main Video player is Disconnected."));
    EXPECT_EQ(row->text(), "Main Video player is Disconnected. (+49 more)");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    p.op.Notice(QStringLiteral("osc"), QStringLiteral("\"goto 9\" could not be recognized"), NoticeLevel::Error);
    EXPECT_EQ(row->text(), "\"goto 9\" could not be recognized");
    p.window.close();
}

// The Recent list behind the status row reads like the row: every notice, latest first, repeats
// folded, and none greyed out (a disabled entry is drawn too faint to read).
TEST_F(MainWindowTest, TheRecentListReadsEveryNoticeLatestFirst) {
    Program p(*this);
    for (int i = 0; i < 3; ++i)
        p.op.Notice(QStringLiteral("video"), QStringLiteral("Main Video player is Disconnected."));
    p.op.Notice(QStringLiteral("osc"), QStringLiteral("\"goto 9\" could not be recognized"),
                NoticeLevel::Error);
    QStringList entries;
    QStringList greyed;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* list = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!list) return;
        poll.stop();
        for (QAction* a : list->actions()) {
            entries << a->text();
            if (!a->isEnabled()) greyed << a->text();
        }
        list->close();
    });
    poll.start();
    p.window.findChild<QToolButton*>(QStringLiteral("StatusRowRecent"))->click();
    EXPECT_EQ(entries, (QStringList{"[osc] \"goto 9\" could not be recognized",
                                    "[video] Main Video player is Disconnected. (+2 more)"}));
    EXPECT_EQ(greyed, QStringList{}) << "entries drawn greyed out";
    p.window.close();
}

// A Shift click takes the road of every click: the clicked row is selected and prepared and the
// second machine hears "goto N". The group runs from the highlighted row, wherever the selection
// came from, to the clicked one.
TEST_F(MainWindowTest, ShiftClickSelectsAndPreparesTheRowAndGroupsFromTheHighlight) {
    dir.write("show.cue", test::CueFileBytes(test::PlainCues(6)));
    Program p(*this);
    MainShow& mainShow = p.mainShow;
    CueListView* list = p.window.Cuelist();
    QStringList echoes;
    mainShow.Show().Hooks().syncEcho = [&](const QString& text) { echoes << text; };
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QRect cell = list->visualRect(list->model()->index(row, 2));
        ASSERT_TRUE(list->viewport()->rect().contains(cell.center())) << "row " << row << " is not visible";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, cell.center());
    };

    click(1, Qt::NoModifier);
    ASSERT_EQ(mainShow.Cues().CurrentRow, 1);
    // The selection moves on without a click, as a remote "goto" or the Down key moves it.
    mainShow.SelectRow(3);
    ASSERT_EQ(mainShow.Cues().HighlightRow, 3);

    click(5, Qt::ShiftModifier);
    EXPECT_EQ(mainShow.Cues().CurrentRow, 5);
    EXPECT_EQ(p.window.PlayButton()->text(), "&Play\n#6") << "the clicked row was not prepared";
    EXPECT_EQ(echoes, (QStringList{"goto 2", "goto 6"}));
    EXPECT_EQ(mainShow.Show().Keys().SelectFirst, 3);
    EXPECT_EQ(mainShow.Show().Keys().SelectLast, 5);
    for (int row = 0; row < 6; ++row) {
        const bool grouped = row >= 3 && row <= 5;
        EXPECT_EQ(mainShow.Cues().Grid().Cell(2, row).background == SysColor::Silver, grouped)
            << "row " << row;
    }

    // A plain click ends the group.
    click(0, Qt::NoModifier);
    EXPECT_EQ(mainShow.Show().Keys().SelectFirst, -1);
    for (int row = 1; row < 6; ++row)
        EXPECT_NE(mainShow.Cues().Grid().Cell(2, row).background, SysColor::Silver) << "row " << row;
    mainShow.Show().Hooks().syncEcho = nullptr;
    p.window.close();
}

}  // namespace
}  // namespace nv
