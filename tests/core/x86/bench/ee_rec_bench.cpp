// Guest instructions per second of the EE recompiler on the interpreter benchmark's four loops, beside the
// interpreter on the same loops, and guest instructions compiled per second (blocks compiled afresh after
// every reset).
#include <benchmark/benchmark.h>

#include "core/x86/recompiler/Recompiler.h"
#include "tests/core/ee/bench/ee_bench_loops.h"

namespace {
using namespace ee_bench;

enum class Engine { Interpreter, Recompiler };

void run_loop(benchmark::State& state, const std::vector<u32>& body, Engine engine) {
    measure(
        state, body, [engine] { return engine == Engine::Interpreter || recSelect(); }, [] { Cpu->Execute(); });
}

void BM_Integer(benchmark::State& s, Engine e) { run_loop(s, integer_body(), e); }
void BM_LoadStore(benchmark::State& s, Engine e) { run_loop(s, load_store_body(), e); }
void BM_Fpu(benchmark::State& s, Engine e) { run_loop(s, fpu_body(), e); }
void BM_Mmi(benchmark::State& s, Engine e) { run_loop(s, mmi_body(), e); }
BENCHMARK_CAPTURE(BM_Integer, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Integer, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadStore, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadStore, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fpu, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fpu, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mmi, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mmi, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);

// Straight-line integer and memory words ending in a jump back, cleared and compiled again each pass.
void BM_CompileSpeed(benchmark::State& state) {
    if (!EeMachineReset(false) || !recSelect()) {
        state.SkipWithError("no host memory");
        return;
    }
    std::vector<u32> words;
    for (u32 i = 0; i < 200; i++) {
        const std::vector<u32> body = i % 2 ? integer_body() : load_store_body();
        words.insert(words.end(), body.begin(), body.end());
    }
    words.push_back(r_type(8, 31, 0, 0)); // jr ra
    words.push_back(kNop);
    VtlbDebugWriteBytes(kCodeBase, words.data(), static_cast<u32>(words.size() * 4));
    u64 compiled = 0;
    for (auto _ : state) {
        Cpu->Clear(kCodeBase, static_cast<u32>(words.size()));
        const u64 before = recStats().instructions_compiled;
        for (u32 at = kCodeBase; at < kCodeBase + words.size() * 4;) at = recBlockEnd(at);
        compiled += recStats().instructions_compiled - before;
    }
    state.counters["compiled_ips"] = benchmark::Counter(static_cast<double>(compiled), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileSpeed)->Unit(benchmark::kMillisecond);

} // namespace
