// The GS demo's display lists built by the recompiled guest program (R5900 code through kiro_recomp),
// replayed through DMA, VIF1 and the CPU back end: the picture equals the committed reference.
#include "tests/tools/gs_demo/gs_demo_reference.h"
#include "tools/gs_demo/gs_demo_replay.h"
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

using namespace qor_host;

TEST(GsDemoGuest, RecompiledProgramDrawsTheReferencePicture) {
    kiro_test::ModuleHarness h(GS_DEMO_MODULE, GS_DEMO_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    const uint32_t entries = static_cast<uint32_t>(h.call("gs_demo_record"));
    ASSERT_GT(entries, 5u);
    const uint32_t area = h.symbol("gs_demo_area"), log = h.symbol("gs_demo_log");
    ASSERT_NE(area, 0u);
    GsDemoPicture pic;
    ASSERT_TRUE(replay_gs_demo_log(h.ram() + area, 0x10000, area,
                                   reinterpret_cast<const uint32_t*>(h.ram() + log), entries, pic));
    EXPECT_EQ(pic.gif_completions, 2u);
    EXPECT_EQ(pic.vif1_completions, 1u);
    expect_gs_demo_reference(pic.rgba, pic.width, pic.height);
}
