// CPU back end fill rate and triangle set-up, and the GS ring's throughput.
#include "host/devices/gs/gs_thread.h"
#include "runtime/gscpu/gs_cpu_backend.h"
#include "runtime/gscpu/gs_frontend.h"

#include "tests/support/gif_builder.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace qor_host;
using namespace qor_runtime;
using namespace gif_test;

namespace {

// Measures the software GS path by replaying one prebuilt packet per iteration through GSFrontend,
// and the ring by submitting raw packets to a GsThread. A Scene owns local memory and privileged
// registers, gives the front end pointers to both, and sends the frame, scissor and texture set-up
// once, so the timed loops pay just for drawing. The two buffers are declared ahead of the front
// end and so outlive it. The ring benchmark uses no Scene: its callback reads one byte of a
// packet.
struct Scene {
    std::vector<uint8_t> mem = std::vector<uint8_t>(kGsLocalMemorySize);
    uint64_t priv[kGsPrivilegedSlots] = {};
    GSFrontend fe;
    Scene() {
        fe.bind_memory(mem.data(), kGsLocalMemorySize, priv);
        Gif g;
        g.regs({{0x4C, frame(0, 10, PSMCT32)}, {0x40, scissor(0, 639, 0, 447)}, {0x47, kZtstAlways}});
        std::vector<uint8_t> tex(64 * 64 * 4);
        for (size_t i = 0; i < tex.size(); ++i)
            tex[i] = static_cast<uint8_t>(i * 7);
        upload(g, 0x2000, 1, PSMCT32, 0, 0, 64, 64, tex);
        fe.process_gif_packet(g.data(), g.size());
    }
    void send(const Gif& g) { fe.process_gif_packet(g.data(), g.size()); }
};

void BM_TexturedSpriteFill(benchmark::State& state) {
    Scene s;
    Gif g;
    g.regs({{0x06, tex0(0x2000, 1, PSMCT32, 6, 6, 1, 0)},
            {0x00, 6 | (1 << 4) | (1 << 8)},
            {0x01, rgbaq(128, 128, 128, 128)},
            {0x03, uv(0, 0)},
            {0x05, xyz(0, 0)},
            {0x03, uv(64 * 16, 64 * 16)},
            {0x05, xyz(256, 256)}});
    for (auto _ : state)
        s.send(g);
    state.counters["pixels/s"] =
        benchmark::Counter(256.0 * 256.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TexturedSpriteFill);

void BM_GouraudTriangleFill(benchmark::State& state) {
    Scene s;
    Gif g;
    g.regs({{0x00, 3 | (1 << 3)},
            {0x01, rgbaq(255, 0, 0, 128)},
            {0x05, xyz(0, 0)},
            {0x01, rgbaq(0, 255, 0, 128)},
            {0x05, xyz(256, 0)},
            {0x01, rgbaq(0, 0, 255, 128)},
            {0x05, xyz(0, 256)}});
    for (auto _ : state)
        s.send(g);
    // A right triangle with legs of 256 has rows of 256, 255, ... 1 pixels: 256 * 257 / 2 =
    // 32,896.
    state.counters["pixels/s"] =
        benchmark::Counter(256.0 * 257.0 / 2.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GouraudTriangleFill);

void BM_TriangleSetup(benchmark::State& state) {
    // 1000 one-pixel triangles per packet: the cost is decoding, kicking and setting up.
    Scene s;
    Gif g;
    // Each of the 1000 loops must supply exactly the four quadwords the tag announces: one colour,
    // then three vertices.
    g.tag(1000, 0, 4, 0x5551, true, true, 3);
    for (int i = 0; i < 1000; ++i) {
        // Coordinates are in sixteenths of a pixel. 600 triangles fill a row inside the 640-pixel
        // scissor: i = 600 starts again at x = 0, one pixel lower, y = 32.
        const uint32_t x = (i % 600) * 16, y = (i / 600) * 16 + 16;
        g.qw(255, 0)
            .qw(x | (uint64_t(y) << 32), 0)
            .qw((x + 16) | (uint64_t(y) << 32), 0)
            .qw(x | (uint64_t(y + 16) << 32), 0);
    }
    for (auto _ : state)
        s.send(g);
    state.counters["triangles/s"] = benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TriangleSetup);

void BM_RingThroughput(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    GsThreadCallbacks cb;
    cb.open = [] { return true; };
    uint64_t sink = 0;
    cb.transfer = [&sink](int, const uint8_t* d, uint32_t n) { sink += d[n - 1]; };
    GsThread t(std::move(cb));
    t.start();
    std::vector<uint8_t> packet(size, 1);
    for (auto _ : state)
        t.submit_gif(3, packet.data(), size);
    // Waits until the GS thread has worked through what is still queued, after the timed loop has
    // ended.
    t.call([] {});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
    t.stop();
    benchmark::DoNotOptimize(sink);
}
// Wall-clock time: the GS thread takes the packets, and a full ring makes this thread wait for it.
BENCHMARK(BM_RingThroughput)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20)->UseRealTime();

} // namespace
