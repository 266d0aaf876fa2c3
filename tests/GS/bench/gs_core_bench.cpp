// GIF parsing, uploads per format, the vertex trace per build and the state blob: figures of the GS core.
#include "GS/GSState/GSVertexTraceKernels.h"
#include "tests/GS/gs_test_support.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace gs_test;

// Times one PACKED tag of 3000 loops with three registers each, so 9000 quadwords of data follow
// the tag. The packet is built and copied to aligned memory before timing starts.
void BM_ParsePacked(benchmark::State& state) {
    GSRendererRecording gs;
    Gif setup;
    setup.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x00, 3}});
    send(gs, setup);
    Gif g;
    const int loops = 3000;
    g.tag(loops, 0, 3, 0x512);
    for (int i = 0; i < loops; ++i)
        g.qw(0, 0x3F800000).qw(i & 255, 0).qw((16 * (i % 600)) | (16ull * (i % 400)) << 32, 0);
    GSAlignedBytes data = GSAllocateAligned(g.size());
    std::memcpy(data.get(), g.data(), g.size());
    for (auto _ : state) {
        gs.Transfer(data.get(), g.size() / 16);
        // Ends the batch, so that no vertices are carried into the next pass; the recorded draws
        // are then dropped so they don't pile up over the iterations.
        gs.Flush(GSFlushContextChange);
        gs.ClearDraws();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g.size());
}
BENCHMARK(BM_ParsePacked);

// Vertices through the ST, RGBAQ, XYZ2 run of one PACKED tag, per PRIM type, drawn at each batch end.
void BM_VertexKick(benchmark::State& state) {
    // The argument is both the PRIM type sent to the GS and the index into kNames, so the range
    // registered below must stay within the seven names.
    const u32 type = static_cast<u32>(state.range(0));
    GSRendererNull gs;
    Gif setup;
    setup.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x00, type}});
    send(gs, setup);
    Gif g;
    const int loops = 6000;
    g.tag(loops, 0, 3, 0x512);
    for (int i = 0; i < loops; ++i)
        g.qw(0, 0x3F800000).qw(i & 255, 0).qw((16 * (i * 7 % 600)) | (16ull * (i * 13 % 400)) << 32, 0);
    GSAlignedBytes data = GSAllocateAligned(g.size());
    std::memcpy(data.get(), g.data(), g.size());
    for (auto _ : state) {
        gs.Transfer(data.get(), g.size() / 16);
        gs.Flush(GSFlushContextChange);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * loops);
    static constexpr const char* kNames[] = {"points", "lines", "line strip", "triangles", "triangle strip",
                                             "triangle fan", "sprites"};
    state.SetLabel(kNames[type]);
}
BENCHMARK(BM_VertexKick)->DenseRange(0, 6);

// The size of the upload follows from the format's bits per texel: a 4-bit format sends 256 * 256
// * 4 / 8 = 32,768 bytes, a 32-bit one 262,144.
void BM_Upload(benchmark::State& state) {
    const u32 psm = static_cast<u32>(state.range(0));
    GSRendererRecording gs;
    const u32 bits = GSLocalMemory::m_psm[psm].texelBits;
    const Gif g = upload(0, 4, psm, 0, 0, 256, 256, pattern(256 * 256 * bits / 8, 1));
    GSAlignedBytes data = GSAllocateAligned(g.size());
    std::memcpy(data.get(), g.data(), g.size());
    for (auto _ : state) gs.Transfer(data.get(), g.size() / 16);
    // Counts the texel data alone, without the GIF tags and register writes sent along with it.
    // The cast comes first so that the whole product is worked out in 64 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * bits / 8);
    state.SetLabel(GSPsmName(psm));
}
BENCHMARK(BM_Upload)->Arg(PSMCT32)->Arg(PSMCT24)->Arg(PSMCT16)->Arg(PSMT8)->Arg(PSMT4)->Arg(PSMZ32);

// Vertices traced (a Gouraud-shaded, textured STQ triangle batch) per build: 0 SSE4.1, 1 AVX, 2 AVX2, 3 scalar.
void BM_VertexTrace(benchmark::State& state) {
    const u32 build = static_cast<u32>(state.range(0));
    __builtin_cpu_init();
    // Checked before the trace is made, as running AVX code on a processor without it would end
    // the program. The benchmark is reported as skipped instead.
    if ((build == 1 && !__builtin_cpu_supports("avx")) || (build == 2 && !__builtin_cpu_supports("avx2"))) {
        state.SkipWithError("this processor lacks the build's instructions");
        return;
    }
    GSVertexTrace t(build == 3 ? &GSVertexTraceScalarInit : GSVertexTraceInitFor(build));
    // The fixed seed gives every build the same vertices and indices, which is what makes their
    // figures comparable.
    std::mt19937 rng(1);
    std::vector<GSVertex> v(4096);
    for (GSVertex& x : v) {
        x.X = static_cast<u16>(rng());
        x.Y = static_cast<u16>(rng());
        x.Z = rng();
        x.S = static_cast<float>(rng() % 1024);
        x.T = static_cast<float>(rng() % 1024);
        // Q runs from 1 to 8 and is never zero, so S and T divided by it stay finite.
        x.Q = 1.0f + static_cast<float>(rng() % 8);
        x.R = static_cast<u8>(rng());
    }
    std::vector<u16> idx(3 * 4000);
    // The remainder keeps each index inside the 4096 vertices. The 12,000 indices make 4000
    // triangles, and vertices are shared between them at random.
    for (u16& i : idx) i = static_cast<u16>(rng() % v.size());
    const u32 count = static_cast<u32>(idx.size());
    for (auto _ : state) {
        t.Update(v.data(), idx.data(), count, 2, {0x1B, 0, 10ull << 26 | 10ull << 30, 0, 0});
        benchmark::DoNotOptimize(t.min);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
    static constexpr const char* kNames[] = {"SSE4.1", "AVX", "AVX2", "scalar"};
    state.SetLabel(kNames[build]);
}
BENCHMARK(BM_VertexTrace)->DenseRange(0, 3);

void BM_FreezeSave(benchmark::State& state) {
    GSRendererRecording gs;
    std::vector<u8> blob(GSState::kFreezeSize);
    GSFreezeData fd{static_cast<s32>(blob.size()), blob.data()};
    for (auto _ : state) benchmark::DoNotOptimize(gs.Freeze(&fd, false));
}
BENCHMARK(BM_FreezeSave)->Unit(benchmark::kMillisecond);

void BM_FreezeLoad(benchmark::State& state) {
    GSRendererRecording gs;
    std::vector<u8> blob(GSState::kFreezeSize);
    GSFreezeData fd{static_cast<s32>(blob.size()), blob.data()};
    // Fills the blob once before timing, so that each load reads a state this same renderer saved.
    gs.Freeze(&fd, false);
    for (auto _ : state) benchmark::DoNotOptimize(gs.Defrost(&fd));
}
BENCHMARK(BM_FreezeLoad)->Unit(benchmark::kMillisecond);

} // namespace
