// The software texture cache's conversion of whole textures from local memory into its linear copies, per
// format: MB/s of converted texels (RGBA words, or index bytes for the palette formats). The per-texel rows
// convert the same blocks as the cache did before its block kernels, a texel reader call each.
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr u32 kFormats[] = {PSMCT32, PSMCT24, PSMCT16, PSMT8, PSMT4, PSMT8H, PSMT4HH, PSMZ16S};

u64 tex0_of(u32 psm) {
    // 256 x 256 at block 0, four 64-pixel columns wide, TCC set.
    return 4ull << 14 | static_cast<u64>(psm) << 20 | 8ull << 26 | 8ull << 30 | 1ull << 34;
}

GSLocalMemory& memory() {
    static GSLocalMemory mem;
    static const bool filled = [] {
        std::mt19937 rng(7);
        for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) mem.vm32()[i] = rng();
        return true;
    }();
    (void)filled;
    return mem;
}

void BM_TextureCacheConvert(benchmark::State& state) {
    GSLocalMemory& mem = memory();
    const u32 psm = kFormats[state.range(0)];
    const u64 tex0 = tex0_of(psm), texa = 0x80ull << 32 | 0x8000 | 0x40;
    GSTextureCacheSW::Texture t(mem, 0, tex0, texa);
    double bytes = 0;
    for (auto _ : state) {
        t.Reset(0, tex0, texa);
        if (!t.Update({0, 0, 256, 256}, &bytes)) state.SkipWithError("no storage");
        benchmark::DoNotOptimize(t.buffer());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetLabel(GSPsmName(psm));
}
BENCHMARK(BM_TextureCacheConvert)->DenseRange(0, 7);

void BM_TextureCacheConvertPerTexel(benchmark::State& state) {
    GSLocalMemory& mem = memory();
    const u32 psm = kFormats[state.range(0)];
    const u64 tex0 = tex0_of(psm), texa = 0x80ull << 32 | 0x8000 | 0x40;
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    const bool indexed = e.paletteSize != 0;
    const int bw = static_cast<int>(e.blockSize[0]), bh = static_cast<int>(e.blockSize[1]);
    const size_t pitch = 256u << (indexed ? 0 : 2);
    std::vector<u8> buffer(pitch * 256);
    for (auto _ : state) {
        for (int y = 0; y < 256 / bh; ++y)
            for (int x = 0; x < 256 / bw; ++x) {
                u8* dst = buffer.data() + static_cast<size_t>(y * bh) * pitch + (static_cast<size_t>(x * bw) << (indexed ? 0 : 2));
                for (int j = 0; j < bh; ++j)
                    for (int i = 0; i < bw; ++i) {
                        const int px = x * bw + i, py = y * bh + j;
                        if (indexed) dst[static_cast<size_t>(j) * pitch + i] = static_cast<u8>(mem.ReadPixelOf(psm, px, py, 0, 4));
                        else reinterpret_cast<u32*>(dst + static_cast<size_t>(j) * pitch)[i] = e.readTexel(mem, px, py, tex0, texa);
                    }
            }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer.size()));
    state.SetLabel(std::string(GSPsmName(psm)) + " per texel");
}
BENCHMARK(BM_TextureCacheConvertPerTexel)->DenseRange(0, 7);

} // namespace
