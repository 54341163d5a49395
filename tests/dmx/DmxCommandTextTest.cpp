#include <gtest/gtest.h>

#include "dmx/DmxCommandText.h"

namespace nv {
namespace {

struct Case {
    const char* text;
    std::vector<std::pair<int, int>> items;  // channel, value
    int problems;
};

TEST(DmxCommandText, ItemsAndWhatIsLeftOut) {
    const Case cases[] = {
        {"1@255", {{1, 255}}, 0},
        {"1@255, 2@128 , 10@0", {{1, 255}, {2, 128}, {10, 0}}, 0},
        {" 3 @ 7 ", {{3, 7}}, 0},
        {"513@9", {{513, 9}}, 0},
        {"0@255", {{0, 255}}, 0},
        {"5@300", {{5, 44}}, 1},  // the low 8 bits, and said so
        {"1@5,", {{1, 5}}, 0},    // a trailing comma is no item (no wall clock)
        {"1@5,,2@6", {{1, 5}, {2, 6}}, 0},
        {"7", {{7, 0}}, 1},  // no "@": the channel goes to 0
        {"514@1, 1@1", {{1, 1}}, 1},
        {"-1@1", {}, 1},
        {"x@255", {}, 1},  // a typo must not start the show timer
        {"1@abc, 2@", {}, 2},
        {"1@-5", {}, 1},
        {"1.5@3", {}, 1},
        {"", {}, 0},
    };
    for (const Case& c : cases) {
        const DmxCommand cmd = ParseDmxCommand(QString::fromUtf8(c.text));
        std::vector<std::pair<int, int>> got;
        for (const DmxItem& i : cmd.items)
            got.emplace_back(i.channel, i.value);
        EXPECT_EQ(got, c.items) << c.text;
        EXPECT_EQ(cmd.problems.size(), c.problems)
            << c.text << ": " << cmd.problems.join(" | ").toStdString();
    }
}

TEST(DmxCommandText, OnlyDmxChannelsNeedAnOutput) {
    EXPECT_FALSE(ParseDmxCommand(QStringLiteral("0@255")).NeedsOutput());
    EXPECT_FALSE(ParseDmxCommand(QStringLiteral("0@127, x@4")).NeedsOutput());
    EXPECT_TRUE(ParseDmxCommand(QStringLiteral("0@0, 1@10")).NeedsOutput());
}

}  // namespace
}  // namespace nv
