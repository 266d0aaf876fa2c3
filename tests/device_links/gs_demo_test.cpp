// The GS demo's traffic (normal DMA, chain DMA, VIF1 DIRECT) drawn by the CPU back end equals the
// committed reference picture exactly.
#include "gs/png_file.h"
#include "gs_demo_replay.h"

#include <gtest/gtest.h>

using namespace qor_host;

TEST(GsDemo, PictureEqualsTheReference) {
    GsDemoPicture pic;
    ASSERT_TRUE(replay_gs_demo(pic));
    EXPECT_EQ(pic.gif_completions, 2u);
    EXPECT_EQ(pic.vif1_completions, 1u);
    std::vector<uint8_t> ref;
    uint32_t w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(read_png_rgba(QOR_GS_DEMO_REFERENCE, ref, w, h, err)) << err;
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    size_t differing = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        differing += ref[i] != pic.rgba[i];
    EXPECT_EQ(differing, 0u);
}
