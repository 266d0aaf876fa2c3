// A dirty area of a texture-cache target read back in another format, aligned to pages and clamped.
#include "GS/Renderers/Common/GSDirtyRect.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how GSDirtyRectList turns a stored rectangle into the pixel layout of another format. The
// rectangle is scaled by the ratio of the two page sizes, widened to whole pages if asked, and
// finally clamped. The helper here shifts a format number to bit 20, where GetDirtyRect looks for
// it in the register value.
constexpr u32 tex0_psm(u32 psm) { return psm << 20; }

TEST(GSDirtyRect, ConvertAlignAndClamp) {
    const auto mem = std::make_unique<GSLocalMemory>(); // fills the format table
    // PSMCT32 pages are 64 x 32, PSMCT16 64 x 64, PSMT8 128 x 64.
    struct Case {
        const char* name;
        GSVector4i rect;
        u32 psm, target;
        bool align;
        GSVector4i clamp, expect;
    } cases[] = {
        {"same format", {5, 6, 9, 10}, PSMCT32, PSMCT32, false, {0, 0, 640, 448}, {5, 6, 9, 10}},
        {"64x32 to 64x64 doubles the rows", {5, 6, 9, 10}, PSMCT32, PSMCT16, false, {0, 0, 640, 448}, {5, 12, 9, 20}},
        {"both axes", {10, 6, 30, 11}, PSMCT32, PSMT8, false, {0, 0, 1024, 1024}, {20, 12, 60, 22}},
        {"aligned to pages", {5, 6, 9, 10}, PSMCT32, PSMCT32, true, {0, 0, 640, 448}, {0, 0, 64, 32}},
        {"aligned in both formats", {5, 6, 9, 10}, PSMCT32, PSMCT16, true, {0, 0, 640, 448}, {0, 0, 64, 64}},
        {"clamp inside", {0, 0, 100, 100}, PSMCT32, PSMCT32, false, {10, 20, 50, 60}, {10, 20, 50, 60}},
        {"outside collapses on the edge", {200, 0, 300, 10}, PSMCT32, PSMCT32, false, {0, 0, 100, 100},
         {100, 0, 100, 10}},
    };
    for (const Case& c : cases) {
        GSDirtyRectList list;
        // A decoy in another format at index 0: reading the wrong entry would change the result.
        list.emplace_back(GSVector4i{0, 0, 1, 1}, PSMCT16, 1, 0xF, false);
        list.emplace_back(c.rect, c.psm, 10, 0x7, true);
        // Rows 6 to 10 become 12 to 20, since pages grow from 32 to 64 rows. The low bits set by
        // 0x3FFF must not affect the result.
        EXPECT_EQ(list.GetDirtyRect(1, tex0_psm(c.target) | 0x3FFF, c.clamp, c.align), c.expect) << c.name;
        EXPECT_EQ(list[1].buffer_width, 10u);
        EXPECT_EQ(list[1].channel_mask, 0x7u);
        EXPECT_TRUE(list[1].flag);
    }
}

} // namespace
