// Cost of a guest access to the EE hardware registers, through the memory's own read and write entries.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/memory/guest_memory.h"

namespace {

// A mix of what games poll and set: INTC, a timer, GIF and VIF1 status, a channel, D_STAT, SIF, IPU.
constexpr uint32_t kReads[] = {0x1000F000, 0x10000000, 0x10003020, 0x10003C00,
                               0x1000A000, 0x1000E010, 0x1000F230, 0x10002010};
// Writes without a transfer: INTC mask, timer compare, VIF1 MARK, a channel's MADR, D_STAT, SIF, IPU.
constexpr uint32_t kWrites[] = {0x1000F010, 0x10000020, 0x10003C30, 0x1000A010,
                                0x1000E010, 0x1000F220, 0x10002010, 0x1000E000};

// Reads every address of the table once per iteration.
void BM_HardwareRegisterRead(benchmark::State& state) {
    PS2Memory mem;
    if (!mem.initialize(kRdramSize)) return state.SkipWithError("no memory");
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t a : kReads)
            sum += mem.read32(a);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * std::size(kReads)));
}
BENCHMARK(BM_HardwareRegisterRead);

void BM_HardwareRegisterWrite(benchmark::State& state) {
    PS2Memory mem;
    if (!mem.initialize(kRdramSize)) return state.SkipWithError("no memory");
    for (uint32_t v = 0; auto _ : state) {
        for (uint32_t a : kWrites)
            mem.write32(a, v & 0xFF);
        ++v;
    }
    state.SetItemsProcessed(int64_t(state.iterations() * std::size(kWrites)));
}
BENCHMARK(BM_HardwareRegisterWrite);

void BM_GsPrivilegedRead(benchmark::State& state) {
    PS2Memory mem;
    if (!mem.initialize(kRdramSize)) return state.SkipWithError("no memory");
    uint64_t sum = 0;
    for (auto _ : state) {
        sum += mem.read64(0x12001000) + mem.read32(0x12000000);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GsPrivilegedRead);

} // namespace
