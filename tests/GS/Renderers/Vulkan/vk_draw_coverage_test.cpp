// Edge coverage of antialiased lines and triangles: the vertex shader widens each line into a quad and
// gives each triangle strips along its edges, and the pixel's coverage becomes its alpha.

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

// A device that expands antialiased triangles in the vertex shader.
class DeviceDrawWithAA1 : public DeviceDraw {
protected:
    void SetUp() override {
        GSConfig.HWAA1 = true;
        DeviceDraw::SetUp();
    }
    void TearDown() override {
        DeviceDraw::TearDown();
        GSConfig.HWAA1 = false;
    }
};

TEST_F(DeviceDrawWithAA1, EveryAntialiasedTriangleSelectorBuildsAPipeline) {
    if (!dev()->Features().aa1_vertex_expand) GTEST_SKIP() << "the device does not expand antialiased triangles";
    std::unique_ptr<GSTextureVK> rt = Target();
    ASSERT_TRUE(rt);
    for (u32 bits = 0; bits < 16; ++bits) {
        Config c;
        c.rt = rt.get();
        c.colormask = 0xF;
        c.topology = Config::Topology::Triangle;
        c.vs.key = static_cast<u8>(0x50 | bits);
        TFXPipelineSelector s;
        FillPipelineSelector(c, dev()->Features().texture_barrier, &s);
        EXPECT_NE(dev()->LookupTFXPipeline(s), VK_NULL_HANDLE) << "vs " << (0x50 | bits);
    }
}

// A right triangle whose long edge, x + y = 8.25, passes through no pixel centre: pixels inside are fully
// covered, pixels outside fade over the pixel-wide strip along the edge. The other edges lie on the border.
TEST_F(DeviceDrawWithAA1, AnAntialiasedTriangleFadesOverAStripOutsideItsEdges) {
    if (!dev()->Features().aa1_vertex_expand) GTEST_SKIP() << "the device does not expand antialiased triangles";
    const u32 colour = 0xFF3060C0, background = 0x11223344;
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, background);
    ASSERT_TRUE(rt);
    std::vector<Vertex> v = {at(5, 5, 0xFFFFFFFF), at(0, 0, colour), at(0, 0, colour), at(0, 0, colour)};
    v[2].x = v[3].y = static_cast<u16>(8.25 * 16);
    // The first vertex is not part of the triangle: the shader must go through the indices.
    const std::vector<u16> idx = {1, 2, 3};
    Config c = base_config(rt.get(), v, idx);
    c.vs.expand = static_cast<u8>(Config::VSExpand::TriangleAA1);
    c.ps.aa1 = 2;
    c.cb_vs.line_aa1_width = 1.0f;
    dev()->RenderHW(c);
    ExpectPixels(ReadBack(rt.get()), [&](int x, int y) {
        const double d = (x + y + 1 - 8.25) / std::sqrt(2.0);
        if (d >= 1.0) return background;
        const double coverage = d <= 0.0 ? 1.0 : 1.0 - d;
        return (colour & 0xFFFFFFu) | (static_cast<u32>(std::floor(coverage * 128.0 + 0.5)) << 24);
    }, 1);
}

// The same triangle in front of a stored depth, its strips tested by the shader: they draw where they pass
// and leave the stored depth; only the triangle itself writes its depth.
TEST_F(DeviceDrawWithAA1, AntialiasedStripsTestedByTheShaderKeepTheStoredDepth) {
    if (!dev()->Features().aa1_vertex_expand) GTEST_SKIP() << "the device does not expand antialiased triangles";
    const u32 colour = 0xFF3060C0, probe_colour = 0xFF00FF00, stored = 0x80000000u, drawn = 0xA0000000u;
    std::unique_ptr<GSTextureVK> rt = Target(Format::Color, 0);
    std::unique_ptr<GSTextureVK> ds = DepthTarget(stored);
    ASSERT_TRUE(rt && ds);
    std::vector<Vertex> v = {at(0, 0, colour, drawn), at(0, 0, colour, drawn), at(0, 0, colour, drawn)};
    v[1].x = v[2].y = static_cast<u16>(8.25 * 16);
    const std::vector<u16> idx = {0, 1, 2};
    Config c = base_config(rt.get(), v, idx);
    c.ds = ds.get();
    c.depth.ztst = 2;
    c.depth.zwe = 1;
    c.vs.expand = static_cast<u8>(Config::VSExpand::TriangleAA1);
    c.ps.aa1 = 3;
    c.cb_vs.line_aa1_width = 1.0f;
    c.require_one_barrier = true;
    dev()->RenderHW(c);
    auto distance = [](int x, int y) { return (x + y + 1 - 8.25) / std::sqrt(2.0); };
    ExpectPixels(ReadBack(rt.get()), [&](int x, int y) {
        const double d = distance(x, y);
        if (d >= 1.0) return 0u;
        return (colour & 0xFFFFFFu) | (static_cast<u32>(std::floor((d <= 0.0 ? 1.0 : 1.0 - d) * 128.0 + 0.5)) << 24);
    }, 1);
    // A draw between the two depths shows where the stored depth is still the old one.
    std::unique_ptr<GSTextureVK> probe = Target(Format::Color, 0);
    ASSERT_TRUE(probe);
    const std::vector<Vertex> q = quad(0, 0, kW, kH, probe_colour, 0x90000000u);
    Config p = base_config(probe.get(), q, kQuadIndices);
    p.ds = ds.get();
    p.depth.ztst = 2;
    dev()->RenderHW(p);
    ExpectPixels(ReadBack(probe.get()), [&](int x, int y) { return distance(x, y) <= 0.0 ? 0u : probe_colour; });
}

} // namespace
