/*
 * Gives each test a temporary show folder and a CueList built with a scripted operator and a
 * master fader. WriteShow encodes cue records into a show file in that folder, Touch adds files
 * that sound cues can point to, and SoundCue supplies a complete record for tests to adjust.
 */
#pragma once
// A show on disk and a CueList loading it, with the scripted operator answering its questions.
#include <gtest/gtest.h>

#include <QDir>
#include <vector>

#include "CueBytes.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "cuelist/CueList.h"
#include "cuelist/CueRecord.h"
#include "support/Fader.h"

namespace nv::test {

// Sets every field a sound cue needs to fixed values, so a test changes only the fields it cares
// about; the string fields hold digit codes as the cue file stores them.
inline CueRecord SoundCue(const QString& name, const QString& file) {
    CueRecord r;
    r.name = name;
    r.file = file;
    r.kind = QStringLiteral("2");
    r.loopMode = QStringLiteral("0");
    r.autoAdvance = QStringLiteral("0");
    r.autoPlay = QStringLiteral("0");
    r.device = QStringLiteral("1");
    r.action = QStringLiteral("0");
    r.stereo = QStringLiteral("1");
    r.crossFade = QStringLiteral("0");
    r.startLeft = r.startRight = r.endLeft = r.endRight = 80;
    r.videoWidth = r.videoHeight = 100;
    r.timeLineCue = -1;
    return r;
}

class ShowFixture : public ::testing::Test {
  protected:
    // Members are built in declaration order, so op and master exist before cues is built from
    // them. The destructor puts back the working directory saved at construction, so a test that
    // changes it does not affect the next test.
    ShowFixture() : cues(op, master, CueListConfig{QStringLiteral("/opt/norvane"), 0, true}) {}
    ~ShowFixture() override { QDir::setCurrent(startDir); }

    QString WriteShow(const QString& name, const std::vector<CueRecord>& records) {
        return dir.write(name, CueFileBytes(records));
    }
    // A real (empty) sound file in the show folder.
    void Touch(const QString& name) { dir.write(name, "RIFF"); }

    QString startDir = QDir::currentPath();
    TempDir dir;
    ScriptedOperator op;
    Fader master{0, 100, 80};
    CueList cues;
};

}  // namespace nv::test
