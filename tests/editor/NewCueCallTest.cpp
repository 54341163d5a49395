// The cue call of a new cue with "Auto increment Cue Call" on.
#include <gtest/gtest.h>

#include "editor/NewCueCall.h"

namespace nv {
namespace {

TEST(NewCueCall, TheLastCallMovesOnByTheStep) {
    struct Case {
        const char* last;
        int count, step;
        const char* want;
    } cases[] = {
        {"S12-Intro", 5, 1, "S13"}, {"LX5-Go", 5, 1, "LX6"},   {"Pre-show", 5, 1, "Pre"},
        {"S12-Intro", 1, 1, "S1"},  {"S10-Bell", 5, 5, "S15"}, {"Intro", 5, 1, ""},
        {"S1.5-Half", 5, 1, "S2"},  {"123-Go", 5, 1, "124"},   {"-Dash first", 5, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewCueCall(c.last, c.count, c.step), c.want) << c.last;
}

}  // namespace
}  // namespace nv
