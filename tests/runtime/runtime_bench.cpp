// Cost of the hot paths: guest memory accesses through the host entries and guest-branch dispatch.
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

#include "runtime/module/function_table.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/host_function_table.h"
#include "runtime/module/module_library.h"
#include "runtime/core/ps2_runtime.h"

namespace {

// Builds one runtime on the first call and hands the same one to each benchmark, so guest memory,
// replaced functions and timer registers carry over from one to the next. The module is loaded
// before the runtime is bound to it. A failed setup aborts, as no test framework is there to
// report it.
PS2Runtime& bench_runtime() {
    static std::unique_ptr<PS2Runtime> runtime = [] {
        std::string error;
        if (!load_game_module(std::string(QOR_TEST_MODULE_DIR) + "/valid/" + kGameModuleFileName, error))
            std::abort();
        auto rt = std::make_unique<PS2Runtime>();
        rt->setHostOwnsWindow(true);
        if (!rt->initialize()) std::abort();
        bind_host_function_table(rt.get());
        return rt;
    }();
    return *runtime;
}

void BM_MemoryRead32Rdram(benchmark::State& state) {
    PS2Memory& mem = bench_runtime().memory();
    uint32_t a = 0x100000, sum = 0;
    for (auto _ : state) {
        sum += mem.read32(a);
        // Walks a 64 KiB window word by word: after 0x10FFFC the masked offset is 0 and the
        // address returns to 0x100000.
        a = 0x100000 + ((a + 4) & 0xFFFF);
    }
    // Uses the sum, or the compiler could drop the reads.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MemoryRead32Rdram);

void BM_MemoryWrite32Kseg0(benchmark::State& state) {
    PS2Memory& mem = bench_runtime().memory();
    // KSEG0 is the MIPS segment that mirrors physical memory from 0x80000000, so these writes land
    // on the same words that the RDRAM benchmarks use.
    uint32_t a = 0x80100000;
    for (auto _ : state) {
        mem.write32(a, a);
        a = 0x80100000 + ((a + 4) & 0xFFFF);
    }
}
BENCHMARK(BM_MemoryWrite32Kseg0);

void BM_MemoryRead128Scratchpad(benchmark::State& state) {
    PS2Memory& mem = bench_runtime().memory();
    uint32_t a = 0x70000000;
    __m128i acc = _mm_setzero_si128();
    for (auto _ : state) {
        acc = _mm_xor_si128(acc, mem.read128(a));
        // Steps by 16 to keep the address aligned for 128-bit reads and wraps after 0x70003FF0,
        // staying inside the 16 KiB scratchpad.
        a = 0x70000000 + ((a + 16) & 0x3FFF);
    }
    benchmark::DoNotOptimize(acc);
}
BENCHMARK(BM_MemoryRead128Scratchpad);

void BM_HostEntryRead32(benchmark::State& state) {
    PS2Runtime& rt = bench_runtime();
    // Same addresses and stride as BM_MemoryRead32Rdram, so the difference between the two results
    // is the price of going through the host entry.
    const HostFunctionTable& t = host_function_table();
    uint8_t* rdram = rt.memory().rdram();
    uint32_t a = 0x100000, sum = 0;
    for (auto _ : state) {
        sum += t.read32(&rt, rdram, &rt.context(), a);
        a = 0x100000 + ((a + 4) & 0xFFFF);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HostEntryRead32);

void BM_HostEntryWrite32(benchmark::State& state) {
    PS2Runtime& rt = bench_runtime();
    const HostFunctionTable& t = host_function_table();
    uint8_t* rdram = rt.memory().rdram();
    uint32_t a = 0x100000;
    for (auto _ : state) {
        t.write32(&rt, rdram, &rt.context(), a, a);
        a = 0x100000 + ((a + 4) & 0xFFFF);
    }
}
BENCHMARK(BM_HostEntryWrite32);

// An empty guest function, so that BM_GuestBranchCall times the dispatch and not the callee.
void returns_at_once(uint8_t*, R5900Context*, PS2Runtime*) {}

void BM_GuestBranchCall(benchmark::State& state) {
    PS2Runtime& rt = bench_runtime();
    replaceFunction(0x00700000, &returns_at_once);
    R5900Context& ctx = rt.context();
    uint8_t* rdram = rt.memory().rdram();
    for (auto _ : state) {
        // Each round starts again from the branch's own address. The return address 0x1008 skips
        // the jal at 0x1000 and its delay slot.
        ctx.pc = 0x1000;
        benchmark::DoNotOptimize(
            PS2Runtime::guestBranch(&rt, rdram, &ctx, 0x00700000, 0x1000, 0x1008, kBranchDirectCall, "jal"));
    }
}
BENCHMARK(BM_GuestBranchCall);

void BM_TimerAdvance(benchmark::State& state) {
    PS2Memory& mem = bench_runtime().memory();
    mem.writeHardwareRegister(0x10000010, 0x80);
    mem.writeHardwareRegister(0x10000810, 0x81);
    RuntimeStartBlock& b = bench_runtime().startBlock();
    for (auto _ : state) {
        // Moves the clock on by eight cycles each round, so advanceTimers is not timed with no
        // time passed.
        b.timer_cycles += 8;
        benchmark::DoNotOptimize(mem.advanceTimers());
    }
}
BENCHMARK(BM_TimerAdvance);

} // namespace
