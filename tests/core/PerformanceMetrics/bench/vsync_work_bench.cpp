// The VM manager's share of one vsync: the performance metrics' sample (with a publication every half second
// of the timer) as a share of a 60 Hz frame.
#include "core/PerformanceMetrics/PerformanceMetrics.h"

#include <benchmark/benchmark.h>

namespace {

void BM_MetricsUpdatePerVsync(benchmark::State& state) {
    PerformanceMetrics::Clear();
    for (auto _ : state)
        PerformanceMetrics::Update(true, false, false);
    state.counters["share_of_60Hz_frame_%"] = benchmark::Counter(
        1.0 / (100.0 * 60.0), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MetricsUpdatePerVsync);

} // namespace

BENCHMARK_MAIN();
