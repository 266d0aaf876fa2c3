#pragma once
// The benchmark loops as functions of a game module made by kiro_recomp, run for the same passes and counted
// the same way as the loops on the EE core, so that one run gives both sides of the ratio.

#include "tests/core/ee/bench/ee_bench_loops.h"
#include "tests/tools/kiro_recomp/module_harness.h"

#include <string>

namespace ee_bench {

inline void run_module(benchmark::State& state, const char* function, const std::vector<u32>& body) {
    static kiro_test::ModuleHarness module(EE_MODULE_LOOPS_MODULE, EE_MODULE_LOOPS_ELF);
    if (!module.ok()) {
        state.SkipWithError(module.error().c_str());
        return;
    }
    const u32 entry = module.symbol(function);
    for (auto _ : state)
        benchmark::DoNotOptimize(module.call(entry, {kPasses}));
    state.counters["guest_ips"] = benchmark::Counter(
        per_pass(body) * kPasses * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Registers the four module loops, each under name(kind) with kind "Integer", "LoadStore", "Fpu" or "Mmi".
template <typename Name>
bool register_module_loops(Name name) {
    struct Loop {
        const char* kind;
        const char* function;
        std::vector<u32> (*body)();
    };
    static const Loop loops[] = {{"Integer", "rec_loop_integer", integer_body},
                                 {"LoadStore", "rec_loop_load_store", load_store_body},
                                 {"Fpu", "rec_loop_fpu", fpu_body},
                                 {"Mmi", "rec_loop_mmi", mmi_body}};
    for (const Loop& l : loops)
        benchmark::RegisterBenchmark(std::string(name(l.kind)).c_str(), [&l](benchmark::State& s) {
            run_module(s, l.function, l.body());
        })->Unit(benchmark::kMillisecond);
    return true;
}

} // namespace ee_bench
