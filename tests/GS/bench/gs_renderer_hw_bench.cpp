// GS-thread time of the hardware renderer's CPU side (its draws handed to a recording device, which keeps
// nothing) against the software renderer's whole frame time (8 workers, generated code), on the same
// frames: the demo's recorded dump (data/gs_demo_from_start.gs.zst, or the path given first) and a synthetic
// frame of 2,000 separate sprite draws. The ratios are printed at the end.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"
#include "tests/GS/bench/dump_replay.h"
#include "tests/support/gif_builder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

using gif_test::Gif;

// Must be set before the benchmarks run: the dumps are function-local statics that read the path
// once, on first use.
std::string g_dump_path;
// Keyed by renderer and workload, such as "hw demo". A benchmark function may be called several
// times with growing iteration counts, and each call overwrites its entry, so the last run's
// figure is the one printed.
std::map<std::string, double> g_us_per_field;

// A device that takes every draw record and does nothing with it. Its clears, copies and conversion draws
// do nothing either: a GPU device records them as commands, so executing them on host textures would time
// the headless device rather than the renderer.
class NullDrawDevice final : public GSDevice {
public:
    void RenderHW(GSHWDrawConfig&) override { ++draws; }
    void ClearRenderTarget(GSTexture*, u32) override {}
    void CopyRect(GSTexture*, GSTexture*, const GSVector4i&, u32, u32) override {}
    void DrawMultiStretchRects(const MultiStretchRect*, u32, GSTexture*, ShaderConvertRequest) override {}
    void DoStretchRectConvert(GSTexture*, const GSVector4&, GSTexture*, const GSVector4&, ShaderConvertRequest,
                              bool) override {}
    u64 draws = 0;
};

// Registers and packets of one frame, the renderer's own copies.
struct Frames {
    std::vector<std::vector<u8>> packets; // each 16-byte aligned by the copy into staging
    // Runs parallel to packets: entry i tells whether a vsync follows packet i, so the two must be
    // added to together.
    std::vector<bool> vsync_after;
};

// 2,000 sprites, each its own draw: the alpha test toggles between them (always passing), which ends a batch.
Frames synthetic_frame() {
    // One setup packet holds the state shared by all sprites, then each sprite gets a packet of
    // its own. That makes 2001 packets, with a single vsync after the last.
    Frames f;
    Gif setup;
    setup.regs({{0x4C, gif_test::frame(0, 10, 0)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, gif_test::scissor(0, 639, 0, 447)},
                {0x18, 0}, {0x47, 0}, {0x42, 0}, {0x06, 0}, {0x14, 0}, {0x08, 0}, {0x1A, 1}});
    f.packets.emplace_back(setup.data(), setup.data() + setup.size());
    f.vsync_after.push_back(false);
    for (int i = 0; i < 2000; ++i) {
        Gif g;
        // The steps of 7 and 13 spread the sprites about. x stays below 600 and y below 400, so
        // with 24 added the far corners reach at most 623 and 423, inside the 640 by 448 scissor.
        const u32 x = static_cast<u32>(i * 7 % 600), y = static_cast<u32>(i * 13 % 400);
        // The first value is 2 for an even i and 3 for an odd one: bit 0 switches the test on and
        // off while the bits above it stay the same.
        g.regs({{0x47, static_cast<u64>(i & 1) | 1u << 1}, {0x00, 6},
                {0x01, gif_test::rgbaq(i & 0xFF, (i >> 3) & 0xFF, 0x40, 0x80)}, {0x05, gif_test::xyz(x, y, 0)},
                {0x05, gif_test::xyz(x + 24, y + 24, 0)}});
        f.packets.emplace_back(g.data(), g.data() + g.size());
        f.vsync_after.push_back(i == 1999);
    }
    return f;
}

// Keeps one staging buffer that grows to the largest packet seen and is then reused, so allocation
// soon drops out of the timing. m_size must match what m_buf holds, hence the 16 in both
// initialisers.
class Sender {
public:
    void Send(GSState& s, const std::vector<u8>& p) { Send(s, p.data(), p.size()); }
    // Copied once into aligned staging, as the GS thread takes packets from its ring.
    void Send(GSState& s, const u8* data, size_t size) {
        if (size > m_size) {
            m_buf = GSAllocateAligned(size);
            m_size = size;
        }
        std::memcpy(m_buf.get(), data, size);
        // Only whole 16-byte units are sent, as the size is divided by 16 and rounded down.
        s.Transfer(m_buf.get(), static_cast<u32>(size / 16));
    }

private:
    GSAlignedBytes m_buf = GSAllocateAligned(16);
    size_t m_size = 16;
};

// Half a second over 250 fields gives 2000 us per field, and with 2000 draws in each field 1 us
// per draw. Without fields nothing is stored, which avoids a division by zero and makes main leave
// that comparison out.
void report(benchmark::State& state, const std::string& name, u64 fields, u64 draws, double seconds) {
    if (!fields) return;
    state.counters["us/field"] = seconds * 1e6 / static_cast<double>(fields);
    if (draws) state.counters["us/draw"] = seconds * 1e6 / static_cast<double>(draws);
    g_us_per_field[name] = seconds * 1e6 / static_cast<double>(fields);
}

// The hardware renderer over a device that draws nothing: its GS-thread time alone.
void BM_HardwareRendererDemoDump(benchmark::State& state) {
    // Static, so the file is read on the first call and shared by later ones. A failed read is
    // kept as well and skips each of them.
    static const RecordedDump dump(g_dump_path);
    if (!dump.file) {
        state.SkipWithError(dump.error.c_str());
        return;
    }
    // The options, the renderer code and the device are global and are put in place before the
    // renderer is constructed below.
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.Renderer = 14;
    g_gs_renderer_code = 14;
    g_gs_device = std::make_unique<NullDrawDevice>();
    GSAlignedBytes regs = GSAllocateAligned(kGSDumpRegsSize);
    std::memcpy(regs.get(), dump.file->GetRegsData().data(),
                std::min<size_t>(kGSDumpRegsSize, dump.file->GetRegsData().size()));
    {
        // The inner scope ends the renderer's life before the global device is reset after it.
        GSRendererHW r;
        r.SetRegsMem(regs.get());
        const std::vector<u8>& blob = dump.file->GetStateData();
        const GSFreezeData fd{static_cast<s32>(blob.size()), const_cast<u8*>(blob.data())};
        r.Defrost(&fd);
        Sender send;
        u64 fields = 0;
        // Taken after Defrost, so only draws made by the replayed packets are counted.
        const u64 draws_before = r.m_draw_count;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
            for (const GSDumpPacket& p : dump.file->GetPackets()) {
                if (p.id == GSDumpPacketType::Transfer && p.length >= 16) {
                    send.Send(r, p.data, p.length);
                } else if (p.id == GSDumpPacketType::VSync) {
                    r.Flush(GSFlushVSync);
                    // The cache is aged once per field, as DumpReplay::Play does without present,
                    // so both renderers do the same end-of-field step.
                    r.TextureCache().IncAge();
                    ++fields;
                } else if (p.id == GSDumpPacketType::Registers) {
                    std::memcpy(regs.get(), p.data, std::min<size_t>(kGSDumpRegsSize, p.length));
                }
            }
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
        // Called while the renderer still exists, because its draw count is read here.
        report(state, "hw demo", fields, r.m_draw_count - draws_before, wall.count());
        r.Destroy();
    }
    g_gs_device.reset();
}
BENCHMARK(BM_HardwareRendererDemoDump)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SoftwareRendererDemoDump(benchmark::State& state) {
    static const RecordedDump dump(g_dump_path);
    if (!dump.file) {
        state.SkipWithError(dump.error.c_str());
        return;
    }
    // Installs its own device and renderer in the globals and removes them when it goes out of
    // scope. The static dump it refers to lives longer.
    DumpReplay replay(*dump.file, GSRasterizerList::Create(8, nullptr, GSCodeGenerators()));
    u64 fields = 0;
    const u64 draws_before = replay.renderer().m_draw_count;
    const auto start = std::chrono::steady_clock::now();
    // Play flushes and waits for the workers at each vsync, so the wall time holds the complete
    // drawing and not just the handing out of work.
    for (auto _ : state) fields += replay.Play(false).fields;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    report(state, "sw demo", fields, replay.renderer().m_draw_count - draws_before, wall.count());
}
BENCHMARK(BM_SoftwareRendererDemoDump)->UseRealTime()->Unit(benchmark::kMillisecond);

// Plays the same synthetic frame on either renderer. What differs between them at the end of a
// field comes in through end_field, called after the flush and inside the timed span.
template <typename R>
void play_synthetic(benchmark::State& state, R& r, const std::string& name, void (*end_field)(R&)) {
    // Built on the first call, before the clock starts. Being static in a template, it exists once
    // for each renderer type.
    static const Frames frames = synthetic_frame();
    std::vector<u8> regs(0x2000);
    r.SetRegsMem(regs.data());
    Sender send;
    u64 fields = 0;
    const u64 draws_before = r.m_draw_count;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (size_t i = 0; i < frames.packets.size(); ++i) {
            send.Send(r, frames.packets[i]);
            if (frames.vsync_after[i]) {
                r.Flush(GSFlushVSync);
                end_field(r);
                ++fields;
            }
        }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    report(state, name, fields, r.m_draw_count - draws_before, wall.count());
}

void BM_HardwareRendererSynthetic2000Draws(benchmark::State& state) {
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.Renderer = 14;
    g_gs_renderer_code = 14;
    g_gs_device = std::make_unique<NullDrawDevice>();
    {
        GSRendererHW r;
        // The renderer type is spelled out because a lambda cannot be matched to the function
        // pointer parameter by deduction; with the type given, it converts.
        play_synthetic<GSRendererHW>(state, r, "hw synthetic", [](GSRendererHW& x) { x.TextureCache().IncAge(); });
        r.Destroy();
    }
    g_gs_device.reset();
}
BENCHMARK(BM_HardwareRendererSynthetic2000Draws)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SoftwareRendererSynthetic2000Draws(benchmark::State& state) {
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.Renderer = 13;
    g_gs_renderer_code = 13;
    g_gs_device = std::make_unique<GSDevice>();
    {
        GSRendererSW r(GSRasterizerList::Create(8, nullptr, GSCodeGenerators()));
        play_synthetic<GSRendererSW>(state, r, "sw synthetic", [](GSRendererSW& x) {
            // Waits for the workers before the cache ages, which also brings their drawing time
            // into the measured wall time.
            x.Sync(0);
            x.TextureCache().IncAge();
        });
    }
    g_gs_device.reset();
}
BENCHMARK(BM_SoftwareRendererSynthetic2000Draws)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Comes first because it takes the benchmark flags out of argv. What is left in argv[1] is
    // then the dump path, and a flag such as a filter isn't mistaken for it.
    benchmark::Initialize(&argc, argv);
    g_dump_path = argc > 1 ? argv[1] : QOR_BENCH_DEFAULT_DUMP;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nGS-thread time per field, hardware renderer over a device that draws nothing, against the software "
                "renderer's frame time (8 workers, generated code):\n");
    for (const char* which : {"demo", "synthetic"}) {
        const auto hw = g_us_per_field.find(std::string("hw ") + which), sw = g_us_per_field.find(std::string("sw ") + which);
        // A ratio is printed only when both sides have a figure, so a filtered or skipped
        // benchmark just drops its line. With hw at 400 us and sw at 1600 us it reads 0.250; below
        // 1 the hardware renderer's CPU side is the quicker.
        if (hw != g_us_per_field.end() && sw != g_us_per_field.end())
            std::printf("  %-10s hw %10.1f us  sw %10.1f us  ratio %.3f\n", which, hw->second, sw->second,
                        hw->second / sw->second);
    }
    benchmark::Shutdown();
    return 0;
}
