// Frames per second of the software renderer on 640x448 frames of mixed textured draws. First the recorded
// dump of such frames (gs_mixed_frame_dump's, or the path given as the first argument) replayed through the
// whole renderer, on the calling thread (0) and on 1, 4 and 8 workers, drawing only and with each field
// presented through the headless device (its cost per field counted apart), with a table of the figures side
// by side at the end. Then the rasterizers alone on the same kind of frame built in memory (a clear, 400
// textured filtered Gouraud triangles with depth, 60 blended textured sprites), through generated code and
// through the portable routines; and the two fills of the host CPU back end's bench.
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "tests/GS/Renderers/SW/sw_scene.h"
#include "tests/GS/bench/dump_replay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <time.h>

namespace {

std::string g_dump_path = QOR_BENCH_MIXED_FRAME_DUMP;

struct ReplayFigures {
    double fields_per_second = 0.0, draw_us = 0.0, present_us = 0.0, cpu_us = 0.0;
};

// The process's processor time: on a loaded machine the work a frame costs, however the threads were scheduled.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// Per (workers, present).
std::map<std::pair<int, bool>, ReplayFigures> g_replay;

void BM_ReplayedMixedFrame(benchmark::State& state) {
    static const RecordedDump dump(g_dump_path);
    const int workers = static_cast<int>(state.range(0));
    const bool present = state.range(1) != 0;
    if (!dump.file) {
        state.SkipWithError(dump.error.c_str());
        return;
    }
    DumpReplay replay(*dump.file, GSRasterizerList::Create(workers));
    replay.Play(present);  // the textures into the cache and the code generated
    u64 fields = 0;
    double present_seconds = 0.0;
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = process_cpu_seconds();
    for (auto _ : state) {
        const DumpReplay::Pass pass = replay.Play(present);
        fields += pass.fields;
        present_seconds += pass.present_seconds;
    }
    const double cpu = process_cpu_seconds() - cpu_start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!fields || wall <= 0) return;
    const double n = static_cast<double>(fields);
    ReplayFigures f{n / wall, (wall - present_seconds) * 1e6 / n, present_seconds * 1e6 / n, cpu * 1e6 / n};
    state.counters["frames/s"] = f.fields_per_second;
    state.counters["draw us/frame"] = f.draw_us;
    state.counters["cpu us/frame"] = f.cpu_us;
    if (present) state.counters["present us/frame"] = f.present_us;
    g_replay[{workers, present}] = f;
}
BENCHMARK(BM_ReplayedMixedFrame)
    ->ArgNames({"workers", "present"})
    ->ArgsProduct({{0, 1, 4, 8}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv) {
    // A first argument that is not a benchmark flag names the dump.
    if (argc > 1 && argv[1][0] != '-') {
        g_dump_path = argv[1];
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_replay.empty()) return 0;
    std::printf("\n%s\nworkers  frames/s  draw us/frame  cpu us/frame  present us/frame  frames/s presented  vs 1 worker\n",
                g_dump_path.c_str());
    const auto one = g_replay.find({1, false});
    for (int workers : {0, 1, 4, 8}) {
        const auto draw = g_replay.find({workers, false});
        if (draw == g_replay.end()) continue;
        const auto shown = g_replay.find({workers, true});
        std::printf("%7d  %8.1f  %13.1f  %12.1f  %16.1f  %18.1f  %11.2f\n", workers, draw->second.fields_per_second,
                    draw->second.draw_us, draw->second.cpu_us, shown == g_replay.end() ? 0.0 : shown->second.present_us,
                    shown == g_replay.end() ? 0.0 : shown->second.fields_per_second,
                    one == g_replay.end() ? 0.0 : draw->second.fields_per_second / one->second.fields_per_second);
    }
    return 0;
}
