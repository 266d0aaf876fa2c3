// Host-to-local uploads per format and instruction-set build, against the per-pixel writer, and
// local-to-host downloads: MB/s of transfer data.
#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Argument 0 of each benchmark indexes this table, so a new or moved entry changes what the index
// lists at the registrations select.
constexpr u32 kFormats[] = {PSMCT32, PSMCT24, PSMCT16, PSMT8, PSMT4, PSMT8H, PSMZ32, PSMZ16S};
constexpr u32 kW = 512, kH = 256;

// Source (low word) and destination (high word) get the same base 0x40, width 8 and format, so one
// value serves uploads and downloads alike. The width counts 64-pixel units: 8 * 64 = 512, which
// has to follow kW.
u64 blt_of(u32 psm) { return 0x40ull << 32 | 8ull << 48 | static_cast<u64>(psm) << 56 | 0x40 | 8ull << 16 | static_cast<u64>(psm) << 24; }
constexpr u64 kReg = kW | static_cast<u64>(kH) << 32;

// Build 3 falls through to the reference's name, so the three-entry table is never indexed past
// its end.
std::string label(u32 psm, int build, const char* reference) {
    static const char* const builds[] = {" SSE4.1", " AVX", " AVX2"};
    return std::string(GSPsmName(psm)) + (build < 3 ? builds[build] : reference);
}

// Multiplies before dividing, as a 4-bit format would otherwise round to 0 bytes a pixel: 512 *
// 256 * 4 / 8 = 65536.
size_t bytes_of(u32 psm) { return static_cast<size_t>(kW) * kH * GSLocalMemory::m_psm[psm].texelBits / 8; }

// Argument 0: the format's index; 1: the build (0 SSE4.1, 1 AVX, 2 AVX2, 3 the per-pixel writer).
void upload(benchmark::State& state, u32 w, u32 h) {
    static GSLocalMemory mem;
    const u32 psm = kFormats[state.range(0)];
    const int build = static_cast<int>(state.range(1));
    // Build 3 leaves the selected functions as they are and calls the per-pixel writer by name in
    // the loop.
    if (build < 3) GSLocalMemory::InitPsmFunctions(static_cast<u32>(build));
    const u64 reg = w | static_cast<u64>(h) << 32;
    std::vector<u8> src(static_cast<size_t>(w) * h * GSLocalMemory::m_psm[psm].texelBits / 8, 0x5A);
    for (auto _ : state) {
        // Declared inside the loop so that each iteration begins a whole transfer at 0, 0.
        int x = 0, y = 0;
        const size_t n = build < 3 ? mem.WriteImage(x, y, src.data(), src.size(), blt_of(psm), 0, reg)
                                   : GSLocalMemory::UploadPixels(mem, x, y, src.data(), src.size(), blt_of(psm), 0, reg);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
    state.SetLabel(label(psm, build, " per-pixel"));
}

void BM_Upload(benchmark::State& state) { upload(state, kW, kH); }
BENCHMARK(BM_Upload)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3}});

// A 64 x 32 upload stays in the first-level cache: the kernels' own speed rather than the memory's.
void BM_UploadCached(benchmark::State& state) { upload(state, 64, 32); }
// Indexes 0, 2, 6 and 7 are PSMCT32, PSMCT16, PSMZ32 and PSMZ16S. At 32 bits a pixel the upload is
// 64 * 32 * 4 = 8192 bytes.
BENCHMARK(BM_UploadCached)->ArgsProduct({{0, 2, 6, 7}, {0, 1, 2, 3}});

// Texture reads of a 256 x 256 rectangle into RGBA texels, per build (3: the per-texel reader).
void BM_ReadTexture(benchmark::State& state) {
    static GSLocalMemory mem;
    const u32 psm = kFormats[state.range(0)];
    const int build = static_cast<int>(state.range(1));
    if (build < 3) GSLocalMemory::InitPsmFunctions(static_cast<u32>(build));
    const GSVector4i r{0, 0, 256, 256};
    std::vector<u8> dst(256 * 256 * 4);
    for (auto _ : state) {
        if (build < 3) mem.ReadTexture(psm, 0, 4, r, dst.data(), 256 * 4, 0x80);
        else GSLocalMemory::UnpackTexels(mem, psm, 0, 4, r, dst.data(), 256 * 4, 0x80);
        benchmark::DoNotOptimize(dst.data());
    }
    // Counts the RGBA output, 256 * 256 * 4 = 262144 bytes an iteration whatever the format, so
    // these rates compare texel for texel; the transfer benchmarks count bytes in the format's own
    // depth.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dst.size()));
    state.SetLabel(label(psm, build, " per-texel"));
}
BENCHMARK(BM_ReadTexture)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3}});

// Local-to-host downloads of 512 x 256, per build (3: the per-pixel reader).
void BM_Download(benchmark::State& state) {
    static GSLocalMemory mem;
    const u32 psm = kFormats[state.range(0)];
    const int build = static_cast<int>(state.range(1));
    if (build < 3) GSLocalMemory::InitPsmFunctions(static_cast<u32>(build));
    // Holds exactly the rectangle that kReg describes, so the size passed below matches one full
    // download.
    std::vector<u8> dst(bytes_of(psm));
    for (auto _ : state) {
        int x = 0, y = 0;
        if (build < 3) mem.ReadImage(x, y, dst.data(), dst.size(), blt_of(psm), 0, kReg);
        else GSLocalMemory::DownloadPixels(mem, x, y, dst.data(), dst.size(), blt_of(psm), 0, kReg);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * dst.size()));
    state.SetLabel(label(psm, build, " per-pixel"));
}
BENCHMARK(BM_Download)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3}});

} // namespace
