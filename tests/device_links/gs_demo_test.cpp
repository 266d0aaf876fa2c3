// The GS demo's traffic (normal DMA, chain DMA, VIF1 DIRECT) drawn by the CPU back end equals the
// committed reference picture exactly.
#include "gs_demo_reference.h"
#include "gs_demo_replay.h"

#include <gtest/gtest.h>

using namespace qor_host;

TEST(GsDemo, PictureEqualsTheReference) {
    GsDemoPicture pic;
    ASSERT_TRUE(replay_gs_demo(pic));
    EXPECT_EQ(pic.gif_completions, 2u);
    EXPECT_EQ(pic.vif1_completions, 1u);
    expect_gs_demo_reference(pic.rgba, pic.width, pic.height);
}
