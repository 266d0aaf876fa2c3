// The hardware draw path on whatever GPU the loader gives (the CPU driver here): recording draws through
// the state tracker, and a pipeline found in the device's map against one built for a new key.
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "tests/GS/bench/vk_bench_device.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kSize = 64;
constexpr u32 kDrawsPerBatch = 1000;

struct Vertex {
    float s, t;
    u8 rgba[4];
    float q;
    u16 x, y;
    u32 z;
    u16 u, v;
    u32 fog;
};

GSHWDrawConfig quad_config(GSTexture* rt, const std::vector<Vertex>& v, const std::vector<u16>& idx) {
    GSHWDrawConfig c;
    c.rt = rt;
    c.verts = v.data();
    c.nverts = static_cast<u32>(v.size());
    c.indices = idx.data();
    c.nindices = static_cast<u32>(idx.size());
    c.topology = GSHWDrawConfig::Topology::Triangle;
    c.scissor = c.drawarea = {0, 0, kSize, kSize};
    c.colormask = 0xF;
    c.ps.tfx = 4;
    c.depth.ztst = 1;
    c.cb_vs.vertex_scale[0] = c.cb_vs.vertex_scale[1] = 2.0f / (16 * kSize);
    c.cb_vs.vertex_offset[0] = c.cb_vs.vertex_offset[1] = 1.0f;
    c.cb_vs.max_depth = 0xFFFFFFFFu;
    return c;
}

// Draws of small quads, each the same (state recorded once) or with new fragment constants each time.
void BM_HardwareDraws(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const bool change_constants = state.range(0) != 0;
    std::unique_ptr<GSTextureVK> rt(GSTextureVK::Create(GSTexture::RenderTarget, GSTexture::Format::Color, kSize, kSize, 1));
    rt->SetClearColor(0);
    const u16 e = kSize * 16;
    const std::vector<Vertex> v = {{0, 0, {255, 0, 0, 128}, 1, 0, 0, 0, 0, 0, 0}, {0, 0, {255, 0, 0, 128}, 1, e, 0, 0, 0, 0, 0},
                                   {0, 0, {255, 0, 0, 128}, 1, 0, e, 0, 0, 0, 0}, {0, 0, {255, 0, 0, 128}, 1, e, e, 0, 0, 0, 0}};
    const std::vector<u16> idx = {0, 1, 2, 1, 2, 3};
    for (auto _ : state) {
        for (u32 i = 0; i < kDrawsPerBatch; ++i) {
            GSHWDrawConfig c = quad_config(rt.get(), v, idx);
            if (change_constants) c.cb_ps.FogColor_AREF[0] = static_cast<float>(i);
            dev->RenderHW(c);
        }
        dev->EndRenderPass();
        dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDrawsPerBatch);
}

// A key already in the device's map against a new key (its SPIR-V from the shader cache, a new pipeline).
void BM_TFXPipeline(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const bool miss = state.range(0) != 0;
    std::unique_ptr<GSTextureVK> rt(GSTextureVK::Create(GSTexture::RenderTarget, GSTexture::Format::Color, kSize, kSize, 1));
    GSHWDrawConfig c;
    c.rt = rt.get();
    c.colormask = 0xF;
    c.topology = GSHWDrawConfig::Topology::Triangle;
    c.ps.tfx = 4;
    TFXPipelineSelector s;
    FillPipelineSelector(c, dev->Features().texture_barrier, &s);
    dev->LookupTFXPipeline(s);
    // Bits of the last selector word that give no define: a new key with the same shader text.
    static u32 next_key = 1;
    for (auto _ : state) {
        if (miss) s.ps.key[3] = (next_key++) << 2;
        benchmark::DoNotOptimize(dev->LookupTFXPipeline(s));
    }
}

} // namespace

BENCHMARK(BM_HardwareDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TFXPipeline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
