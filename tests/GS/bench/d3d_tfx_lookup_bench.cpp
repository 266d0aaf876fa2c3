// The hardware draw's per-draw lookups of what its selectors stand for: the Direct3D 11 device's five
// selector caches (vertex shader, pixel shader, sampler, depth-stencil and blend state) against the Vulkan
// device's one pipeline lookup (its 32-byte key made from the draw record, then its map), over the same
// draws in the same run. Every selector is in the caches before timing starts, as in a game's steady state.
#include "GS/Renderers/DX11/D3DTFXSelectors.h"
#include "GS/Renderers/Vulkan/VKTFXShaders.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace {

using Config = GSHWDrawConfig;

// Draws over a frame: 64 selector sets (pixel fields, blends, samplers and depth tests varied as a game's
// materials vary them), visited in runs the way draws of one material follow each other.
std::vector<Config> frame_draws(size_t count) {
    std::vector<Config> sets(64);
    for (size_t i = 0; i < sets.size(); ++i) {
        Config& c = sets[i];
        c.topology = Config::Topology::Triangle;
        c.rt = reinterpret_cast<GSTexture*>(0x1000);
        c.colormask = 0xF;
        c.ps.tfx = i % 5;
        c.ps.tcc = i & 1;
        c.ps.fst = (i >> 1) & 1;
        c.ps.atst = (i >> 2) % 5;
        c.ps.fog = (i >> 3) & 1;
        c.ps.iip = 1;
        c.ps.blend_a = (i >> 4) & 1;
        c.ps.abe = (i >> 4) & 1;
        c.vs.tme = c.ps.tfx != 4;
        c.vs.fst = c.ps.fst;
        c.vs.iip = 1;
        c.sampler.biln = i & 1;
        c.sampler.tau = (i >> 2) & 1;
        c.depth.ztst = 1 + (i & 1);
        c.depth.zwe = (i >> 1) & 1;
        c.blend.enable = (i >> 3) & 1;
        c.blend.src_factor = 6;
        c.blend.dst_factor = 7;
        c.blend.src_factor_alpha = 14;
        c.blend.dst_factor_alpha = 15;
        c.blend.constant = static_cast<u8>(i * 4);
    }
    std::vector<Config> draws;
    draws.reserve(count);
    u32 seed = 12345;
    while (draws.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const Config& c = sets[(seed >> 8) % sets.size()];
        for (u32 run = 1 + (seed >> 24) % 4; run-- > 0 && draws.size() < count;) draws.push_back(c);
    }
    return draws;
}

const std::vector<Config>& draws() {
    static const std::vector<Config> d = frame_draws(4096);
    return d;
}

void vulkan_pipeline_lookup(benchmark::State& state) {
    std::unordered_map<TFXPipelineSelector, int, TFXPipelineSelectorHash> pipelines;
    TFXPipelineSelector sel;
    for (const Config& c : draws()) {
        FillPipelineSelector(c, true, &sel);
        pipelines.emplace(sel, 1);
    }
    for (auto _ : state) {
        int found = 0;
        for (const Config& c : draws()) {
            FillPipelineSelector(c, true, &sel);
            found += pipelines.find(sel)->second;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * draws().size());
}

void d3d11_selector_lookups(benchmark::State& state) {
    using namespace D3D::TFX;
    SelectorCache<u8, int> vs, samplers, depth;
    SelectorCache<Config::PSSelector, int, PixelSelectorHash> ps;
    SelectorCache<u64, int, KeyHash64> blends;
    const auto one = [] { return 1; };
    const auto lookup = [&](const Config& c) {
        int found = vs.Get(c.vs.key, one) + ps.Get(c.ps, one);
        if (c.ps.tfx != 4) found += samplers.Get(c.sampler.key, one);
        return found + depth.Get(c.depth.key, one) + blends.Get(BlendKey(c.colormask, c.blend), one);
    };
    for (const Config& c : draws()) lookup(c);
    for (auto _ : state) {
        int found = 0;
        for (const Config& c : draws()) found += lookup(c);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * draws().size());
}

BENCHMARK(vulkan_pipeline_lookup);
BENCHMARK(d3d11_selector_lookups);

} // namespace
