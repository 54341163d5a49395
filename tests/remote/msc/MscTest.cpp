// MIDI Show Control: messages read and built byte for byte, the device and format filter, the cue
// number rule, the cue texts, and what each command does to the show.
#include <gtest/gtest.h>

#include "RecordingShow.h"
#include "ScriptedOperator.h"
#include "remote/msc/MscCueMatch.h"
#include "remote/msc/MscCueText.h"
#include "remote/msc/MscInput.h"
#include "remote/msc/MscMessage.h"

namespace nv {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<MscMessage> Parse(const Bytes& b) {
    return ParseMsc(b.data(), b.size());
}

// Each message is F0, 7F (real-time), device, 02 (the MSC sub-ID), command format, command, then
// data and F7. Cue number, list and path are ASCII fields split by 00, so "12.5" 00 "3" fills
// cueNumber and cueList and leaves cuePath empty.
TEST(MscMessage, ReadsTheCommandsWithTheirData) {
    // GO 12.5 list 3, to device 1, lighting.
    auto m = Parse({0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '1', '2', '.', '5', 0x00, '3', 0xF7});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->deviceId, 1);
    EXPECT_EQ(m->commandFormat, 1);
    EXPECT_EQ(m->command, 0x01);
    EXPECT_EQ(m->cueNumber, "12.5");
    EXPECT_EQ(m->cueList, "3");
    EXPECT_EQ(m->cuePath, "");
    // GO without a number.
    m = Parse({0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01, 0xF7});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cueNumber, "");
    // TIMED_GO 01:02:03:04.00 cue 7 (the hour byte carries the rate bits).
    m = Parse({0xF0, 0x7F, 0x00, 0x02, 0x10, 0x04, 0x61, 0x02, 0x03, 0x04, 0x00, '7', 0xF7});
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->time);
    EXPECT_EQ(m->time->hours, 1);
    EXPECT_EQ(m->time->frames, 4);
    EXPECT_EQ(m->cueNumber, "7");
    // SET control 300 to 1000 (14 bits each, low 7 bits first).
    m = Parse({0xF0, 0x7F, 0x00, 0x02, 0x10, 0x06, 300 & 0x7F, 300 >> 7, 1000 & 0x7F, 1000 >> 7, 0xF7});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->control, 300);
    EXPECT_EQ(m->value, 1000);
    // FIRE 5, ALL_OFF, RESET.
    EXPECT_EQ(Parse({0xF0, 0x7F, 0x00, 0x02, 0x10, 0x07, 5, 0xF7})->macro, 5);
    EXPECT_TRUE(Parse({0xF0, 0x7F, 0x00, 0x02, 0x10, 0x08, 0xF7}));
    EXPECT_TRUE(Parse({0xF0, 0x7F, 0x00, 0x02, 0x10, 0x0A, 0xF7}));
}

// Each entry breaks one rule. 7E is the non-real-time ID, sub-ID 01 is time code, 0x81 has the
// status bit set where only 7-bit data may stand, and the last entry never reaches F7.
TEST(MscMessage, RefusesWhatBreaksTheRules) {
    const std::vector<Bytes> bad = {
        {},
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0xF7},                      // no command
        {0xF0, 0x7E, 0x01, 0x02, 0x01, 0x01, 0xF7},                // non-real-time
        {0xF0, 0x7F, 0x01, 0x01, 0x01, 0x01, 0xF7},                // time code, not MSC
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '1', 'a', 0xF7},      // letter in a cue number
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '1', 0, '2', 0, '3', 0, '4', 0xF7},  // four fields
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x05, 0xF7},                // LOAD without a cue
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x04, 0x01, 0x02, 0xF7},    // TIMED_GO with half a time
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x07, 0xF7},                // FIRE without a macro
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x08, 0x01, 0xF7},          // ALL_OFF with data
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, 0x81, 0xF7},          // a status byte inside
        {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '1'},                 // no end
    };
    for (const Bytes& b : bad)
        EXPECT_FALSE(Parse(b)) << b.size();
    // Six header bytes, 130 digits and F7 make 137 bytes. Digits alone parse elsewhere, so length
    // is the only thing this message breaks.
    Bytes tooLong{0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01};
    tooLong.insert(tooLong.end(), 130, '1');
    tooLong.push_back(0xF7);
    EXPECT_FALSE(Parse(tooLong));
}

// Traced build: 3 lands in the device byte and 0x10 in the format byte. MscTime{0, 0, 5, 0, 0}
// becomes the five time bytes, with 5 in the seconds place. Then come "12", a 00 separator, "1"
// and F7.
TEST(MscMessage, BuiltMessagesReadBackTheSame) {
    MscMessage m;
    m.deviceId = 3;
    m.commandFormat = 0x10;
    m.command = 0x04;
    m.time = MscTime{0, 0, 5, 0, 0};
    m.cueNumber = "12";
    m.cueList = "1";
    const Bytes b = BuildMsc(m);
    EXPECT_EQ(b, (Bytes{0xF0, 0x7F, 3, 0x02, 0x10, 0x04, 0, 0, 5, 0, 0, '1', '2', 0x00, '1', 0xF7}));
    const auto back = Parse(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cueNumber, "12");
    EXPECT_EQ(back->cueList, "1");
    EXPECT_EQ(back->time->seconds, 5);
}

// 0x7F acts as "any" on both sides. A message to device 0x7F reaches device 1, and our device 0x7F
// takes device 2. Format works the same way. Only an exact mismatch with no 0x7F on either side is
// refused, as with device 2 against 1 or format 0x01 against 0x10.
TEST(MscMessage, DeviceAndFormatFilter) {
    struct Case {
        int msgDevice, msgFormat, ourDevice, ourFormat;
        bool taken;
    };
    const Case cases[] = {
        {1, 0x10, 1, 0x10, true},     {2, 0x10, 1, 0x10, false},   {0x7F, 0x10, 1, 0x10, true},
        {2, 0x10, 0x7F, 0x10, true},  {1, 0x01, 1, 0x10, false},   {1, 0x7F, 1, 0x10, true},
        {1, 0x01, 1, 0x7F, true},     {0x70, 0x01, 0x7F, 0x7F, true},
    };
    for (const Case& c : cases) {
        MscMessage m;
        m.deviceId = static_cast<std::uint8_t>(c.msgDevice);
        m.commandFormat = static_cast<std::uint8_t>(c.msgFormat);
        EXPECT_EQ(MscAccepts(m, static_cast<std::uint8_t>(c.ourDevice), static_cast<std::uint8_t>(c.ourFormat)), c.taken)
            << c.msgDevice << " " << c.msgFormat << " " << c.ourDevice << " " << c.ourFormat;
    }
}

// Cue calls are compared by the number found in them: "s12" and "12.0" both stand for 12. "q 7"
// matches 7, and "lx3.0" at row 5 matches 3. Row 1 is found for 12 ahead of "012" at row 4. No
// match, or an empty number, gives -1.
TEST(MscCueMatch, CueCallsMatchByTheirNumber) {
    const std::vector<QString> calls = {"intro", "s12", "12.5", "q 7", "012", "lx3.0", "12a", ""};
    EXPECT_EQ(MscCueRow(calls, "12"), 1);
    EXPECT_EQ(MscCueRow(calls, "12.0"), 1);
    EXPECT_EQ(MscCueRow(calls, "12.5"), 2);
    EXPECT_EQ(MscCueRow(calls, "7"), 3);
    EXPECT_EQ(MscCueRow(calls, "3"), 5);
    EXPECT_EQ(MscCueRow(calls, "4"), -1);
    EXPECT_EQ(MscCueRow(calls, ""), -1);
    // MscCueNumberOf drops trailing fraction zeros and fills in a missing leading 0. A second dot
    // makes the number invalid and yields an empty string.
    EXPECT_EQ(MscCueNumberOf("0.50"), "0.5");
    EXPECT_EQ(MscCueNumberOf(".5"), "0.5");
    EXPECT_EQ(MscCueNumberOf("1.2.3"), "");
}

TEST(MscCueText, TextsBecomeMessages) {
    struct Case {
        const char* text;
        Bytes bytes;
    };
    const Case cases[] = {
        {"MSC GO 12 1", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x01, '1', '2', 0, '1', 0xF7}},
        {"msc go", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x01, 0xF7}},
        {"MSC STOP 3.5", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x02, '3', '.', '5', 0xF7}},
        {"MSC TIMED_GO 00:00:05:00 12", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x04, 0, 0, 5, 0, 0, '1', '2', 0xF7}},
        {"MSC SET 1 200", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x06, 1, 0, 200 & 0x7F, 200 >> 7, 0xF7}},
        {"MSC FIRE 9", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x07, 9, 0xF7}},
        {"MSC ALL_OFF", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x08, 0xF7}},
        {"MSC RESET", {0xF0, 0x7F, 0x05, 0x02, 0x10, 0x0A, 0xF7}},
    };
    for (const Case& c : cases) {
        // The device and format arguments (5 and 0x10) fill bytes 2 and 4 of every built message.
        // "msc go" shows that the words are read without regard to case.
        const MscCueParse r = ParseMscCueText(QString::fromLatin1(c.text), 5, 0x10);
        EXPECT_TRUE(r.ok) << c.text << " " << r.problem.toStdString();
        EXPECT_EQ(r.bytes, c.bytes) << c.text;
    }
    // Each text lacks a command, names an unknown one, has a letter in the cue, or has missing or
    // extra data. FIRE 200 cannot fit one data byte below 0x80.
    for (const char* bad : {"MSC", "MSC JUMP 3", "MSC GO 1a", "MSC LOAD", "MSC TIMED_GO 12", "MSC FIRE 200",
                            "MSC ALL_OFF 3", "MSC GO 1 2 3 4", "MSC SET 1"}) {
        const MscCueParse r = ParseMscCueText(QString::fromLatin1(bad), 5, 0x10);
        EXPECT_FALSE(r.ok) << bad;
        EXPECT_FALSE(r.problem.isEmpty()) << bad;
    }
    // A message longer than a receiver reads would fire nothing there: the cue text is refused.
    const QString longest = QStringLiteral("MSC GO ") + QString(128 - 7, QLatin1Char('1'));
    EXPECT_TRUE(ParseMscCueText(longest, 5, 0x10).ok);
    const MscCueParse tooLong = ParseMscCueText(longest + QLatin1Char('1'), 5, 0x10);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_TRUE(tooLong.problem.contains(QLatin1String("128"))) << tooLong.problem.toStdString();
    // Leading spaces are allowed, but MSC must stand as its own word.
    EXPECT_TRUE(IsMscCueText(" msc go"));
    EXPECT_FALSE(IsMscCueText("MSCGO"));
    EXPECT_FALSE(IsMscCueText("91.3C.40"));
}

// What each command does to the show, through the input as a port would hand it over.
struct MscInputTest : ::testing::Test {
    // Five rows with row 2 selected. An entry for hot key 4 exists, so FIRE 4 can reach a hot key
    // while FIRE 7 cannot.
    MscInputTest() {
        show.rows = 5;
        show.selected = 2;
        show.hotKeys[4] = 3;
    }
    void Send(const Bytes& b) { input.Take(b.data(), b.size()); }
    // The defaults 0x7F for device and format are the all-call values, which pass any device and
    // format filter.
    Bytes Msc(std::uint8_t command, const std::string& data = {}, std::uint8_t device = 0x7F,
              std::uint8_t format = 0x7F) {
        Bytes b{0xF0, 0x7F, device, 0x02, format, command};
        b.insert(b.end(), data.begin(), data.end());
        b.push_back(0xF7);
        return b;
    }
    test::RecordingShow show;
    test::ScriptedOperator op;
    // Cue "3" finds "s3" at row 2, "4" finds row 3, "1" row 0 and "2" row 1. Those are the row
    // numbers the expected calls show.
    std::vector<QString> calls{"1", "2", "s3", "4", "intro"};
    // Members are built in declaration order, so show, op and calls must stay above input, which
    // takes references to them and a lambda reading calls.
    MscInput input{show, op, [this] { return calls; }, MscSettings{}};
};

// Traced: GO 3 selects row 2 and goes, while GO with no number only goes. TIMED_GO to cue 1
// selects row 0. STOP with a cue rewinds that row and stops all without one; 0x0B does the same
// but stops only the current cue. LOAD 4 prepares row 3 without going. RESET stops everything,
// then selects row 0.
TEST_F(MscInputTest, CommandsActOnTheShow) {
    struct Case {
        Bytes message;
        QStringList calls;
    };
    const std::vector<Case> cases = {
        {Msc(0x01, "3"), {"SelectAndPrepare 2", "Go msc"}},
        {Msc(0x01), {"Go msc"}},
        {Msc(0x04, std::string{0, 0, 1, 0, 0} + "1"), {"SelectAndPrepare 0", "Go msc"}},
        {Msc(0x02, "4"), {"StopAndRewind 3"}},
        {Msc(0x02), {"StopAll"}},
        {Msc(0x0B, "2"), {"StopAndRewind 1"}},
        {Msc(0x0B), {"Stop"}},
        {Msc(0x03), {"Resume"}},
        {Msc(0x05, "4"), {"SelectAndPrepare 3"}},
        {Msc(0x08), {"StopAll"}},
        {Msc(0x0A), {"StopAll", "SelectAndPrepare 0"}},
        {Msc(0x07, std::string{4}), {"PlayFkey 4"}},
    };
    for (const Case& c : cases) {
        show.calls.clear();
        Send(c.message);
        // Each message here is well formed, so dereferencing the parse is sound; MscText labels a
        // failing case.
        EXPECT_EQ(show.calls, c.calls) << MscText(*ParseMsc(c.message.data(), c.message.size())).toStdString();
    }
    EXPECT_TRUE(op.messages().empty());
}

// Five messages reach nothing: an unknown cue, an unmapped hot key, SET, a malformed cue number,
// and GO while no show is loaded. Each leaves one "msc" notice and touches neither the show nor
// the operator's message boxes.
TEST_F(MscInputTest, WhatReachesNothingIsToldInTheStatusRowNeverInABox) {
    Send(Msc(0x01, "9"));                 // no cue call 9
    Send(Msc(0x07, std::string{7}));      // no hot key 7
    Send(Msc(0x06, std::string{1, 0, 5, 0}));  // SET
    Send(Msc(0x01, "1a"));                // malformed
    show.loaded = false;
    Send(Msc(0x01, "3"));
    EXPECT_TRUE(show.calls.isEmpty()) << show.calls.join(", ").toStdString();
    EXPECT_TRUE(op.messages().empty());
    EXPECT_EQ(op.Notices().Count(QStringLiteral("msc")), 5);
}

TEST_F(MscInputTest, DeviceAndFormatSettingsFilter) {
    // MscSettings{3, 0x10} makes this input device 3 with format 0x10. The fixture's input is not
    // used here.
    MscInput ours(show, op, [this] { return calls; }, MscSettings{3, 0x10});
    const auto send = [&](const Bytes& b) { ours.Take(b.data(), b.size()); };
    send(Msc(0x01, "3", 4, 0x10));     // another device
    send(Msc(0x01, "3", 3, 0x01));     // lighting, we are sound
    EXPECT_TRUE(show.calls.isEmpty());
    send(Msc(0x01, "3", 3, 0x10));
    send(Msc(0x01, "4", 0x7F, 0x7F));  // all-call, all types
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 2", "Go msc", "SelectAndPrepare 3", "Go msc"}));
    // Other SysEx is left to other readers.
    const Bytes timecode{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0, 0, 0, 0xF7};
    // Take returns false for SysEx that is not MSC (sub-ID 01 here), so the caller can pass those
    // bytes to other readers.
    EXPECT_FALSE(ours.Take(timecode.data(), timecode.size()));
}

// A message that arrives while a cue is being prepared (the selection's wait runs events) waits
// its turn instead of starting inside the first.
TEST_F(MscInputTest, MessagesDuringAPreparationRunAfterIt) {
    bool once = true;
    // The hook runs inside SelectAndPrepare, standing in for events run during the wait. once
    // stops the second selection from sending yet another GO. The expected order shows the inner
    // GO queued until the first finished with Go.
    show.duringSelect = [&] {
        if (!once) return;
        once = false;
        Send(Msc(0x01, "4"));
    };
    Send(Msc(0x01, "3"));
    EXPECT_EQ(show.calls, (QStringList{"SelectAndPrepare 2", "Go msc", "SelectAndPrepare 3", "Go msc"}));
}

}  // namespace
}  // namespace nv
