#pragma once
// A show on an offline engine for the show-control tests: tone files whose level names the cue
// that plays them, a cue file loaded the way the program loads it, and the show control over it.
// Time passes only when a test renders it; sync procedures run when the test delivers them, as
// the main loop would.
#include <QCoreApplication>
#include <QString>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "CueBytes.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "TestShowFiles.h"
#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueList.h"
#include "cuelist/CueRecord.h"
#include "cuelist/Settings.h"
#include "show/ControlCues.h"
#include "show/CueDispatch.h"
#include "show/EndProcedures.h"
#include "show/Fades.h"
#include "show/GoOperation.h"
#include "show/KeyControl.h"
#include "show/LevelFaders.h"
#include "show/RunTimer.h"
#include "show/ShowControl.h"
#include "show/Transport.h"
#include "support/Fader.h"

namespace nv::test {

class ShowFixture {
  public:
    static constexpr int kRate = 44100;

    // `lateQueueFrames` > 0: the device behaves like a sound server that keeps a queue of that many
    // frames and is mixed late (changes land a few hundred frames after what was played).
    explicit ShowFixture(std::int64_t lateQueueFrames = 0) {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "show_tests";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        audio::EngineOptions o;
        o.offline = true;
        o.offlineDevices = {{"Offline Stereo", 2}};
        if (lateQueueFrames > 0) {
            o.offlineQueueFrames = lateQueueFrames;
            o.offlineMarginFrames = 256;
            o.offlinePeriodFrames = 256;
        }
        audio::ResetEngine(o);
        devices.EngineStart({1, 0, false, false, 1, QString()});
        devices.GetDevices();
    }
    ~ShowFixture() {
        show.reset();
        cues.File().Close();
        audio::ShutdownEngine();
    }

    // Writes the show and loads it as the program does; the first selection is not made.
    void Load(const std::vector<CueRecord>& records) {
        const QString path = dir.write("show.nvc", CueFileBytes(records));
        cues.ReadCues(path);
        op.Clear();
    }

    void Select(int row) { show->SelectAndPrepare(row); }
    void Go() { show->Go().PlayaFile(QStringLiteral("button"), false); }

    // Renders `seconds` of the device's output in 10 ms steps, delivering sync procedures after
    // each step as the main loop would, and returns the mean absolute sample of each step.
    std::vector<float> Render(double seconds) {
        const int steps = static_cast<int>(std::lround(seconds * 100));
        std::vector<float> levels;
        std::vector<float> out(kRate / 100 * 2);
        for (int i = 0; i < steps; ++i) {
            audio::OfflineAdvance(1, kRate / 100, out.data());
            audio::ProcessEvents();
            double sum = 0;
            for (float v : out)
                sum += std::fabs(v);
            levels.push_back(static_cast<float>(sum / out.size()));
        }
        return levels;
    }
    float Level(double seconds = 0.05) {
        const auto l = Render(seconds);
        return l.empty() ? 0 : l.back();
    }

    std::uint32_t Strip(int row) { return cues.Grid().Cell(1, row).background.value_or(0); }
    bool Running(int row) { return cues.Runtime().CueRunning[static_cast<std::size_t>(row)]; }
    audio::DWORD Stream(int row) { return cues.Runtime().CueStream[static_cast<std::size_t>(row)]; }
    audio::DWORD Mixer(int row) { return cues.Runtime().CueMixer[static_cast<std::size_t>(row)]; }
    QString& Cell(int col, int row) { return cues.Table()[col][static_cast<std::size_t>(row)]; }
    static float Volume(audio::DWORD ch) {
        float v = -1;
        audio::ChannelGetAttribute(ch, audio::ATTRIB_VOL, &v);
        return v;
    }
    static double Position(audio::DWORD ch) {
        return audio::ChannelBytes2Seconds(ch, audio::ChannelGetPosition(ch, audio::POS_BYTE));
    }

    TempDir dir;
    ScriptedOperator op;
    Fader master{0, 100, 100};
    Fader left{0, 100, 80};
    Fader right{0, 100, 80};
    Fader pan{-100, 100, 0};
    Settings settings{dir.file("norvane.ini")};
    CueList cues{op, master, {}};
    OutputDevices devices{op, settings, cues};
    CueChannels channels{op, cues, devices, pan};
    LevelFaders levels{op, cues, channels, devices, left, right, pan};
    std::unique_ptr<ShowControl> show =
        std::make_unique<ShowControl>(op, cues, channels, devices, levels, left, right, pan,
                                      ShowOptions{0, 10, 0xFFFF00, 0, 32, false, false});
};

}  // namespace nv::test
