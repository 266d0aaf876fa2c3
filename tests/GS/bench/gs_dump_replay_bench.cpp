// Frames per second of the software renderer replaying a recorded GS dump (the path given as the first
// argument, else QOR_BENCH_GS_DUMP, such as one that qor records with an input script's "0 gsdump NAME 40";
// by default data/gs_demo_from_start.gs.zst, the guest GS demo recorded so from its start, movie included):
// the dump's state is loaded once, then each pass sends every recorded packet and vsync again, on the
// calling thread (0) and on 1, 4 and 8 workers, through generated code and through the portable routines,
// with a table of the two's ratios at the end; and the same packets through the host's own CPU back end,
// its picture read out at every vsync.
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "runtime/gscpu/gs_cpu_backend.h"
#include "runtime/gscpu/gs_frontend.h"
#include "runtime/base/guest_memory_map.h"
#include "tests/GS/bench/dump_replay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <tuple>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string g_dump_path;

// Fields per second of each (presented, workers, generated) run, for the ratio table.
std::map<std::tuple<bool, int, bool>, double> g_fields_per_second;

// With present 0 a recorded vsync only ends the field's drawing (flush, workers drained, texture ages):
// the renderer's own cost without the device's merge and presentation. With present 1 the time of the
// presents is counted apart, per field, beside the drawing's.
void BM_ReplayRecordedDump(benchmark::State& state) {
    static const RecordedDump dump(g_dump_path);
    const bool present = state.range(0) != 0;
    const int workers = static_cast<int>(state.range(1));
    const bool generated = state.range(2) != 0;
    if (!dump.file) {
        state.SkipWithError(dump.error.c_str());
        return;
    }
    DumpReplay replay(*dump.file, GSRasterizerList::Create(workers, nullptr,
                                                           generated ? GSCodeGenerators() : GSDrawScanline::PortableGenerators()));
    u64 fields = 0, bytes = 0;
    double present_seconds = 0.0;
    const u64 draws_before = replay.renderer().m_draw_count;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const DumpReplay::Pass pass = replay.Play(present);
        fields += pass.fields;
        bytes += pass.bytes;
        present_seconds += pass.present_seconds;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
    state.counters["GIF MB/s"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(replay.renderer().m_draw_count - draws_before),
                                                   benchmark::Counter::kIsRate);
    if (fields && present) {
        state.counters["draw us/field"] = (wall.count() - present_seconds) * 1e6 / static_cast<double>(fields);
        state.counters["present us/field"] = present_seconds * 1e6 / static_cast<double>(fields);
    }
    if (wall.count() > 0)
        g_fields_per_second[{present, workers, generated}] = static_cast<double>(fields) / wall.count();
}
BENCHMARK(BM_ReplayRecordedDump)
    ->ArgNames({"present", "workers", "generated"})
    ->ArgsProduct({{1, 0}, {0, 1, 4, 8}, {1, 0}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The CPU back end cannot load the library's state blob: only a dump recorded from the game's start (its
// state still empty) gives the same frames there.
void BM_ReplayRecordedDumpOnTheCpuBackEnd(benchmark::State& state) {
    static const RecordedDump dump(g_dump_path);
    if (!dump.file) {
        state.SkipWithError(dump.error.c_str());
        return;
    }
    std::vector<uint8_t> mem(kGsLocalMemorySize), rgba;
    uint64_t priv[kGsPrivilegedSlots] = {};
    qor_runtime::GSFrontend fe;
    fe.bind_memory(mem.data(), kGsLocalMemorySize, priv);
    // PMODE .. BGCOLOR sit 16 bytes apart in the dump's register block, CSR at 0x1000.
    const auto take_regs = [&](const u8* block, size_t size) {
        for (u32 i = 0; i < 15 && i * 16 + 8 <= size; ++i) std::memcpy(&priv[i], block + i * 16, 8);
        if (size >= 0x1008) std::memcpy(&priv[kGsCsr], block + 0x1000, 8);
    };
    take_regs(dump.file->GetRegsData().data(), dump.file->GetRegsData().size());
    u64 fields = 0;
    uint32_t w = 0, h = 0;
    for (auto _ : state) {
        for (const GSDumpPacket& p : dump.file->GetPackets()) {
            if (p.id == GSDumpPacketType::Transfer && p.length >= 16) fe.process_gif_packet(p.data, p.length);
            else if (p.id == GSDumpPacketType::Registers) take_regs(p.data, p.length);
            else if (p.id == GSDumpPacketType::VSync) {
                qor_runtime::gs_cpu_snapshot_rgba(mem.data(), priv, rgba, w, h);
                ++fields;
            }
        }
    }
    state.counters["passes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayRecordedDumpOnTheCpuBackEnd)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // A first argument that is not a benchmark flag names the dump.
    if (argc > 1 && argv[1][0] != '-') {
        g_dump_path = argv[1];
        for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
        --argc;
    } else if (const char* env = std::getenv("QOR_BENCH_GS_DUMP"); env && *env) {
        g_dump_path = env;
    } else {
        g_dump_path = QOR_BENCH_DEFAULT_DUMP;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_fields_per_second.empty()) return 0;
    std::printf("\n%s\npresent  workers  generated fields/s  portable fields/s  ratio\n", g_dump_path.c_str());
    for (bool present : {true, false}) {
        for (int workers : {0, 1, 4, 8}) {
            const auto gen = g_fields_per_second.find({present, workers, true});
            const auto port = g_fields_per_second.find({present, workers, false});
            if (gen == g_fields_per_second.end() || port == g_fields_per_second.end()) continue;
            std::printf("%7d  %7d  %18.1f  %17.1f  %5.2f\n", present ? 1 : 0, workers, gen->second, port->second,
                        gen->second / port->second);
        }
    }
    return 0;
}
