// The main level and pan faders on an offline engine: what moving them does to the selected cue's
// channel, the readouts, the Linked box, the volume curve, and saving the live levels into the cue
// file and table.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "CueBytes.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "audio/CueChannels.h"
#include "audio/OutputDevices.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueList.h"
#include "cuelist/CueRecord.h"
#include "cuelist/Settings.h"
#include "show/LevelFaders.h"
#include "support/Fader.h"

namespace {

using namespace nv;

// Writes the value's bytes as they lie in memory, so header fields come out in host byte order.
void Put16(std::ofstream& f, std::uint16_t v) {
    f.write(reinterpret_cast<const char*>(&v), 2);
}
void Put32(std::ofstream& f, std::uint32_t v) {
    f.write(reinterpret_cast<const char*>(&v), 4);
}

// A 16-bit stereo file holding a constant value.
void WriteToneWav(const QString& path, double seconds) {
    // For 2.0 seconds this gives 88200 frames, 352800 data bytes and a RIFF size of 36 + 352800.
    // The 36 covers WAVE, the 24-byte fmt chunk and the data chunk's own 8-byte header.
    constexpr std::uint32_t kRate = 44100, kChannels = 2;
    const auto frames = static_cast<std::uint32_t>(seconds * kRate);
    const std::uint32_t dataBytes = frames * kChannels * 2;
    std::ofstream f(path.toStdString(), std::ios::binary);
    f.write("RIFF", 4);
    Put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    // PCM format chunk: 16 bytes long, format 1, two channels, 44100 frames a second, 176400 bytes
    // a second, and 4-byte frames of 16-bit samples.
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, kChannels);
    Put32(f, kRate);
    Put32(f, kRate * kChannels * 2);
    Put16(f, kChannels * 2);
    Put16(f, 16);
    f.write("data", 4);
    Put32(f, dataBytes);
    // Writes 8000 into each of the frames × 2 samples.
    for (std::uint32_t i = 0; i < frames * kChannels; ++i)
        Put16(f, static_cast<std::uint16_t>(std::int16_t{8000}));
}

// Builds a full record from the given texts and mix time. Every start and end level is 70, reverb1
// is -20 and stopTime is -1, the same values FillRow puts in the table.
CueRecord Cue(const char* file, const char* kind, const char* action, int mixTime) {
    CueRecord r;
    r.name = QStringLiteral("cue");
    r.file = QString::fromLatin1(file);
    r.kind = QString::fromLatin1(kind);
    r.action = QString::fromLatin1(action);
    r.loopMode = QStringLiteral("0");
    r.autoAdvance = QStringLiteral("0");
    r.autoPlay = QStringLiteral("0");
    r.device = QStringLiteral("1");
    r.stereo = QStringLiteral("1");
    r.crossFade = QStringLiteral("0");
    r.startLeft = r.startRight = r.endLeft = r.endRight = 70;
    r.mixTime = mixTime;
    r.reverb1 = -20;
    r.stopTime = -1;
    return r;
}

// Rows: 0 a sound cue, 1 a control cue on line 1, 2 a sound cue with a mix time, 3 a main video
// cue, 4 a second video cue, 5 a control cue on line 1 that plays (action "0").
const std::vector<CueRecord> kShow = {
    Cue("tone.wav", "2", "0", 0),       Cue("1", "2", "1", 0),
    Cue("tone.wav", "2", "0", 30),      Cue("clip.mp4;0,250", "4", "0", 0),
    Cue("clip.mp4;0,250", "5", "0", 0), Cue("1", "2", "0", 0),
};

// Each test gets an offline engine with one two-channel device, a 2-second tone.wav, and a cue
// file written from kShow, with the table and runtime sized to its six rows. Members are built in
// declaration order before the constructor body runs. So dir exists before settings names its ini
// file, and cues, devices and channels exist before the objects that take them. The destructor
// closes the file before shutting the engine down.
class LevelFadersTest : public ::testing::Test {
  protected:
    LevelFadersTest() {
        audio::EngineOptions o;
        o.offline = true;
        o.offlineDevices = {{"Offline Stereo", 2}};
        audio::ResetEngine(o);
        devices.EngineStart({1, 0, false, false, 1, QString()});
        devices.GetDevices();
        WriteToneWav(dir.file("tone.wav"), 2.0);

        const int rows = static_cast<int>(kShow.size());
        // The file starts with Read(r) equal to kShow[r], which the save tests compare against.
        EXPECT_TRUE(cues.File().Open(dir.write("show.nvc", test::CueFileBytes(kShow))));
        cues.Table().Reset(rows);
        cues.Runtime().Reset(rows);
        cues.LastRow = rows - 1;
        cues.CueFolder = dir.path() + QStringLiteral("/");
        for (int r = 0; r < rows; ++r)
            FillRow(r, kShow[static_cast<std::size_t>(r)]);
    }
    ~LevelFadersTest() override {
        cues.File().Close();
        audio::ShutdownEngine();
    }

    // Mirrors a record into the table columns the faders and SaveVol read. Only file, kind, action
    // and mix time come from the record; the fixed values match those Cue sets.
    void FillRow(int r, const CueRecord& c) {
        auto& t = cues.Table();
        const auto i = static_cast<std::size_t>(r);
        t[CueCol::File][i] = c.file;
        t[CueCol::Kind][i] = c.kind;
        t[CueCol::Action][i] = c.action;
        t[CueCol::MixTime][i] = QString::number(c.mixTime);
        for (int col : {CueCol::StartLeft, CueCol::StartRight, CueCol::EndLeft, CueCol::EndRight})
            t[col][i] = QStringLiteral("70");
        for (int col : {CueCol::Eq1, CueCol::Eq2, CueCol::Eq3, CueCol::Eq4, CueCol::Eq5})
            t[col][i] = QStringLiteral("0");
        t[CueCol::Reverb1][i] = QStringLiteral("-20");
        t[CueCol::Reverb2][i] = QStringLiteral("0");
        t[CueCol::StartTime][i] = QStringLiteral("0");
        t[CueCol::StopTime][i] = QStringLiteral("-1");
        t[CueCol::Speed][i] = QStringLiteral("0");
        t[CueCol::Speakers][i] = QStringLiteral("0");
        t[CueCol::Stereo][i] = QStringLiteral("1");
    }

    // Builds row 0's chain and plays it.
    audio::DWORD PlayRow0() {
        // LoadBass fills CueStream[0] and CueMixer[0]. Setting CueRunning makes the faders and
        // SaveVol treat row 0 as playing.
        channels.LoadBass(QStringLiteral("tone.wav"), 0);
        const audio::DWORD stream = cues.Runtime().CueStream[0];
        EXPECT_NE(stream, 0u);
        EXPECT_TRUE(audio::ChannelPlay(cues.Runtime().CueMixer[0], true));
        cues.Runtime().CueRunning[0] = true;
        return stream;
    }

    // Moves both level faders with the program's hand, then the operator's on the left one.
    void SetLevels(int left, int right) {
        // FaderUpdating marks both moves as the program's, so neither drags its linked partner or
        // touches a channel. Clearing it makes the test's next SetPosition count as the
        // operator's.
        levels.FaderUpdating = true;
        left_.SetPosition(left);
        right_.SetPosition(right);
        levels.FaderUpdating = false;
    }

    QString& Cell(int col, int row) { return cues.Table()[col][static_cast<std::size_t>(row)]; }
    static float Attribute(audio::DWORD stream, audio::DWORD attrib) {
        // Starts at -7, outside every attribute range read here, so a failed read also fails the
        // value check.
        float v = -7;
        EXPECT_TRUE(audio::ChannelGetAttribute(stream, attrib, &v));
        return v;
    }

    test::TempDir dir;
    test::ScriptedOperator op;
    // A fader takes a range and a start position. The level faders start at 80, which tests rely
    // on when they leave one fader unset.
    Fader master{0, 100, 100};
    Fader left_{0, 100, 80};
    Fader right_{0, 100, 80};
    Fader pan{-100, 100, 0};
    Settings settings{dir.file("norvane.ini")};
    CueList cues{op, master, {}};
    OutputDevices devices{op, settings, cues};
    CueChannels channels{op, cues, devices, pan};
    LevelFaders levels{op, cues, channels, devices, left_, right_, pan};
};

// When linked, an operator move of either level fader copies its value to the other. When
// unlinked, the other stays at 80. The labels show the plain positions.
TEST_F(LevelFadersTest, LinkedFadersMoveTogether) {
    struct Case {
        bool linked;
        bool moveLeft;
        int to;
        int left, right;
    } cases[] = {
        {true, true, 60, 60, 60},
        {true, false, 25, 25, 25},
        {false, true, 90, 90, 80},
        {false, false, 10, 80, 10},
    };
    for (const auto& c : cases) {
        SetLevels(80, 80);
        levels.SetLinked(c.linked);
        (c.moveLeft ? left_ : right_).SetPosition(c.to);
        EXPECT_EQ(left_.Position(), c.left) << c.linked << c.moveLeft << c.to;
        EXPECT_EQ(right_.Position(), c.right) << c.linked << c.moveLeft << c.to;
        EXPECT_EQ(levels.Label1(), QString::number(c.left));
        EXPECT_EQ(levels.Label2(), QString::number(c.right));
        EXPECT_EQ(levels.Linked(), c.linked);
    }
}

// A program move updates its own label only. The right fader stays at 80, the volume stays at the
// 0.3 set directly, and Linked stays checked.
TEST_F(LevelFadersTest, ProgramMovesLeaveTheOtherFaderAndTheChannelAlone) {
    const audio::DWORD stream = PlayRow0();
    ASSERT_TRUE(audio::ChannelSetAttribute(stream, audio::ATTRIB_VOL, 0.3f));
    levels.SetLinked(true);
    levels.FaderUpdating = true;
    left_.SetPosition(40);
    EXPECT_EQ(right_.Position(), 80);
    EXPECT_EQ(levels.Label1(), "40");
    EXPECT_FLOAT_EQ(Attribute(stream, audio::ATTRIB_VOL), 0.3f);
    EXPECT_TRUE(levels.Linked());
}

// An operator move sets the channel volume to the louder side over 100, and the pan to (right −
// left) over the louder side. For 40/100 that gives volume 1.0 and pan 0.6. The pan fader and
// CuePan[0] show pan × 100, and the readout shows it without a sign.
TEST_F(LevelFadersTest, NewVolReachesThePlayingChannel) {
    const audio::DWORD stream = PlayRow0();
    struct Case {
        int left, right;
        float pan, volume;
        int panFader;
    } cases[] = {
        {100, 50, -0.5f, 1.0f, -50},
        {0, 60, 1.0f, 0.6f, 100},
        {0, 0, 0.0f, 0.0f, 0},
        {40, 100, 0.6f, 1.0f, 60},
    };
    for (const auto& c : cases) {
        // Puts the left fader one step off c.left, or at 1 when c.left is 0, so the operator move
        // below is a real change.
        SetLevels(c.left == 0 ? 1 : c.left - 1, c.right);
        left_.SetPosition(c.left);
        EXPECT_NEAR(Attribute(stream, audio::ATTRIB_PAN), c.pan, 1e-6) << c.left << "/" << c.right;
        EXPECT_NEAR(Attribute(stream, audio::ATTRIB_VOL), c.volume, 1e-6) << c.left << "/" << c.right;
        EXPECT_EQ(pan.Position(), c.panFader);
        EXPECT_EQ(levels.PanSet(), QString::number(std::abs(c.panFader)));
        EXPECT_EQ(cues.Runtime().CuePan[0], c.panFader);
        EXPECT_FALSE(levels.FaderUpdating);
    }
    // Renders 4410 frames into a two-channel buffer with these attributes set.
    std::vector<float> out(4410 * 2);
    EXPECT_TRUE(audio::OfflineAdvance(1, 4410, out.data()));
}

// Moving the pan fader unchecks Linked and keeps the louder side's level. The other side becomes
// louder × (100 − |pan|) / 100; for example, 100/50 panned to 20 gives 80 left and 100 right. The
// channel's volume is the louder level over 100.
TEST_F(LevelFadersTest, PanFaderUnchecksLinkedAndKeepsTheLouderSide) {
    const audio::DWORD stream = PlayRow0();
    struct Case {
        int left, right;
        int pan;
        int newLeft, newRight;
    } cases[] = {
        {80, 80, -50, 80, 40},
        {100, 50, 20, 80, 100},
        {30, 90, 0, 90, 90},
        {60, 20, 100, 0, 60},
    };
    for (const auto& c : cases) {
        SetLevels(c.left, c.right);
        levels.SetLinked(true);
        pan.SetPosition(c.pan);
        EXPECT_FALSE(levels.Linked());
        EXPECT_EQ(left_.Position(), c.newLeft) << c.left << "/" << c.right << " pan " << c.pan;
        EXPECT_EQ(right_.Position(), c.newRight) << c.left << "/" << c.right << " pan " << c.pan;
        EXPECT_EQ(pan.Position(), c.pan);
        EXPECT_EQ(levels.PanSet(), QString::number(std::abs(c.pan)));
        EXPECT_EQ(cues.Runtime().CuePan[0], c.pan);
        EXPECT_NEAR(Attribute(stream, audio::ATTRIB_PAN), c.pan / 100.0f, 1e-6);
        EXPECT_NEAR(Attribute(stream, audio::ATTRIB_VOL), std::max(c.newLeft, c.newRight) / 100.0f, 1e-6);
    }
}

// Row 0 gets start levels 100/50 before its chain is built, so building it moves the pan fader to
// -50.
TEST_F(LevelFadersTest, LoadingACueMovesThePanFaderWithoutUnlinking) {
    levels.SetLinked(true);
    Cell(CueCol::StartLeft, 0) = QStringLiteral("100");
    Cell(CueCol::StartRight, 0) = QStringLiteral("50");
    const audio::DWORD stream = PlayRow0();
    EXPECT_EQ(pan.Position(), -50);
    EXPECT_TRUE(levels.Linked()) << "the program moved the pan fader, not the operator";
    EXPECT_FLOAT_EQ(Attribute(stream, audio::ATTRIB_VOL), 1.0f) << "the cue keeps its own start level";
}

// Row 1 is a control cue whose file text is 1. With it selected, the faders act on row 0's
// channel: 100/25 gives pan -0.75 and volume 1.0. A pan move to 40 then resets the levels to
// 60/100.
TEST_F(LevelFadersTest, ControlCueFadersActOnItsTarget) {
    const audio::DWORD stream = PlayRow0();
    cues.CurrentRow = 1;
    SetLevels(80, 80);
    left_.SetPosition(100);
    right_.SetPosition(25);
    EXPECT_FLOAT_EQ(Attribute(stream, audio::ATTRIB_PAN), -0.75f);
    EXPECT_FLOAT_EQ(Attribute(stream, audio::ATTRIB_VOL), 1.0f);
    EXPECT_EQ(cues.Runtime().CuePan[1], -75);  // the selected row keeps what its faders show

    pan.SetPosition(40);
    EXPECT_EQ(left_.Position(), 60);
    EXPECT_EQ(right_.Position(), 100);
    EXPECT_EQ(cues.Runtime().CuePan[0], 40);  // the target's balance follows the pan fader
    EXPECT_FLOAT_EQ(Attribute(stream, audio::ATTRIB_PAN), 0.4f);
}

// Rows 3 and 4 differ only in kind (4 or 5), which picks the main or second player. A left fader
// move sends one setvol command with the new level. The program moves in SetLevels send nothing,
// although the hook is already set.
TEST_F(LevelFadersTest, VideoCuesSendTheLeftLevelToTheirPlayer) {
    struct Case {
        int row;
        VideoPlayerTarget player;
    } cases[] = {{3, VideoPlayerTarget::Main}, {4, VideoPlayerTarget::Second}};
    for (const auto& c : cases) {
        std::vector<std::pair<VideoPlayerTarget, QString>> sent;
        levels.onVideoCommand = [&](VideoPlayerTarget p, const QString& cmd) { sent.emplace_back(p, cmd); };
        cues.CurrentRow = c.row;
        SetLevels(50, 50);
        left_.SetPosition(65);
        ASSERT_EQ(sent.size(), 1u) << c.row;
        EXPECT_EQ(sent[0].first, c.player);
        EXPECT_EQ(sent[0].second, "setvol65");
    }
}

// Each curve button sets the engine's volume curve config, which is 1 only for the logarithmic
// curve, and the devices' Logarithmic flag. Under the logarithmic curve the readouts show the
// position minus 100, so 37 reads -63. The other curves show the position itself.
TEST_F(LevelFadersTest, VolumeCurveSetsTheEngineAndTheReadouts) {
    struct Case {
        void (LevelFaders::*click)();
        VolumeCurveKind curve;
        audio::DWORD engine;
        const char* at100;
        const char* at0;
        const char* at37;
    } cases[] = {
        {&LevelFaders::Logarithmic1Click, VolumeCurveKind::Logarithmic, 1, "0", "-100", "-63"},
        {&LevelFaders::LinearClick, VolumeCurveKind::Linear, 0, "100", "0", "37"},
        {&LevelFaders::ExtFade1Click, VolumeCurveKind::ExtendedFade, 0, "100", "0", "37"},
    };
    for (const auto& c : cases) {
        (levels.*c.click)();
        EXPECT_EQ(levels.VolumeCurve(), c.curve);
        EXPECT_EQ(audio::GetConfig(audio::CONFIG_CURVE_VOL), c.engine);
        EXPECT_EQ(devices.Logarithmic, c.engine == 1);
        SetLevels(100, 0);
        EXPECT_EQ(levels.Label1(), c.at100);
        EXPECT_EQ(levels.Label2(), c.at0);
        right_.SetPosition(37);
        EXPECT_EQ(levels.Label2(), c.at37);
    }
}

// A right-button release on either level fader asks the Volume Change question in run modes 0, 2,
// 3 and 4, but not in 1 or 5. A left-button release never asks. Answering No keeps file and table
// as loaded between cases.
TEST_F(LevelFadersTest, RightClickReleaseSavesExceptInTheatreModes) {
    PlayRow0();
    struct Case {
        int runMode;
        Qt::MouseButton button;
        bool leftFader;
        bool asks;
    } cases[] = {
        {0, Qt::RightButton, true, true},   {0, Qt::RightButton, false, true},
        {0, Qt::LeftButton, true, false},   {1, Qt::RightButton, true, false},
        {1, Qt::RightButton, false, false}, {2, Qt::RightButton, true, true},
        {3, Qt::RightButton, false, true},  {4, Qt::RightButton, true, true},
        {5, Qt::RightButton, true, false},  {5, Qt::RightButton, false, false},
    };
    for (const auto& c : cases) {
        op.Clear();
        cues.SetRunMode(c.runMode);
        op.Answer(mbNo);
        if (c.leftFader)
            levels.RxSlider1MouseUp(c.button);
        else
            levels.RxSlider2MouseUp(c.button);
        EXPECT_EQ(op.messages().size(), c.asks ? 1u : 0u) << "mode " << c.runMode;
        if (c.asks && !op.messages().empty()) {
            EXPECT_EQ(op.messages()[0].title, "Volume Change");
        }
    }
}

// Even with Yes queued, mode 1 shows nothing and leaves row 0's record and end-left cell as
// loaded.
TEST_F(LevelFadersTest, TheatreRightClickWritesNothing) {
    PlayRow0();
    cues.SetRunMode(1);
    SetLevels(33, 44);
    op.Answer(mbYes);
    levels.RxSlider1MouseUp(Qt::RightButton);
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(cues.File().Read(0), kShow[0]);
    EXPECT_EQ(Cell(CueCol::EndLeft, 0), "70");
}

// After a Yes to a question naming the row's 1-based line, SaveVol writes the fader levels 33/44
// into the record and table of the row it resolves to.
TEST_F(LevelFadersTest, SaveVolWritesRecordAndTable) {
    struct Case {
        int selected;
        bool targetRunning;
        int savedRow;
        const char* question;
        int startLeft, startRight, endLeft, endRight;
    } cases[] = {
        // No mix time: start levels follow the end levels.
        {0, true, 0, "Save new volume setting for Cue 1?", 33, 44, 33, 44},
        // A mix time leaves the start levels untouched.
        {2, true, 2, "Save new volume setting for Cue 3?", 70, 70, 33, 44},
        // A control cue saves into the cue it acts on...
        {1, true, 0, "Save new volume setting for Cue 1?", 33, 44, 33, 44},
        // ...unless it plays (action "0"): then into its own line.
        {5, true, 5, "Save new volume setting for Cue 6?", 33, 44, 33, 44},
        // A video cue's left end level is its brightness: only the sound level is saved.
        {3, false, 3, "Save new volume setting for Cue 4?", 70, 44, 70, 44},
    };
    for (const auto& c : cases) {
        // Restores file and table from kShow so each case starts from the loaded show.
        for (int r = 0; r < static_cast<int>(kShow.size()); ++r) {
            cues.File().Write(r, kShow[static_cast<std::size_t>(r)]);
            FillRow(r, kShow[static_cast<std::size_t>(r)]);
        }
        // Rows 0 and 2 are the targets the sound cases need playing; the video case runs with both
        // stopped.
        cues.Runtime().CueRunning[0] = c.targetRunning;
        cues.Runtime().CueRunning[2] = c.targetRunning;
        cues.CurrentRow = c.selected;
        SetLevels(33, 44);
        op.Clear();
        op.Answer(mbYes);
        levels.SaveVol();

        ASSERT_EQ(op.messages().size(), 1u) << c.selected;
        EXPECT_EQ(op.messages()[0].title, "Volume Change");
        EXPECT_EQ(op.messages()[0].text, c.question);
        EXPECT_EQ(op.messages()[0].buttons, mbYes | mbNo);

        const CueRecord saved = cues.File().Read(c.savedRow);
        EXPECT_EQ(saved.startLeft, c.startLeft) << c.selected;
        EXPECT_EQ(saved.startRight, c.startRight) << c.selected;
        EXPECT_EQ(saved.endLeft, c.endLeft) << c.selected;
        EXPECT_EQ(saved.endRight, c.endRight) << c.selected;
        EXPECT_EQ(Cell(CueCol::StartLeft, c.savedRow), QString::number(c.startLeft));
        EXPECT_EQ(Cell(CueCol::StartRight, c.savedRow), QString::number(c.startRight));
        EXPECT_EQ(Cell(CueCol::EndLeft, c.savedRow), QString::number(c.endLeft));
        EXPECT_EQ(Cell(CueCol::EndRight, c.savedRow), QString::number(c.endRight));

        // Copying the four levels back from kShow makes any other field the save changed fail the
        // comparison.
        CueRecord rest = saved;
        const CueRecord& before = kShow[static_cast<std::size_t>(c.savedRow)];
        rest.startLeft = before.startLeft;
        rest.startRight = before.startRight;
        rest.endLeft = before.endLeft;
        rest.endRight = before.endRight;
        EXPECT_EQ(rest, before) << "only the levels change";
        // The save rewrites a record in place, so the file still holds six records.
        EXPECT_EQ(cues.File().Count(), static_cast<int>(kShow.size()));
    }
}

// With the target stopped, SaveVol asks for a playing cue instead. This includes the control cue
// on row 1, whose target row 0 is stopped. With the target playing, answering No or Cancel writes
// nothing to any row.
TEST_F(LevelFadersTest, SaveVolStopsWithoutWriting) {
    struct Case {
        int selected;
        bool running;
        MsgButton answer;
        const char* title;
        const char* text;
    } cases[] = {
        {0, false, mbYes, "Volume Change Request",
         "Please select the Cue line of or affecting a playing cue."},
        {1, false, mbYes, "Volume Change Request",
         "Please select the Cue line of or affecting a playing cue."},
        {0, true, mbNo, "Volume Change", "Save new volume setting for Cue 1?"},
        {2, true, mbCancel, "Volume Change", "Save new volume setting for Cue 3?"},
    };
    for (const auto& c : cases) {
        cues.Runtime().CueRunning[0] = c.running;
        cues.Runtime().CueRunning[2] = c.running;
        cues.CurrentRow = c.selected;
        SetLevels(10, 20);
        op.Clear();
        op.Answer(c.answer);
        levels.SaveVol();
        ASSERT_EQ(op.messages().size(), 1u);
        EXPECT_EQ(op.messages()[0].title, c.title);
        EXPECT_EQ(op.messages()[0].text, c.text);
        for (int r = 0; r < static_cast<int>(kShow.size()); ++r) {
            EXPECT_EQ(cues.File().Read(r), kShow[static_cast<std::size_t>(r)]) << r;
            EXPECT_EQ(Cell(CueCol::EndRight, r), "70");
        }
    }
}

// LevelFaders hooks the left fader's onChange but still passes each value to the handler already
// there, so the view saw 70 and 20. Once it is destroyed at the end of the block, moving the left
// fader no longer moves the right.
TEST(LevelFadersHooks, ChainsToTheViewAndLetsGoWhenDestroyed) {
    test::ScriptedOperator op;
    test::TempDir dir;
    Fader master{0, 100, 100}, left{0, 100, 50}, right{0, 100, 50}, pan{-100, 100, 0};
    Settings settings{dir.file("norvane.ini")};
    CueList cues{op, master, {}};
    OutputDevices devices{op, settings, cues};
    CueChannels channels{op, cues, devices, pan};
    std::vector<int> viewSaw;
    left.onChange = [&](int v) { viewSaw.push_back(v); };
    {
        LevelFaders levels{op, cues, channels, devices, left, right, pan};
        levels.SetLinked(true);
        left.SetPosition(70);
        EXPECT_EQ(right.Position(), 70);
        EXPECT_EQ(levels.Label1(), "70");
    }
    left.SetPosition(20);
    EXPECT_EQ(right.Position(), 70);
    EXPECT_EQ(viewSaw, (std::vector<int>{70, 20}));
}

}  // namespace
