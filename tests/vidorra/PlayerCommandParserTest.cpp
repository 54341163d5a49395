/*
 * Checks how vidorra reads one command record into a kind with a number, a text or a four-part
 * geometry. Surrounding spaces and CR/LF are ignored, and so is letter case. Records that are not
 * commands give no value and a non-empty reason. SplitGluedCommands cuts a record in two only
 * where a known command starts right after a complete one.
 */
#include <gtest/gtest.h>

#include "vidorra/PlayerCommandParser.h"

using vidorra::ParsePlayerCommand;
using vidorra::PlayerCommand;
using vidorra::PlayerGeometry;
using Kind = PlayerCommand::Kind;

namespace {

// number and text default to 0 and empty, so commands without an argument are also checked to
// leave both unset.
struct Case {
    const char* record;
    Kind kind;
    int number = 0;
    const char* text = "";
};

TEST(PlayerCommandParser, ReadsEveryCommandWithItsArgument) {
    const Case cases[] = {
        {"open/shows/a b/clip.mp4", Kind::Open, 0, "/shows/a b/clip.mp4"},
        {"xopen/shows/next.mov", Kind::XOpen, 0, "/shows/next.mov"},
        {"goto1234", Kind::Goto, 1234},
        {"bright100", Kind::Bright, 100},
        {"volume80", Kind::Volume, 80},
        {"setvol65", Kind::SetVol, 65},
        {"speed-25", Kind::Speed, -25},
        {"loop500", Kind::Loop, 500},
        {"play", Kind::Play},
        {"xplay", Kind::XPlay},
        {"xfade3000", Kind::XFade, 3000},
        {"infade2000", Kind::InFade, 2000},
        {"upfade1500", Kind::UpFade, 1500},
        {"outfade1000", Kind::OutFade, 1000},
        {"pausefade700", Kind::PauseFade, 700},
        {"pause", Kind::Pause},
        {"cpause", Kind::CPause},
        {"resume", Kind::Resume},
        {"stop", Kind::Stop},
        {"close", Kind::Close},
        {"reset", Kind::Reset},
        {"restore", Kind::Restore},
        {"livefeed", Kind::LiveFeed},
        {"  stop \r\n", Kind::Stop},
        {"PLAY", Kind::Play},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        QString why;
        const auto command = ParsePlayerCommand(QString::fromLatin1(c.record), &why);
        ASSERT_TRUE(command.has_value()) << why.toStdString();
        EXPECT_EQ(command->kind, c.kind);
        EXPECT_EQ(command->number, c.number);
        EXPECT_EQ(command->text, QString::fromLatin1(c.text));
    }
}

// The four "|"-separated numbers fill PlayerGeometry in the order they are written, so 10|20|30|40
// becomes {10, 20, 30, 40}.
TEST(PlayerCommandParser, ReadsGeometryAsTopLeftHeightWidth) {
    const auto size = ParsePlayerCommand(QStringLiteral("size10|20|30|40"));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->kind, Kind::Size);
    EXPECT_EQ(size->geometry, (PlayerGeometry{10, 20, 30, 40}));
    const auto mask = ParsePlayerCommand(QStringLiteral("mask0|0|100|50"));
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(mask->kind, Kind::Mask);
    EXPECT_EQ(mask->geometry, (PlayerGeometry{0, 0, 100, 50}));
}

// Covers empty input, unknown words, a missing or non-integer argument, three geometry fields or a
// bad field, a number after stop, and a volume too large for an int. Each must also give a reason.
TEST(PlayerCommandParser, RefusesWhatIsNoCommand) {
    const char* bad[] = {
        "",     "bogus",   "open",   "goto",   "gotoabc",   "bright1.5", "size1|2|3",         "size1|2|3|x",
        "mask", "playnow", "stop12", "infade", "xfade 1 2", "speed--3",  "volume99999999999",
    };
    for (const char* record : bad) {
        SCOPED_TRACE(record);
        QString why;
        EXPECT_FALSE(ParsePlayerCommand(QString::fromLatin1(record), &why).has_value());
        EXPECT_FALSE(why.isEmpty());
    }
}

}  // namespace

namespace {

// "stopopen/shows/b.mp4" is cut because "open…" is a full command. A path that merely contains
// "stop", and a "stopwatch" with no known command after "stop", stay whole.
TEST(PlayerCommandParser, CutsCommandsGluedToTheOnesSentWithoutSeparator) {
    const struct {
        const char* record;
        QStringList parts;
    } cases[] = {
        {"stopopen/shows/b.mp4", {"stop", "open/shows/b.mp4"}},
        {"stopstop", {"stop", "stop"}},
        {"setvol40stop", {"setvol40", "stop"}},
        {"setvol40setvol55play", {"setvol40", "setvol55", "play"}},
        {"setvol40", {"setvol40"}},
        {"open/shows/stopwatch.mp4", {"open/shows/stopwatch.mp4"}},
        {"stopwatch", {"stopwatch"}},  // no command follows: left whole, and refused as a whole
        {"setvol", {"setvol"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(vidorra::SplitGluedCommands(QString::fromLatin1(c.record)), c.parts);
    }
}

}  // namespace
