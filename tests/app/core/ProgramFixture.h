#pragma once
// A program folder of its own for tests of the whole show core: a MainShow started and stopped as
// the window or the headless loop drives it, over the offline engine and a scripted operator.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <memory>

#include "FreePort.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "app/core/MainShow.h"
#include "audio/engine/Engine.h"

namespace nv::test {

class ProgramFixture : public ::testing::Test {
  protected:
    ProgramFixture() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "test";
            static char* argv[] = {arg0, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
        audio::EngineOptions engine;
        engine.offline = true;
        audio::ResetEngine(engine);
        QDir(dir.path()).mkpath("program");
        program = dir.file("program/norvane");
        dir.write("program/norvane", "");
    }
    ~ProgramFixture() override {
        audio::ShutdownEngine();
        QDir::setCurrent(startDir_);
    }

    std::unique_ptr<nv::MainShow> Start(const QStringList& args = {}) {
        auto show = std::make_unique<nv::MainShow>(op, nv::ProgramPaths::ForProgram(program));
        nv::test::UseFreeOscPort(Ini());
        show->FormCreate(args);
        show->DeferredStartup();
        show->FormActivate();
        return show;
    }
    void Stop(nv::MainShow& show, bool normal = true) {
        show.FormCloseQuery();
        show.FormClose(normal);
    }
    QString Ini() const { return dir.file("program/norvane.ini"); }
    void WriteIni(const QByteArray& text) { dir.write("program/norvane.ini", text); }

    TempDir dir;
    QString program;
    nv::test::ScriptedOperator op;

  private:
    std::unique_ptr<QCoreApplication> app_;
    QString startDir_ = QDir::currentPath();
};

}  // namespace nv::test
