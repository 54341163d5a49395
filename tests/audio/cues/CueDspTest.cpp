// The balance and mono DSP procedures on buffers of known samples.
#include <gtest/gtest.h>

#include <vector>

#include "audio/CueDsp.h"

namespace {

using nv::CueDspContext;

// Takes the buffer by value so the case's input stays intact, and passes its size in bytes, e.g. 4
// floats as 16.
std::vector<float> RunBalance(int pan, int chans, std::vector<float> buffer) {
    CueDspContext ctx;
    ctx.pan = pan;
    ctx.channels = chans;
    nv::BalanceDsp(1, 1, buffer.data(), static_cast<audio::DWORD>(buffer.size() * sizeof(float)), &ctx);
    return buffer;
}

// A negative pan scales the right sample of each pair by 1 + pan/100, a positive pan the left by 1
// - pan/100: -50 halves the right, 75 leaves a quarter of the left (0.8 to 0.2); with four
// channels both pairs are scaled.
TEST(CueDsp, BalanceTurnsDownTheOppositeSide) {
    struct Case {
        const char* what;
        int pan;
        int chans;
        std::vector<float> in;
        std::vector<float> out;
    } cases[] = {
        {"centre leaves the buffer alone", 0, 2, {0.5f, 0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, -0.5f, 0.25f}},
        {"left pan turns down the right", -50, 2, {0.5f, 0.5f, -0.5f, 0.25f}, {0.5f, 0.25f, -0.5f, 0.125f}},
        {"hard left silences the right", -100, 2, {0.5f, 0.5f}, {0.5f, 0.0f}},
        {"right pan turns down the left", 75, 2, {0.8f, 0.5f, -0.4f, 0.1f}, {0.2f, 0.5f, -0.1f, 0.1f}},
        {"every pair of a surround frame", -50, 4, {1, 1, 1, 1}, {1, 0.5f, 1, 0.5f}},
        {"a single channel has no pair", -50, 1, {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto out = RunBalance(c.pan, c.chans, c.in);
        ASSERT_EQ(out.size(), c.out.size()) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], c.out[i]) << c.what << " sample " << i;
    }
}

// Each left/right pair becomes 0 and their mean: (0.5, 0.25) gives (0, 0.375) and (-1, 0) gives
// (0, -0.5).
TEST(CueDsp, MonoMovesTheAverageToTheRightOfEachPair) {
    CueDspContext ctx;
    ctx.channels = 2;
    std::vector<float> b{0.5f, 0.25f, -1.0f, 0.0f};
    nv::MonoDsp(1, 1, b.data(), static_cast<audio::DWORD>(b.size() * sizeof(float)), &ctx);
    EXPECT_EQ(b, (std::vector<float>{0.0f, 0.375f, 0.0f, -0.5f}));

    // A channel that is already mono keeps its samples.
    ctx.channels = 1;
    std::vector<float> m{0.5f, 0.25f};
    nv::MonoDsp(1, 1, m.data(), static_cast<audio::DWORD>(m.size() * sizeof(float)), &ctx);
    EXPECT_EQ(m, (std::vector<float>{0.5f, 0.25f}));
}

}  // namespace
