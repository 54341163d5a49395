// The main window offscreen over a real show: what the operator sees after start-up, a row
// click, a scheme change, and the close.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QPushButton>

#include "FreePort.h"
#include "UiTestSupport.h"
#include "app/core/MainShow.h"
#include "app/ui/CueListView.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StyleManager.h"
#include "app/ui/WidgetOperator.h"
#include "audio/engine/Engine.h"
#include "support/IniFile.h"

namespace {

using namespace nv;

QAction* FindAction(QWidget* window, const QString& text) {
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        test::EnsureApplication();
        audio::EngineOptions engine;
        engine.offline = true;
        audio::ResetEngine(engine);
        QDir(dir.path()).mkpath("program");
        dir.write("program/norvane", "");
        std::vector<CueRecord> records = test::PlainCues(3);
        records[1].name = "Q7-Storm";
        show = dir.write("show.cue", test::CueFileBytes(records));
    }
    ~MainWindowTest() override {
        audio::ShutdownEngine();
        QDir::setCurrent(startDir_);
    }

    // The program as main() builds it, with the window shown and the show opened.
    struct Program {
        explicit Program(MainWindowTest& t)
            : mainShow(op, ProgramPaths::ForProgram(t.dir.file("program/norvane"))),
              window(mainShow, op, styles, nullptr) {
            test::UseFreeOscPort(t.dir.file("program/norvane.ini"));
            mainShow.FormCreate({t.show});
            window.ApplySettings();
            window.show();
            mainShow.DeferredStartup();
            mainShow.FormActivate();
        }
        WidgetOperator op;
        StyleManager styles;
        MainShow mainShow;
        TNVForm1 window;
    };

    test::TempDir dir;
    QString show;

  private:
    QString startDir_ = QDir::currentPath();
};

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

}  // namespace
}  // namespace nv
