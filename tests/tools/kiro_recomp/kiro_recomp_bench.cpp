// The recompiled benchmark workload against the same C source built for the host, and the recompiler's own
// speed on a real console program.
#include "tests/tools/kiro_recomp/game_workloads.h"
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tools/kiro_recomp/recompiler.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" unsigned bench_run(unsigned rounds);
extern "C" unsigned bench_fpu(unsigned rounds);
extern "C" unsigned bench_fpu_madd(unsigned rounds);

namespace {

kiro_test::ModuleHarness& harness() {
    static kiro_test::ModuleHarness h(KIRO_BENCH_MODULE, KIRO_BENCH_ELF);
    return h;
}

// One workload, built for the host or recompiled: a call of `rounds` rounds per iteration, its checksum beside.
void run_native(benchmark::State& state, unsigned (*workload)(unsigned), unsigned rounds = 1) {
    unsigned sum = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sum += workload(rounds));
    state.counters["checksum"] = workload(rounds);
}
void run_recompiled(benchmark::State& state, const char* workload, unsigned rounds = 1) {
    kiro_test::ModuleHarness& h = harness();
    if (!h.ok()) {
        state.SkipWithError(h.error().c_str());
        return;
    }
    const uint32_t entry = h.function(workload);
    for (auto _ : state)
        benchmark::DoNotOptimize(h.call(entry, {rounds}));
    state.counters["checksum"] = static_cast<double>(static_cast<uint32_t>(h.call(entry, {rounds})));
}

void BM_Native(benchmark::State& state) {
    run_native(state, bench_run);
}
BENCHMARK(BM_Native)->Unit(benchmark::kMicrosecond);

void BM_Recompiled(benchmark::State& state) {
    run_recompiled(state, "bench_run");
}
BENCHMARK(BM_Recompiled)->Unit(benchmark::kMicrosecond);

// The FPU path alone: its rounding, clamping and FCR31 flags against the host's own floats.
void BM_NativeFpu(benchmark::State& state) {
    run_native(state, bench_fpu);
}
BENCHMARK(BM_NativeFpu)->Unit(benchmark::kMicrosecond);

void BM_RecompiledFpu(benchmark::State& state) {
    run_recompiled(state, "bench_fpu");
}
BENCHMARK(BM_RecompiledFpu)->Unit(benchmark::kMicrosecond);

// The accumulator, roots, sign changes and word conversions.
void BM_NativeFpuMadd(benchmark::State& state) {
    run_native(state, bench_fpu_madd);
}
BENCHMARK(BM_NativeFpuMadd)->Unit(benchmark::kMicrosecond);

void BM_RecompiledFpuMadd(benchmark::State& state) {
    run_recompiled(state, "bench_fpu_madd");
}
BENCHMARK(BM_RecompiledFpuMadd)->Unit(benchmark::kMicrosecond);

// The game-like float workloads, each native and recompiled side by side; a call sets its data up before its
// rounds, so the calls of no round (Setup) give that part alone, and a round's own time is the difference.
[[maybe_unused]] const bool game_workloads_registered = [] {
    for (const kiro_test::GameWorkload& w : kiro_test::kGameWorkloads)
        for (const unsigned rounds : {1u, 0u}) {
            const std::string kind = rounds ? "_" : "Setup_";
            benchmark::RegisterBenchmark(("BM_Native" + kind + w.name).c_str(),
                                         [&w, rounds](benchmark::State& state) { run_native(state, w.native, rounds); })
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(
                ("BM_Recompiled" + kind + w.name).c_str(),
                [&w, rounds](benchmark::State& state) { run_recompiled(state, w.name, rounds); })
                ->Unit(benchmark::kMicrosecond);
        }
    return true;
}();

// Guest instructions translated per second, from reading the ELF to the written tree, on range(0) threads.
void BM_Translate(benchmark::State& state) {
    namespace fs = std::filesystem;
    const qor_test::TempDir tmp("kiro-bench");
    const fs::path& dir = tmp.path();
    const fs::path config = dir / "recomp.toml";
    std::ofstream(config) << "[general]\ninput = \"" << KIRO_TRANSLATE_ELF << "\"\noutput = \""
                          << (dir / "gen").string() << "\"\nemit_module_abi = true\n";
    kiro::RunStats stats;
    for (auto _ : state) {
        std::ostringstream out, err;
        if (kiro::run_recompiler(config.string(), {}, out, err, static_cast<unsigned>(state.range(0)), &stats) != 0)
            state.SkipWithError(err.str().c_str());
    }
    state.counters["instructions/s"] = benchmark::Counter(
        static_cast<double>(stats.instructions) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["functions"] = static_cast<double>(stats.functions);
    fs::remove_all(dir);
}
// Wall-clock time: the translation runs on worker threads and writes files.
BENCHMARK(BM_Translate)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
