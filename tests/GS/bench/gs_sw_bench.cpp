// Frames per second of the software rasterizers on 640x448 frames of mixed draws (a clear, 400 textured
// filtered Gouraud triangles with depth, 60 blended textured sprites), through the portable routines,
// on the calling thread (0) and on 1, 4 and 8 workers.
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "tests/GS/Renderers/SW/sw_scene.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SoftwareFrame(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    SwScene scene;
    auto r = GSRasterizerList::Create(threads);
    u64 pixels = 0;
    for (auto _ : state) {
        scene.QueueFrame(*r);
        r->Sync();
        pixels += r->GetPixels(true);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["Mpixels/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwareFrame)->Arg(0)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
