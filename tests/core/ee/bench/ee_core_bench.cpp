// Guest instructions per second of the EE interpreter on four loop kinds: integer, load/store, FPU and MMI,
// and, in the same run, of the same loops as a game module made by kiro_recomp. Each loop runs a fixed count
// of passes; the counter reports the guest instructions run per second.
#include "tests/core/ee/bench/ee_bench_loops.h"
#ifdef EE_MODULE_LOOPS_MODULE
#include "tests/core/ee/bench/ee_module_loops.h"
#endif

namespace {
using namespace ee_bench;

void run_loop(benchmark::State& state, const std::vector<u32>& body) {
    measure(
        state, body, [] { return true; }, [] { intExecute(); });
}

void BM_IntegerLoop(benchmark::State& state) {
    run_loop(state, integer_body());
}
void BM_LoadStoreLoop(benchmark::State& state) {
    run_loop(state, load_store_body());
}
void BM_FpuLoop(benchmark::State& state) {
    run_loop(state, fpu_body());
}
void BM_MmiLoop(benchmark::State& state) {
    run_loop(state, mmi_body());
}
BENCHMARK(BM_IntegerLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStoreLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FpuLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MmiLoop)->Unit(benchmark::kMillisecond);

#ifdef EE_MODULE_LOOPS_MODULE
const bool module_loops =
    register_module_loops([](const char* kind) { return "BM_" + std::string(kind) + "Loop/kiro_module"; });
#endif

} // namespace
