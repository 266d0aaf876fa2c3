// Guest instructions per second of the EE recompiler on the interpreter benchmark's four loops (and a loop
// of VU0 macro work), beside the interpreter and the statically recompiled module of the same loops, and
// guest instructions compiled per second (blocks compiled afresh after every reset).
#include <benchmark/benchmark.h>

#include "core/x86/recompiler/Recompiler.h"
#include "tests/core/ee/bench/ee_bench_loops.h"
#ifdef EE_MODULE_LOOPS_MODULE
#include "tests/core/ee/bench/ee_module_loops.h"
#endif

namespace {
using namespace ee_bench;

enum class Engine { Interpreter, Recompiler };

// extra: more of the machine set once before the passes.
void run_loop(benchmark::State& state, const std::vector<u32>& body, Engine engine, void (*extra)() = nullptr) {
    measure(
        state, body,
        [engine, extra] {
            if (extra) extra();
            return engine == Engine::Interpreter || recSelect();
        },
        [] { Cpu->Execute(); });
}

void BM_Integer(benchmark::State& s, Engine e) { run_loop(s, integer_body(), e); }
void BM_LoadStore(benchmark::State& s, Engine e) { run_loop(s, load_store_body(), e); }
void BM_Fpu(benchmark::State& s, Engine e) { run_loop(s, fpu_body(), e); }
void BM_Mmi(benchmark::State& s, Engine e) { run_loop(s, mmi_body(), e); }
// VU0 macro work as game code issues it: a vector in, two FMAC operations on it, the result and the
// status flag out.
std::vector<u32> cop2_body() {
    constexpr u32 cop2 = 18u << 26, op = cop2 | 1u << 25 | 15u << 21;
    return {cop2 | 5u << 21 | t1 << 16 | 1u << 11 /* qmtc2 t1, vf1 */, op | 1u << 16 | 1u << 11 | 2u << 6 | 40 /* vadd vf2 */,
            op | 2u << 16 | 1u << 11 | 3u << 6 | 42 /* vmul vf3 */, cop2 | 1u << 21 | t2 << 16 | 3u << 11 /* qmfc2 t2 */,
            cop2 | 2u << 21 | t3 << 16 | 16u << 11 /* cfc2 t3, status */};
}
void BM_Cop2(benchmark::State& s, Engine e) { run_loop(s, cop2_body(), e); }
// FPU and MMI work of other shapes than the four loops': a value carried through a product and a sum
// (settling at 2), read by a difference, the sign operations, a compare, a minimum and a square.
std::vector<u32> fpu_mixed_body() {
    return {cop1_s(2, 14, 7, 8) /* mul.s f8, f7, f14 */,    cop1_s(0, 2, 8, 7) /* add.s f7, f8, f2 */,
            cop1_s(1, 15, 8, 9) /* sub.s f9, f8, f15 */,    cop1_s(5, 0, 9, 10) /* abs.s f10, f9 */,
            cop1_s(7, 0, 10, 11) /* neg.s f11, f10 */,      cop1_s(52, 7, 11, 0) /* c.lt.s f11, f7 */,
            cop1_s(41, 8, 11, 12) /* min.s f12, f11, f8 */, cop1_s(2, 12, 12, 13) /* mul.s f13, f12, f12 */};
}
void fpu_mixed_constants() {
    fpuRegs.fpr[14] = 0x3F000000; // 0.5
    fpuRegs.fpr[15] = 0x40400000; // 3
}
// Saturating and wrapping word arithmetic, a compare, logic, a shift and the word maximum and minimum.
std::vector<u32> mmi_mixed_body() {
    constexpr u32 t4 = 12, t5 = 13, t6 = 14, t7 = 15;
    return {mmi(8, t4, t1, t4, 0) /* paddw */, mmi(40, t4, t2, t5, 17) /* psubuw */,
            mmi(8, t5, t3, t6, 2) /* pcgtw */, mmi(9, t6, t4, t6, 18) /* pand */,
            mmi(60, 0, t6, t7, 3) /* psllw */, mmi(40, t5, t7, t5, 3) /* pminw */,
            mmi(41, t5, t6, t3, 18) /* por */,  mmi(8, t2, t3, t2, 3) /* pmaxw */};
}
void BM_FpuMixed(benchmark::State& s, Engine e) { run_loop(s, fpu_mixed_body(), e, fpu_mixed_constants); }
void BM_MmiMixed(benchmark::State& s, Engine e) { run_loop(s, mmi_mixed_body(), e); }
BENCHMARK_CAPTURE(BM_Integer, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Integer, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadStore, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadStore, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fpu, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fpu, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mmi, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Mmi, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cop2, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cop2, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FpuMixed, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FpuMixed, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MmiMixed, interpreter, Engine::Interpreter)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MmiMixed, recompiler, Engine::Recompiler)->Unit(benchmark::kMillisecond);

#ifdef EE_MODULE_LOOPS_MODULE
// The module's function of the same loop, run for the same passes and counted the same way.
const bool module_loops = register_module_loops([](const char* kind) { return "BM_" + std::string(kind) + "/kiro_module"; });
#endif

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
