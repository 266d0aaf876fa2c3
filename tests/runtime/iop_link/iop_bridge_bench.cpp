// Cost of the IOP bridge: an EE->IOP->EE RPC round trip, one IOP batch hand-over inline and with the IOP
// thread, and the IOP's instruction rate through the runtime against a bare emulator on the same module.
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_paths.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/module_library.h"
#include "tests/iop/console_iop_host.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

void load_module_once() {
    static const bool loaded = [] {
        std::string error;
        return load_game_module(std::string(QOR_TEST_MODULE_DIR) + "/valid/" + kGameModuleFileName, error);
    }();
    if (!loaded) std::abort();
}

// A runtime whose host0: is the folder of our IOP modules; the IOP inline or on its own thread.
std::unique_ptr<PS2Runtime> make_runtime(bool thread) {
    load_module_once();
    RuntimePaths paths = runtime_paths();
    paths.hostRoot = fs::path(QOR_IOP_GUEST_DIR);
    runtime_apply_string6(paths);
    if (thread) setenv("QOR_IOP_THREAD", "1", 1);
    else unsetenv("QOR_IOP_THREAD");
    auto rt = std::make_unique<PS2Runtime>();
    rt->setHostOwnsWindow(true);
    if (!rt->initialize()) std::abort();
    rt->iop().runIop(8); // the first batch decides the mode
    if (rt->iop().threadMode() != thread) std::abort();
    unsetenv("QOR_IOP_THREAD");
    return rt;
}

void BM_RpcRoundTrip(benchmark::State& state) {
    auto rt = make_runtime(state.range(0) != 0);
    qor_runtime::RuntimeIopBridge& iop = rt->iop();
    if (iop.iopLoadModule("host0:rpc_server.irx", nullptr, 0).id <= 0) {
        state.SkipWithError("rpc_server.irx did not load");
        return;
    }
    uint8_t* rdram = rt->memory().rdram();
    const uint32_t words[2] = {1, 2};
    std::memcpy(rdram + 0x180000, words, 8);
    for (auto _ : state) {
        kiro::iop::IopRpcCall call{0, 0x12340001, 1, 0, 0x180000, 8, 0x181000, 12};
        benchmark::DoNotOptimize(iop.iopCallRpc(rdram, call));
    }
}
// Wall-clock time: with the IOP thread the work is done on another thread while this one waits.
BENCHMARK(BM_RpcRoundTrip)->Arg(0)->Arg(1)->ArgName("iop_thread")->UseRealTime();

void BM_BatchHandOver(benchmark::State& state) {
    auto rt = make_runtime(state.range(0) != 0);
    qor_runtime::RuntimeIopBridge& iop = rt->iop();
    for (auto _ : state) {
        iop.runIop(2048);
        iop.syncIop();
    }
}
BENCHMARK(BM_BatchHandOver)->Arg(0)->Arg(1)->ArgName("iop_thread")->UseRealTime();

// The module's entry runs its loop while it loads, up to the load's instruction budget: the same
// instructions either way. Each load starts on a reset IOP (outside the timing), so that no earlier copy's
// thread runs along or holds IOP memory, and a load that fails ends the benchmark with an error.
template <class Reset, class Load, class Steps>
void time_loads(benchmark::State& state, Reset reset, Load load, Steps steps_now) {
    uint64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset();
        const uint64_t before = steps_now();
        state.ResumeTiming();
        const kiro::iop::IrxLoadResult loaded = load();
        steps += steps_now() - before;
        if (loaded.id <= 0) {
            state.SkipWithError("busy_loop.irx did not load");
            break;
        }
    }
    state.counters["instructions/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}

void BM_IopRateThroughRuntime(benchmark::State& state) {
    auto rt = make_runtime(false);
    qor_runtime::RuntimeIopBridge& iop = rt->iop();
    time_loads(
        state, [&] { iop.resetIopServices(); },
        [&] { return iop.iopLoadModule("host0:busy_loop.irx", nullptr, 0); },
        [&] { return iop.registry().emulator().steps(); });
}
BENCHMARK(BM_IopRateThroughRuntime)->Unit(benchmark::kMillisecond);

void BM_IopRateBareEmulator(benchmark::State& state) {
    kiro::iop::testing::ConsoleIopHost host;
    auto emulator = kiro::iop::detail::IopEmulator::create(host);
    time_loads(
        state, [&] { emulator->reset(); },
        [&] { return emulator->loadModuleFile(QOR_IOP_GUEST_DIR "/busy_loop.irx", nullptr, 0); },
        [&] { return emulator->steps(); });
}
BENCHMARK(BM_IopRateBareEmulator)->Unit(benchmark::kMillisecond);

} // namespace
