#pragma once
// Draw records for the hardware draw tests: vertices at pixel positions on a small target, the device on
// the CPU driver, and read-back compared with the pixels a CPU computes. A validation error fails the test.

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"
#include "tests/GS/Renderers/Vulkan/vk_test_device.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vk_draw {

using Config = GSHWDrawConfig;
using Format = GSTexture::Format;
constexpr int kW = 8, kH = 8;

struct Vertex {
    float s = 0, t = 0;
    u8 r = 0, g = 0, b = 0, a = 0;
    float q = 1.0f;
    u16 x = 0, y = 0;
    u32 z = 0;
    u16 u = 0, v = 0;
    u8 fog[4] = {};
};
static_assert(sizeof(Vertex) == 32);

inline Vertex at(int px, int py, u32 colour, u32 z = 0) {
    Vertex v;
    v.x = static_cast<u16>(px * 16);
    v.y = static_cast<u16>(py * 16);
    v.z = z;
    v.r = colour & 0xFF;
    v.g = (colour >> 8) & 0xFF;
    v.b = (colour >> 16) & 0xFF;
    v.a = colour >> 24;
    return v;
}

// A record drawing into a kW x kH colour target: pixel positions, no texture, all channels written.
inline Config base_config(GSTexture* rt, const std::vector<Vertex>& verts, const std::vector<u16>& indices) {
    Config c;
    c.rt = rt;
    c.verts = verts.data();
    c.nverts = static_cast<u32>(verts.size());
    c.indices = indices.data();
    c.nindices = static_cast<u32>(indices.size());
    c.indices_per_primitive = 3;
    c.topology = Config::Topology::Triangle;
    c.scissor = c.drawarea = {0, 0, kW, kH};
    c.colormask = 0xF;
    c.ps.tfx = 4;
    c.depth.ztst = 1;
    c.cb_vs.vertex_scale[0] = 2.0f / (16 * kW);
    c.cb_vs.vertex_scale[1] = 2.0f / (16 * kH);
    c.cb_vs.vertex_offset[0] = c.cb_vs.vertex_offset[1] = 1.0f;
    c.cb_vs.max_depth = 0xFFFFFFFFu;
    return c;
}

inline std::vector<Vertex> quad(int l, int t, int r, int b, u32 colour, u32 z = 0) {
    return {at(l, t, colour, z), at(r, t, colour, z), at(l, b, colour, z), at(r, b, colour, z)};
}
// A quad whose texture coordinates run over a tw x th texture as the quad runs over its pixels.
inline std::vector<Vertex> textured_quad(int l, int t, int r, int b, int tw, int th, u32 colour = 0x80808080) {
    std::vector<Vertex> v = quad(l, t, r, b, colour);
    v[1].u = v[3].u = static_cast<u16>(tw * 16);
    v[2].v = v[3].v = static_cast<u16>(th * 16);
    return v;
}

// The record's texture sampled by its coordinates with the decal function, texels taken whole.
inline void sample_decal(Config& c, GSTexture* tex, int tw, int th) {
    c.tex = tex;
    c.vs.tme = 1;
    c.vs.fst = c.ps.fst = 1; // integer UV
    c.ps.tfx = 1;
    c.ps.tcc = 1;
    c.cb_vs.texture_scale[0] = 1.0f / (16 * tw);
    c.cb_vs.texture_scale[1] = 1.0f / (16 * th);
}

// The GS blend (A - B) * C + D done by the shader.
inline void blend_in_shader(Config& c, u8 a, u8 b, u8 factor, u8 d) {
    c.ps.abe = 1;
    c.ps.blend_a = a;
    c.ps.blend_b = b;
    c.ps.blend_c = factor;
    c.ps.blend_d = d;
}

inline const std::vector<u16> kQuadIndices = {0, 1, 2, 1, 2, 3};
inline const std::vector<u16> kTwoQuadIndices = {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7};

// Two quads over the whole target, the second one's primitives after the first's.
inline std::vector<Vertex> TwoFullQuads() {
    std::vector<Vertex> v = quad(0, 0, kW, kH, 0x40C00000);
    const std::vector<Vertex> later = quad(0, 0, kW, kH, 0x4000C000);
    v.insert(v.end(), later.begin(), later.end());
    return v;
}

class DeviceDraw : public VulkanDeviceTest {
protected:
    void TearDown() override {
        VulkanDeviceTest::TearDown();
        // The layer's own words, where it objected.
        for (const std::string& line : log_.lines)
            if (line.find("Validation Error") != std::string::npos) ADD_FAILURE() << line;
    }

    std::unique_ptr<GSTextureVK> Target(Format f = Format::Color, u32 clear = 0) {
        const u8 type = f == Format::DepthStencil ? GSTexture::DepthStencilTarget : GSTexture::RenderTarget;
        std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(type, f, kW, kH, 1));
        EXPECT_TRUE(t);
        if (t) t->SetClearColor(clear);
        return t;
    }

    // A depth target as the device's pool makes it (readable by the shader where the device allows),
    // cleared to the GS depth z.
    std::unique_ptr<GSTextureVK> DepthTarget(u32 z) {
        std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(dev()->GetDepthStencilType(), Format::DepthStencil, kW, kH, 1));
        EXPECT_TRUE(t);
        const float depth = static_cast<float>(z) * 0x1p-32f;
        u32 bits;
        std::memcpy(&bits, &depth, 4);
        if (t) t->SetClearColor(bits);
        return t;
    }

    // A colour target of the given type holding the given texels.
    std::unique_ptr<GSTextureVK> FilledTarget(u8 type, const std::vector<u32>& texels) {
        std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(type, Format::Color, kW, kH, 1));
        EXPECT_TRUE(t);
        if (!t) return t;
        t->SetClearColor(0);
        t->CommitPendingClear();
        EXPECT_TRUE(t->Update({0, 0, kW, kH}, texels.data(), kW * 4));
        return t;
    }

    std::vector<u32> ReadBack(GSTextureVK* t) { return vk_read_back_texels(t, kW, kH, 4); }

    void ExpectPixels(const std::vector<u32>& got, const std::function<u32(int, int)>& expect, int tolerance = 0) {
        ASSERT_EQ(got.size(), static_cast<size_t>(kW * kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const u32 g = got[y * kW + x], e = expect(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    const int gc = (g >> (8 * ch)) & 0xFF, ec = (e >> (8 * ch)) & 0xFF;
                    EXPECT_LE(std::abs(gc - ec), tolerance)
                        << "pixel " << x << "," << y << " channel " << ch << ": got " << std::hex << g << " want " << e;
                }
            }
    }

    // Three full quads adding over one another, a barrier before each group of two primitives.
    void FullBarrierGroupsAdd() {
        std::unique_ptr<GSTextureVK> rt(GSTextureVK::Create(GSTexture::RenderTarget | GSTexture::Feedback, Format::Color,
                                                            kW, kH, 1));
        ASSERT_TRUE(rt);
        rt->SetClearColor(0x000A0A0A);
        std::vector<Vertex> v;
        std::vector<u16> idx;
        for (u16 q = 0; q < 3; ++q) {
            const std::vector<Vertex> one = quad(0, 0, kW, kH, 0x80281E14);
            v.insert(v.end(), one.begin(), one.end());
            for (u16 i : kQuadIndices) idx.push_back(static_cast<u16>(q * 4 + i));
        }
        const u64 groups[3] = {2, 2, 2};
        Config c = base_config(rt.get(), v, idx);
        blend_in_shader(c, 0, 2, 0, 1);
        c.require_full_barrier = true;
        c.barrier_draw_list = groups;
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), [](int, int) { return 0x80826446u; });
    }

    // The left half with alpha 0 (passes DATM 0), the right half with the top alpha bit set (fails it).
    void DrawAlphaHalves(GSTexture* rt) {
        std::vector<Vertex> v = quad(0, 0, kW / 2, kH, 0x00101010);
        const std::vector<Vertex> right = quad(kW / 2, 0, kW, kH, 0xFF202020);
        v.insert(v.end(), right.begin(), right.end());
        Config c = base_config(rt, v, kTwoQuadIndices);
        dev()->RenderHW(c);
    }

private:
    vk_test::LogLines log_;
};

} // namespace vk_draw
