// Frames per second of the software rasterizers on 640x448 frames of mixed draws (a clear, 400 textured
// filtered Gouraud triangles with depth, 60 blended textured sprites), through generated code and through
// the portable routines, on the calling thread (0) and on 1, 4 and 8 workers; and the two fills of the
// host CPU back end's bench.
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "tests/GS/Renderers/SW/sw_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

void BM_SoftwareFrame(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const bool generated = state.range(1) != 0;
    SwScene scene;
    auto r = GSRasterizerList::Create(threads, nullptr,
                                      generated ? GSCodeGenerators() : GSDrawScanline::PortableGenerators());
    u64 pixels = 0;
    for (auto _ : state) {
        scene.QueueFrame(*r);
        r->Sync();
        pixels += r->GetPixels(true);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwareFrame)
    ->ArgNames({"workers", "generated"})
    ->ArgsProduct({{0, 1, 4, 8}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The draws of the host CPU back end's fill benchmarks, on the single rasterizer: a 256x256 textured
// sprite (modulate, point sampling) and a Gouraud triangle of 256x256 pixels.
struct OneDraw {
    GSLocalMemory mem;
    GSRingHeap heap;
    std::vector<u32> texture = std::vector<u32>(64 * 64, 0x80406080u);
    GSScanlineDrawParams p;
    explicit OneDraw(u32 prim) : p(sw_frame_params(mem, prim)) {
        p.level_base[0] = reinterpret_cast<const u8*>(texture.data());
    }
    GSRingHeap::SharedPtr<GSRasterizerData> job(const std::vector<GSVertexSW>& v) {
        return make_sw_job(heap, p, v, {0, 0, 640, 448});
    }
};

GSVertexSW corner(float x, float y, float u, float v, float r, float g, float b) {
    GSVertexSW c;
    c.x = x;
    c.y = y;
    c.t[0] = u * 65536.0f;
    c.t[1] = v * 65536.0f;
    c.c[0] = r * 128.0f;
    c.c[1] = g * 128.0f;
    c.c[2] = b * 128.0f;
    c.c[3] = 128.0f * 128.0f;
    return c;
}

void BM_TexturedSpriteFill(benchmark::State& state) {
    OneDraw d(3);
    auto& k = d.p.selector;
    k.tfx = 0;
    k.tcc = 1;
    k.fst = 1;
    k.tw = 3;
    for (int i = 0; i < 8; ++i) d.p.wrap_min[i] = 63;
    for (u32& w : d.p.wrap_select) w = ~0u;
    GSSingleRasterizer r;
    const std::vector<GSVertexSW> v = {corner(0, 0, 0, 0, 128, 128, 128), corner(256, 256, 64, 64, 128, 128, 128)};
    for (auto _ : state) r.Queue(d.job(v));
    state.counters["pixels/s"] = benchmark::Counter(256.0 * 256.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TexturedSpriteFill);

void BM_GouraudTriangleFill(benchmark::State& state) {
    OneDraw d(2);
    d.p.selector.iip = 1;
    GSSingleRasterizer r;
    const std::vector<GSVertexSW> v = {corner(0, 0, 0, 0, 255, 0, 0), corner(256, 0, 0, 0, 0, 255, 0),
                                       corner(0, 256, 0, 0, 0, 0, 255)};
    for (auto _ : state) r.Queue(d.job(v));
    state.counters["pixels/s"] = benchmark::Counter(256.0 * 257.0 / 2.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GouraudTriangleFill);

} // namespace
