// Reading mixer cue texts: channel lists against a range, "none", raw OSC commands, and the texts
// the desk is sent per channel.
#include <gtest/gtest.h>

#include "remote/mixer/MixerChannels.h"

namespace nv {
namespace {

// The 32 states as one line, channel 1 first: '0', '1', or '.' for a channel never set.
std::string States(const MixerChannels& m) {
    std::string out;
    for (int c = 1; c <= MixerChannels::kChannels; ++c) {
        const QString s = m.State(c);
        out += s.isEmpty() ? '.' : s.toStdString()[0];
    }
    return out;
}

std::string Line(const std::string& head) {
    return head + std::string(MixerChannels::kChannels - head.size(), '.');
}

TEST(MixerChannelsTest, ChannelListsAgainstARange) {
    struct Case {
        const char* text;
        int start, end;
        bool ok;
        std::string states;
    };
    const std::string allOff(32, '0');
    const Case cases[] = {
        {"2,5-6", 1, 8, true, Line("01001100")},
        {"None", 1, 8, true, Line("00000000")},
        {"nOnE", 1, 8, true, Line("00000000")},
        // No range chosen: the text is checked, nothing is set.
        {"2,5-6", 1, 0, true, Line("")},
        {"2,x", 1, 0, false, Line("")},
        {"2", 1, -4, true, Line("")},
        // A range written backwards names no channel.
        {"6-2", 1, 8, true, Line("00000000")},
        {"0-3,30-40", 1, 32, true, "111" + std::string(26, '0') + "111"},
        {"0,33,-1", 1, 8, true, Line("00000000")},
        {" 2 , 4 - 5 ", 1, 8, true, Line("01011000")},
        // Channels outside the range are remembered but stay unset otherwise.
        {"2,5", 4, 8, true, Line(".1.01000")},
        {"10", 0, 40, true, std::string(9, '0') + "1" + std::string(22, '0')},
        // The first item that is no whole number stops the reading; earlier ones stay set.
        {"2,x,5", 1, 8, false, Line("01000000")},
        {"3-y,4", 1, 8, false, Line("00000000")},
        {"2.5", 1, 8, false, Line("00000000")},
        {"1,,2", 1, 8, false, Line("10000000")},
        {"", 1, 8, false, Line("00000000")},
        {"1-2-3", 1, 8, false, Line("00000000")},
        // Free text that is no OSC command: "/ch/01" has no " ," and is read as a channel list.
        {"/ch/01", 1, 8, false, Line("00000000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " range " + std::to_string(c.start) + "-" + std::to_string(c.end));
        MixerChannels m;
        EXPECT_EQ(m.ParseMutes(QString::fromLatin1(c.text), c.start, c.end), c.ok);
        EXPECT_FALSE(m.RawMode());
        EXPECT_EQ(States(m), c.states);
    }
}

TEST(MixerChannelsTest, ACueStartsFromTheRangeSwitchedOff) {
    MixerChannels m;
    ASSERT_TRUE(m.ParseMutes("1-8", 1, 8));
    ASSERT_TRUE(m.ParseMutes("3", 1, 8));
    EXPECT_EQ(States(m), Line("00100000"));
    ASSERT_TRUE(m.ParseMutes("none", 1, 8));
    EXPECT_EQ(States(m), Line("00000000"));
}

TEST(MixerChannelsTest, OscCommandsSetRawModeAndLeaveTheChannels) {
    MixerChannels m;
    ASSERT_TRUE(m.ParseMutes("2", 1, 4));
    EXPECT_TRUE(m.ParseMutes("/ch/01/mix/fader ,f 0.75;/ch/02/mix/on ,i 0", 1, 4));
    EXPECT_TRUE(m.RawMode());
    EXPECT_EQ(States(m), Line("0100"));
    // Raw mode lasts until the next text is read.
    EXPECT_TRUE(m.ParseMutes("none", 1, 4));
    EXPECT_FALSE(m.RawMode());
}

TEST(MixerChannelsTest, ChannelTexts) {
    MixerChannels m;
    EXPECT_EQ(m.Prefix(1), "/ch/01/mix/on ,i ");
    EXPECT_EQ(m.Prefix(9), "/ch/09/mix/on ,i ");
    EXPECT_EQ(m.Prefix(32), "/ch/32/mix/on ,i ");
    EXPECT_TRUE(m.Prefix(0).isEmpty());
    EXPECT_TRUE(m.Prefix(33).isEmpty());
    EXPECT_EQ(m.ChannelText(5), "/ch/05/mix/on ,i ");
    ASSERT_TRUE(m.ParseMutes("5", 1, 8));
    EXPECT_EQ(m.ChannelText(5), "/ch/05/mix/on ,i 1");
    EXPECT_EQ(m.ChannelText(6), "/ch/06/mix/on ,i 0");
}

}  // namespace
}  // namespace nv
