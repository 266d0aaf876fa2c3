// The state hash reads all of guest RAM at each of its blanks.
#include "host/diag/guest_ram_hash.h"

#include <benchmark/benchmark.h>
#include <vector>

static void BM_GuestRamHash(benchmark::State& state) {
    std::vector<uint8_t> ram(qor_host::kGuestRamBytes, 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(qor_host::guest_ram_hash(ram.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * qor_host::kGuestRamBytes);
}
BENCHMARK(BM_GuestRamHash)->Unit(benchmark::kMillisecond);
