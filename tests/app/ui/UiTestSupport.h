#pragma once
// Shared pieces of the widget tests: one application object for the whole test program and shows
// loaded through the real cue list loader.
#include <QApplication>
#include <QDir>
#include <vector>

#include "../../cuelist/ShowFixture.h"
#include "audio/engine/Engine.h"

namespace nv::test {

// Widgets need a QApplication; the first test that asks creates it and it lives until exit.
inline void EnsureApplication() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "nv_appui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// `count` cues that need no file on disk (file "0": control cues), named "Cue 1", "Cue 2", ...,
// with the default background of new cues and black text.
inline std::vector<CueRecord> PlainCues(int count) {
    std::vector<CueRecord> cues;
    for (int i = 0; i < count; ++i) {
        CueRecord r = SoundCue(QStringLiteral("Cue %1").arg(i + 1), QStringLiteral("0"));
        r.backColor = 0xF0F0F0;
        r.textColor = 0;
        cues.push_back(r);
    }
    return cues;
}

// A program folder ("program" with an empty program file) beside a show of `cues` plain cues, over
// the offline engine, for tests of the real window.
class WindowTest : public ::testing::Test {
  protected:
    explicit WindowTest(int cues = 2) {
        EnsureApplication();
        audio::EngineOptions engine;
        engine.offline = true;
        audio::ResetEngine(engine);
        QDir(dir.path()).mkpath("program");
        dir.write("program/norvane", "");
        show = dir.write("show.cue", CueFileBytes(PlainCues(cues)));
    }
    ~WindowTest() override {
        audio::ShutdownEngine();
        QDir::setCurrent(startDir_);
    }
    QString ProgramFile() const { return dir.file("program/norvane"); }

    TempDir dir;
    QString show;

  private:
    QString startDir_ = QDir::currentPath();
};

}  // namespace nv::test
