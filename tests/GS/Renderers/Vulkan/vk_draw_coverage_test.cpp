// Edge coverage of antialiased lines: the vertex shader widens each line into a quad and the pixel's
// coverage becomes its alpha.

#include "tests/GS/Renderers/Vulkan/vk_draw_fixture.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace vk_draw;

// A horizontal line along y = 4 reaching one pixel to each side: the pixel centres of rows 3 and 4 lie half
// a pixel from it, so each row is half covered.
TEST_F(DeviceDraw, AnAntialiasedLineGivesEachPixelItsCoverageAsAlpha) {
    if (!dev()->Features().vs_expand) GTEST_SKIP() << "the device does not expand primitives in the vertex shader";
    const u32 colour = 0xFF3060C0, background = 0x11223344;
    struct Case {
        const char* name;
        float width, scale;
    } cases[] = {{"one pixel each side", 1.0f, 1.0f}, {"two pixels each side, steeper ramp", 2.0f, 1.2f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GSTextureVK> rt = Target(Format::Color, background);
        ASSERT_TRUE(rt);
        const std::vector<Vertex> v = {at(0, 4, colour), at(kW, 4, colour)};
        // Line (0, 1) as the hardware renderer rewrites it: 4a, 4a+1, 4b+2, 4a+1, 4b+2, 4b+3.
        const std::vector<u16> idx = {0, 1, 6, 1, 6, 7};
        Config c = base_config(rt.get(), v, idx);
        c.vs.expand = static_cast<u8>(Config::VSExpand::LineAA1);
        c.ps.aa1 = 1;
        c.cb_vs.line_aa1_width = k.width;
        c.cb_ps.LineCovScale = k.scale;
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), [&](int, int y) {
            const double distance = std::abs(y + 0.5 - 4.0) / k.width;
            if (distance >= 1.0) return background;
            const double coverage = std::clamp((1.0 - distance) * k.scale, 0.0, 1.0);
            return (colour & 0xFFFFFFu) | (static_cast<u32>(std::floor(coverage * 128.0 + 0.5)) << 24);
        }, 1); // a coverage of one half rounds either way
    }
}

} // namespace
