/*
 * Exercises the helpers that need no engine: turning a cue's left and right levels into a pan and
 * volume and back, and turning speaker masks into the matrices that route source channels to
 * outputs. Conversions are checked as round trips, matrices entry by entry.
 */
#include <gtest/gtest.h>

#include "audio/PanVolume.h"
#include "audio/SpeakerMatrix.h"

namespace {

using nv::CalcLRFromPanAndVolume;
using nv::CalcPanAndVolume;

// Volume is the louder level over 100 and pan leans toward the louder side by how much quieter the
// other is: 100/50 gives pan -0.5, volume 1; 40/100 gives 0.6, 1.
TEST(PanVolume, PairsAndBack) {
    struct Case {
        int l, r;
        float pan, volume;
    } cases[] = {
        {100, 50, -0.5f, 1.0f}, {0, 60, 1.0f, 0.6f},   {0, 0, 0.0f, 0.0f},
        {80, 80, 0.0f, 0.8f},   {40, 100, 0.6f, 1.0f},
    };
    for (const auto& c : cases) {
        const auto pv = CalcPanAndVolume(c.l, c.r);
        EXPECT_FLOAT_EQ(pv.pan, c.pan) << c.l << "/" << c.r;
        EXPECT_FLOAT_EQ(pv.volume, c.volume) << c.l << "/" << c.r;
        const auto lr = CalcLRFromPanAndVolume(pv.pan, pv.volume);
        EXPECT_EQ(lr.left, c.l) << c.l << "/" << c.r;
        EXPECT_EQ(lr.right, c.r) << c.l << "/" << c.r;
    }
}

TEST(PanVolume, RoundsHalfToEven) {
    EXPECT_EQ(CalcLRFromPanAndVolume(-0.5f, 0.25f).right, 12);  // 12.5 -> 12
    EXPECT_EQ(CalcLRFromPanAndVolume(0.5f, 0.75f).left, 38);    // 37.5 -> 38
    EXPECT_EQ(CalcLRFromPanAndVolume(0.0f, 0.125f).left, 12);   // 12.5 -> 12
}

// The adjusted mask keeps only bits the source and device can use; 0x8421 loses its top bit for a
// six-channel file on eight speakers.
TEST(SpeakerMatrix, MaskAdjustmentAndDefaults) {
    struct Case {
        const char* what;
        int mask, sourceChannels, speakers;
        int adjusted;
    } cases[] = {
        {"front only on a stereo device", 1, 2, 2, 1},
        {"rear pair does not exist on a stereo device", 2, 2, 2, 0},
        {"mono source in a stereo cue loses every bit", 15, 1, 8, 0},
        {"surround to 8 speakers keeps pair to pair", 0x8421, 6, 8, 0x0421},
        {"all pairs on a quad device", 15, 2, 4, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nv::AdjustSpeakerMask(c.mask, c.sourceChannels, c.speakers), c.adjusted) << c.what;
}

// Matrices are flat, one row per output and one column per source channel, as the m[r * 6 + c]
// index shows.
TEST(SpeakerMatrix, StereoMatrices) {
    // Mask 0, stereo source, quad device: both channels to both output pairs.
    EXPECT_EQ(nv::StereoMatrix(0, 2, 4), (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1}));
    // Front only, stereo device: identity.
    EXPECT_EQ(nv::StereoMatrix(1, 2, 2), (std::vector<float>{1, 0, 0, 1}));
    // Mask 0 with 6 channels on 8 speakers: pair k to pair k; outputs 6 and 7 silent.
    const auto m = nv::StereoMatrix(0, 6, 8);
    ASSERT_EQ(m.size(), 48u);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(m[r * 6 + c], r == c ? 1.0f : 0.0f) << r << "," << c;
    // A mono file in a stereo cue on a stereo device: only the left output receives it.
    EXPECT_EQ(nv::StereoMatrix(0, 1, 2), (std::vector<float>{1, 0}));
}

// A mono matrix has one gain per output; 0x30 names outputs 0 and 1, and 0x800 on two outputs
// names none.
TEST(SpeakerMatrix, MonoMatrices) {
    EXPECT_EQ(nv::MonoMatrix(0x30, 8), (std::vector<float>{1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(nv::MonoMatrix(0x800, 8), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(nv::MonoMatrix(0x800, 2), (std::vector<float>{0, 0}));
}

}  // namespace
