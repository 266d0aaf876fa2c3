// IOP instructions per second of the interpreter on a loop-heavy module.
#include "tests/iop/console_iop_host.h"
#include "iop/emulator/iop_emulator_impl.h"

#include <benchmark/benchmark.h>

namespace {

// The module is loaded once, outside the timed loop, so the rate covers calls of its entry alone.
void BM_IopInterpreterLoop(benchmark::State& state) {
    kiro::iop::testing::ConsoleIopHost host;
    auto emulator = kiro::iop::detail::IopEmulator::create(host);
    const kiro::iop::IrxLoadResult loaded =
        emulator->loadModuleFile(QOR_IOP_GUEST_DIR "/busy_loop.irx", nullptr, 0);
    if (loaded.id < 0) {
        // Returns before the timed loop is entered, as the benchmark library expects after an
        // error.
        state.SkipWithError("busy_loop.irx did not load");
        return;
    }
    const kiro::iop::IrxModuleRecord* module = emulator->module(loaded.id);
    auto& impl = emulator->impl();
    uint64_t steps = 0;
    for (auto _ : state) {
        // The difference keeps the steps made while loading out of the total.
        const uint64_t before = impl.steps;
        // The budget bounds each iteration should the module not return by itself.
        impl.callGuestWithBudget(module->entry, 0, 0, 0, 0, module->gp, 20'000'000);
        steps += impl.steps - before;
    }
    state.SetItemsProcessed(int64_t(steps));
    // kIsRate divides the total by the elapsed time when the results are printed.
    state.counters["instructions/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IopInterpreterLoop)->Unit(benchmark::kMillisecond);

} // namespace
