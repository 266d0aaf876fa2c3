// The per-draw pipeline lookup of the Direct3D 12 device against the Vulkan device's, over the same set of
// draw records: each device's pipeline key made from the record and found in its cache of made pipelines.
// A frame of a few hundred draws cycles through a few dozen pipelines.
#include "GS/Renderers/DX12/D3D12TFXPipelines.h"
#include "GS/Renderers/Vulkan/VKTFXShaders.h"

#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

namespace {

std::vector<GSHWDrawConfig> draw_records() {
    std::vector<GSHWDrawConfig> records(48);
    for (size_t i = 0; i < records.size(); i++) {
        GSHWDrawConfig& c = records[i];
        c.topology = GSHWDrawConfig::Topology::Triangle;
        c.ps.tfx = static_cast<u32>(i % 5);
        c.ps.atst = static_cast<u32>(i % 3);
        c.ps.fog = i & 1;
        c.ps.blend_a = static_cast<u32>((i >> 1) % 3);
        c.ps.dither = static_cast<u32>(i % 2);
        c.vs.tme = (i >> 2) & 1;
        c.vs.iip = 1;
        c.blend.enable = (i % 4) != 0;
        c.blend.src_factor = 6;
        c.blend.dst_factor = 7;
        c.colormask = 0xF;
        c.depth.ztst = static_cast<u8>(i % 4);
        c.depth.zwe = (i >> 3) & 1;
    }
    // Every record draws into a colour and a depth target.
    static int target;
    for (GSHWDrawConfig& c : records) {
        c.rt = reinterpret_cast<GSTexture*>(&target);
        c.ds = reinterpret_cast<GSTexture*>(&target);
    }
    return records;
}

// A stand-in for the pipeline object each cache holds.
struct Pipeline {
    u64 id;
};

void BM_D3D12Lookup(benchmark::State& state) {
    const std::vector<GSHWDrawConfig> records = draw_records();
    std::unordered_map<D3D12TFXPipelineSelector, Pipeline, D3D12TFXPipelineSelectorHash> cache;
    for (const GSHWDrawConfig& c : records) cache.try_emplace(D3D12MakeTFXPipelineSelector(c), Pipeline{cache.size()});
    size_t i = 0;
    for (auto _ : state) {
        const auto it = cache.find(D3D12MakeTFXPipelineSelector(records[i++ % records.size()]));
        benchmark::DoNotOptimize(it->second.id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_D3D12Lookup);

void BM_VulkanLookup(benchmark::State& state) {
    const std::vector<GSHWDrawConfig> records = draw_records();
    std::unordered_map<TFXPipelineSelector, Pipeline, TFXPipelineSelectorHash> cache;
    for (const GSHWDrawConfig& c : records) {
        TFXPipelineSelector s;
        FillPipelineSelector(c, true, &s);
        cache.try_emplace(s, Pipeline{cache.size()});
    }
    size_t i = 0;
    for (auto _ : state) {
        TFXPipelineSelector s;
        FillPipelineSelector(records[i++ % records.size()], true, &s);
        const auto it = cache.find(s);
        benchmark::DoNotOptimize(it->second.id);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VulkanLookup);

} // namespace
