// The routing grid: which boxes a file and an output have, and the mask read back from them.
#include <gtest/gtest.h>

#include "editor/SpeakerBoxes.h"

namespace nv {
namespace {

QString ShownBoxes(int channels, int speakers) {
    QString out;
    for (int i = 0; i < SpeakerBoxes::kBoxes; ++i)
        out += SpeakerBoxes::BoxShown(i, channels, speakers) ? '1' : '.';
    return out;
}

TEST(SpeakerBoxes, BoxesFollowTheFilesPairsAndTheOutputsSpeakers) {
    struct Case {
        int channels, speakers;
        const char* shown;  // box 0..15, column by column
    } const cases[] = {
        {2, 2, "1..............."}, {2, 4, "11.............."}, {2, 8, "1111............"},
        {1, 8, "................"}, {4, 4, "11..11.........."}, {6, 6, "111.111.111....."},
        {8, 8, "1111111111111111"}, {8, 2, "1...1...1...1..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownBoxes(c.channels, c.speakers), QString::fromLatin1(c.shown))
            << c.channels << " channels on " << c.speakers << " speakers";
}

TEST(SpeakerBoxes, HiddenBoxesReadAsUnticked) {
    SpeakerBoxes boxes;
    // Pair to pair for a surround file, shown for a stereo file on four speakers: Front alone.
    boxes.Load(0x8421, 2, 4);
    EXPECT_TRUE(boxes.Ticked(0));
    EXPECT_FALSE(boxes.Ticked(5));
    EXPECT_EQ(boxes.Mask(), 1);
    boxes.SetTicked(1, true);
    boxes.SetTicked(10, true);  // not shown: cannot be ticked
    EXPECT_EQ(boxes.Mask(), 3);
    boxes.SetTicked(0, false);
    EXPECT_EQ(boxes.Mask(), 2);

    EXPECT_EQ(SpeakerBoxes::ChannelLayout(6), "5.1 Channels");
    EXPECT_EQ(SpeakerBoxes::ChannelLayout(3), "");
}

}  // namespace
}  // namespace nv
