// GIF parsing, uploads per format and the state blob: figures of the GS core.
#include "tests/GS/gs_test_support.h"

#include <benchmark/benchmark.h>

namespace {

using namespace gs_test;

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
        gs.Flush(GSFlushContextChange);
        gs.ClearDraws();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g.size());
}
BENCHMARK(BM_ParsePacked);

// Vertices through the ST, RGBAQ, XYZ2 run of one PACKED tag, per PRIM type, drawn at each batch end.
void BM_VertexKick(benchmark::State& state) {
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

void BM_Upload(benchmark::State& state) {
    const u32 psm = static_cast<u32>(state.range(0));
    GSRendererRecording gs;
    const u32 bits = GSLocalMemory::m_psm[psm].texelBits;
    const Gif g = upload(0, 4, psm, 0, 0, 256, 256, pattern(256 * 256 * bits / 8, 1));
    GSAlignedBytes data = GSAllocateAligned(g.size());
    std::memcpy(data.get(), g.data(), g.size());
    for (auto _ : state) gs.Transfer(data.get(), g.size() / 16);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256 * 256 * bits / 8);
    state.SetLabel(GSPsmName(psm));
}
BENCHMARK(BM_Upload)->Arg(PSMCT32)->Arg(PSMCT24)->Arg(PSMCT16)->Arg(PSMT8)->Arg(PSMT4)->Arg(PSMZ32);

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
    gs.Freeze(&fd, false);
    for (auto _ : state) benchmark::DoNotOptimize(gs.Defrost(&fd));
}
BENCHMARK(BM_FreezeLoad)->Unit(benchmark::kMillisecond);

} // namespace
