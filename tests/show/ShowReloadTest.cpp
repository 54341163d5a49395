// Loading a show over a playing one: the old show's chains go with it, so the engine holds no
// more than before the first show was loaded.
#include <gtest/gtest.h>

#include "EngineHandles.h"
#include "ShowFixture.h"

namespace nv::test {
namespace {

class ShowReloadTest : public ::testing::Test, public ShowFixture {};

TEST_F(ShowReloadTest, LoadingAShowOverAPlayingOneReleasesItsChains) {
    WriteTone(dir.file("a.wav"), 3.0, 8000);
    const std::vector<CueRecord> show = {SoundCue("one", "a.wav"), SoundCue("two", "a.wav")};
    const std::size_t baseline = LiveHandles();

    Load(show);
    Select(0);
    Go();
    Select(1);  // a second chain, built and waiting
    Render(0.1);
    ASSERT_GT(Level(), 0.1f);
    ASSERT_GT(LiveHandles(), baseline);

    Load(show);
    Render(0.1);  // the mix lets go of what was freed; the main loop frees it
    EXPECT_FLOAT_EQ(Level(), 0.0f);
    std::string kinds;
    EXPECT_EQ(LiveHandles(&kinds), baseline) << "left:" << kinds;
}

}  // namespace
}  // namespace nv::test
