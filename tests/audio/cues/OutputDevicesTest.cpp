// Device start, enumeration and the reconciliation of the saved default device, on an offline
// engine whose devices carry the names a test needs.
#include <gtest/gtest.h>

#include <QDir>

#include "CueBytes.h"
#include "ScriptedOperator.h"
#include "TempDir.h"
#include "audio/OutputDevices.h"
#include "audio/engine/Audio.h"
#include "audio/engine/Engine.h"
#include "cuelist/CueList.h"
#include "cuelist/Settings.h"
#include "support/Fader.h"
#include "support/IniFile.h"

namespace {

using namespace nv;

// Builds one cue record with its device as a number in text; the kind defaults to 2.
CueRecord Cue(const char* name, const char* file, const char* device, const char* kind = "2") {
    CueRecord r;
    r.name = name;
    r.file = file;
    r.device = device;
    r.kind = kind;
    return r;
}

class OutputDevicesTest : public ::testing::Test {
  protected:
    // Rebuilds the offline engine with one two-output device per name, numbered from 1 in list
    // order, as the tests' device numbers show.
    void Devices(std::vector<std::string> names) {
        audio::EngineOptions o;
        o.offline = true;
        o.offlineDevices.clear();
        for (auto& n : names)
            o.offlineDevices.push_back({n, 2});
        audio::ResetEngine(o);
    }
    // Restores the working directory captured at construction, so a change made during one test
    // does not reach the next.
    ~OutputDevicesTest() override {
        audio::ShutdownEngine();
        QDir::setCurrent(startDir_);
    }

    test::TempDir dir;
    test::ScriptedOperator op;
    Fader master{0, 100, 80};
    Settings settings{dir.file("norvane.ini")};
    CueList cues{op, master, {}};

  private:
    QString startDir_ = QDir::currentPath();
};

TEST_F(OutputDevicesTest, StartsOnTheSavedDevice) {
    Devices({"Desk", "Monitors"});
    OutputDevices d(op, settings, cues);
    // EngineStart's first field carries the saved device number and its last the saved name, as
    // these tests use them.
    ASSERT_TRUE(d.EngineStart({2, 0, false, false, 1, QString()}));
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(d.CurrentDevice, 2);
    EXPECT_EQ(d.DeviceSpeakers, 2);
    EXPECT_EQ(audio::GetDevice(), 2u);
}

TEST_F(OutputDevicesTest, NoSavedNameAsksNothing) {
    Devices({"Desk", "Monitors"});
    OutputDevices d(op, settings, cues);
    d.EngineStart({2, 0, false, false, 1, QString()});
    d.GetDevices();
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(d.DeviceNames(), QStringList({"Desk", "Monitors"}));
    // SelectedEntry is zero-based, so device 2 is entry 1.
    EXPECT_EQ(d.SelectedEntry(), 1);
}

TEST_F(OutputDevicesTest, SavedDeviceBeyondTheListFallsBackToTheFirst) {
    Devices({"Desk", "Monitors"});
    OutputDevices d(op, settings, cues);
    d.EngineStart({3, 0, false, false, 1, QStringLiteral("Desk")});
    // Messages from the start are cleared, so the checks see only what GetDevices says.
    op.Clear();
    d.GetDevices();
    // Saved device 3 does not exist among two, so the default falls back to device 1, entry 0.
    EXPECT_EQ(d.DefaultDevice, 1);
    EXPECT_EQ(d.SelectedEntry(), 0);
}

TEST_F(OutputDevicesTest, VanishedNameIsReported) {
    Devices({"Desk"});
    OutputDevices d(op, settings, cues);
    d.EngineStart({1, 0, false, false, 1, QStringLiteral("USB Interface")});
    op.Clear();
    d.GetDevices();
    // A saved name missing from the list gives one message and no question.
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Device Name not available");
    EXPECT_EQ(op.messages()[0].text,
              "\"USB Interface\" is not available for automatic selection.\n\rPlease set the Device from the "
              "Options > Set Defaults tool after loading.");
}

TEST_F(OutputDevicesTest, MovedDeviceRemapsTheCuesOnYes) {
    // Last time: 1 Desk, 2 Old Card, 3 USB. Now: 1 USB, 2 Desk.
    settings.Write([](SettingsAccess& s) { s.WriteSpeakerNames({"Desk", "Old Card", "USB"}); });
    const QString show = dir.write(
        "show.cue",
        test::CueFileBytes({Cue("S1-Desk cue", "a.wav", "1"), Cue("S2-On the old card", "b.wav", "2"),
                            Cue("C1-Control", "1", "2"), Cue("S3-USB", "c.wav", "3")}));
    cues.ReadCues(show);
    Devices({"USB", "Desk"});
    OutputDevices d(op, settings, cues);
    d.EngineStart({1, 0, false, false, 1, QStringLiteral("Desk")});
    op.Clear();
    // The scripted Yes is queued before GetDevices asks whether to remap.
    op.Answer(mbYes);
    d.GetDevices();

    ASSERT_GE(op.messages().size(), 2u);
    EXPECT_EQ(op.messages()[0].title, "Device Name and Number mismatch");
    EXPECT_EQ(op.messages()[1].title, "Missing sound device");
    // The cue name in this message is cut short and followed by an ellipsis.
    EXPECT_EQ(op.messages()[1].text,
              "The device Old Card is not installed!\n\rThe cue S2-On the old c... is set to default.");
    EXPECT_EQ(op.messages().size(), 2u)
        << "the control cue on the vanished device is moved without a message";
    // Desk, the saved name, is now device 2, so it becomes the default and is written back to the
    // settings.
    EXPECT_EQ(d.DefaultDevice, 2);
    EXPECT_EQ(settings.ReadInt(SettingKey::Device), 2);
    CueFile& f = cues.File();
    EXPECT_EQ(f.Read(0).device, "2");  // Desk is now 2
    EXPECT_EQ(f.Read(1).device, "2");  // vanished: the new default
    EXPECT_EQ(f.Read(2).device, "2");  // control cue: unchanged ("2")
    EXPECT_EQ(f.Read(3).device, "1");  // USB is now 1
}

TEST_F(OutputDevicesTest, MovedDeviceKeptOnNo) {
    Devices({"USB", "Desk"});
    OutputDevices d(op, settings, cues);
    d.EngineStart({1, 0, false, false, 1, QStringLiteral("Desk")});
    op.Clear();
    op.Answer(mbNo);
    d.GetDevices();
    // On No only the mismatch question is shown, and the default and the engine stay on device 1.
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(d.DefaultDevice, 1);
    EXPECT_EQ(audio::GetDevice(), 1u);
}

TEST_F(OutputDevicesTest, CueDeviceSelectionStartsDevicesLazily) {
    Devices({"Desk", "Monitors"});
    OutputDevices d(op, settings, cues);
    d.EngineStart({1, 0, false, false, 1, QString()});
    d.GetDevices();
    // Selecting device 2 the first time starts it without a message; selecting it again is silent
    // too.
    d.SelectCueDevice(QStringLiteral("2"));
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(d.CurrentDevice, 2);
    EXPECT_EQ(audio::GetDevice(), 2u);
    d.SelectCueDevice(QStringLiteral("2"));
    EXPECT_TRUE(op.messages().empty());

    // Device 7 does not exist: one message, and the current device falls back to 1.
    d.SelectCueDevice(QStringLiteral("7"));
    ASSERT_EQ(op.messages().size(), 1u);
    EXPECT_EQ(op.messages()[0].title, "Missing Audio Device");
    EXPECT_EQ(d.CurrentDevice, 1);
}

}  // namespace
