// The hardware texture cache on the headless device: a 256x256 PSMCT32 source made from local memory against
// a draw's look-up that finds it cached, a 512x512 texture found in the hash cache at another base against
// its fresh conversion (also on the Vulkan device, where the conversion is a real upload:
// VK_ICD_FILENAMES=.../lvp_icd.x86_64.json), and the invalidation of a one-page upload with 1,000 sources and
// 64 targets live against the upload's own swizzle in the GS core.
#include "GS/GSState/GSConfig.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "tests/GS/bench/vk_bench_device.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

u64 tex0_of(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th) {
    return GSTextureCache::MakeTex0(tbp, tbw, psm) | (u64{tw} << 26) | (u64{th} << 30);
}

void fill(GSLocalMemory& mem) {
    std::mt19937 rng(7);
    for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) mem.vm32()[i] = rng();
}

// A new source converted whole from local memory, then given up (its texture back to the pool).
void BM_SourceFromLocalMemory(benchmark::State& state) {
    TcReplay replay;
    GSConfig.texture_preloading = 0;
    fill(replay.Renderer().Memory());
    const u64 tex0 = tex0_of(0, 4, PSMCT32, 8, 8);
    for (auto _ : state) {
        GSTextureCache::Source* s = replay.Cache().CreateSource(tex0, 0, 0, nullptr, 0, 0, nullptr, {0, 0, 256, 256}, nullptr, {}, false);
        s->Update({0, 0, 256, 256});
        replay.Cache().RemoveSource(s);
    }
}
BENCHMARK(BM_SourceFromLocalMemory);

// A draw's look-up of that texture once it is cached: the source at the front of its page list.
void BM_SourceLookupHit(benchmark::State& state) {
    TcReplay replay;
    GSConfig.texture_preloading = 0;
    fill(replay.Renderer().Memory());
    const u64 tex0 = tex0_of(0, 4, PSMCT32, 8, 8);
    replay.Renderer().frame = 0x1F0;
    GSTextureCache::Source* first =
        replay.Cache().LookupSource(true, tex0, 0, 0, {0, 0, 256, 256}, nullptr, false, false, 0x1F0, true, true);
    for (auto _ : state) {
        GSTextureCache::Source* s =
            replay.Cache().LookupSource(true, tex0, 0, 0, {0, 0, 256, 256}, nullptr, false, false, 0x1F0, true, true);
        if (s != first) state.SkipWithError("the look-up missed");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SourceLookupHit);

// The same texture content at another base: the hash cache hands out the converted texture.
void BM_HashCacheHit512(benchmark::State& state) {
    TcReplay replay;
    GSConfig.texture_preloading = 2;
    GSLocalMemory& mem = replay.Renderer().Memory();
    fill(mem);
    std::memcpy(mem.vm8() + 0x1000 * 256, mem.vm8(), 512 * 512 * 4);
    GSTextureCache::Source* keep =
        replay.Cache().CreateSource(tex0_of(0, 8, PSMCT32, 9, 9), 0, 0, nullptr, 0, 0, nullptr, {0, 0, 512, 512}, nullptr, {}, false);
    benchmark::DoNotOptimize(keep);
    const u64 tex0 = tex0_of(0x1000, 8, PSMCT32, 9, 9);
    for (auto _ : state) {
        GSTextureCache::Source* s = replay.Cache().CreateSource(tex0, 0, 0, nullptr, 0, 0, nullptr, {0, 0, 512, 512}, nullptr, {}, false);
        if (!s->m_from_hash_cache) state.SkipWithError("no hash-cache hit");
        replay.Cache().RemoveSource(s);
    }
}
BENCHMARK(BM_HashCacheHit512);

// Its fresh conversion: a new texture of its own, converted whole.
void BM_FreshConversion512(benchmark::State& state) {
    TcReplay replay;
    GSConfig.texture_preloading = 0;
    fill(replay.Renderer().Memory());
    const u64 tex0 = tex0_of(0x1000, 8, PSMCT32, 9, 9);
    for (auto _ : state) {
        GSTextureCache::Source* s = replay.Cache().CreateSource(tex0, 0, 0, nullptr, 0, 0, nullptr, {0, 0, 512, 512}, nullptr, {}, false);
        s->Update({0, 0, 512, 512});
        replay.Cache().RemoveSource(s);
    }
}
BENCHMARK(BM_FreshConversion512);

// The same two on the Vulkan device, by wall time: the conversion's upload into a GPU texture counts until the
// GPU has done it; the hit hands out the texture made before and gives the GPU nothing to do.
void vulkan_512(benchmark::State& state, bool hit) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) return state.SkipWithError("no Vulkan device");
    GSConfig.texture_preloading = hit ? 2 : 0;
    TcTestRenderer renderer(*dev);
    GSTextureCache tc(renderer);
    GSLocalMemory& mem = renderer.Memory();
    fill(mem);
    std::memcpy(mem.vm8() + 0x1000 * 256, mem.vm8(), 512 * 512 * 4);
    if (hit) tc.CreateSource(tex0_of(0, 8, PSMCT32, 9, 9), 0, 0, nullptr, 0, 0, nullptr, {0, 0, 512, 512}, nullptr, {}, false);
    dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    const u64 tex0 = tex0_of(0x1000, 8, PSMCT32, 9, 9);
    for (auto _ : state) {
        GSTextureCache::Source* s = tc.CreateSource(tex0, 0, 0, nullptr, 0, 0, nullptr, {0, 0, 512, 512}, nullptr, {}, false);
        if (!s) return state.SkipWithError("no source");
        if (hit != (s->m_from_hash_cache != nullptr)) return state.SkipWithError("the hash cache answered otherwise");
        if (!hit) {
            s->Update({0, 0, 512, 512});
            dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        }
        tc.RemoveSource(s);
    }
    tc.RemoveAll(true, true, true);
}

void BM_HashCacheHit512Vulkan(benchmark::State& state) { vulkan_512(state, true); }
void BM_FreshConversion512Vulkan(benchmark::State& state) { vulkan_512(state, false); }
BENCHMARK(BM_HashCacheHit512Vulkan)->UseRealTime();
BENCHMARK(BM_FreshConversion512Vulkan)->UseRealTime();

constexpr u64 kPageUploadBlit = (u64{0x2000} << 32) | (u64{1} << 48) | (u64{PSMCT32} << 56);
constexpr u64 kPageUploadReg = 64 | (u64{32} << 32);

// A one-page PSMCT32 upload's swizzle into local memory.
void BM_OnePageSwizzle(benchmark::State& state) {
    GSLocalMemory mem;
    std::vector<u8> data(64 * 32 * 4, 0x5A);
    for (auto _ : state) {
        int x = 0, y = 0;
        mem.WriteImage(x, y, data.data(), data.size(), kPageUploadBlit, 0, kPageUploadReg);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OnePageSwizzle);

// The cache's invalidation of that upload with 1,000 sources (two per page, ten at the written page) and
// 64 targets live.
void BM_OnePageInvalidation(benchmark::State& state) {
    TcReplay replay;
    GSConfig.texture_preloading = 0;
    GSTextureCache& tc = replay.Cache();
    for (u32 i = 0; i < 1000; ++i) {
        const u32 page = i < 10 ? 0x2000 / 32 : (i * 7) % 512;
        GSTextureCache::Source* s =
            tc.CreateSource(tex0_of(page * 32, 1, PSMCT32, 5, 5), 0, 0, nullptr, 0, 0, nullptr, {0, 0, 32, 32}, nullptr, {}, false);
        s->Update({0, 0, 32, 32});
    }
    for (u32 i = 0; i < 64; ++i) {
        // one page each, elsewhere in memory
        GSTextureCache::Target* t = tc.CreateTargetRecord(GSTextureCache::MakeTex0(0x2100 + i * 0x20, 1, PSMCT32),
                                                          64, 32, 1.0f, i & 1, false);
        t->ExtendValidRect({0, 0, 64, 32}, true);
    }
    for (auto _ : state) tc.InvalidateVideoMem(0x2000, 1, PSMCT32, {0, 0, 64, 32}, true);
}
BENCHMARK(BM_OnePageInvalidation);

} // namespace
