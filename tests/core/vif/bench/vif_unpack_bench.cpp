// Generated unpack routines against the interpreter loops on 4 KiB masked unpacks (V4-32 and V3-16), both
// timed in the same run: the counters give each engine's time per unpack and their ratio.
#include <benchmark/benchmark.h>

#include "core/ee/machine/EeMachine.h"
#include "core/vif/VifCommands.h"
#include "core/vif/VifDma.h"
#include "core/vif/VifUnpack.h"

#include <chrono>
#include <vector>

namespace {
using namespace qor::vif;

// STCYCL, STMOD, STMASK and STROW once; then the unpack command and its data.
std::vector<u32> stream(u32 fmt, u32 num) {
    constexpr u32 kBytes[16] = {4, 2, 1, 0, 8, 4, 2, 0, 12, 6, 3, 0, 16, 8, 4, 2};
    std::vector<u32> w = {0x01000404, 0x05000001, 0x20000000, 0x4E4E4E4E, 0x30000000, 1, 2, 3, 4};
    w.push_back((0x70u | fmt) << 24 | (num & 0xFF) << 16);
    const u32 words = ((num ? num : 256) * kBytes[fmt] + 3) / 4;
    u32 s = 1;
    for (u32 i = 0; i < words; i++) w.push_back(s = s * 1664525u + 1013904223u);
    w.resize(w.size() + 4, 0);
    return w;
}

double seconds_per_unpack(const std::vector<u32>& w, bool recompiled, int rounds) {
    VifUnpackSetRecompiler(recompiled);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; i++) VifTransfer(1, w.data(), static_cast<u32>(w.size() - 4), false);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

void BM_MaskedUnpack(benchmark::State& state) {
    if (!EeMachineReset(false)) return state.SkipWithError("no host memory");
    const std::vector<u32> w = stream(static_cast<u32>(state.range(0)), 0);
    double interp = 0, rec = 0;
    seconds_per_unpack(w, true, 1); // the routine generated outside the timing
    for (auto _ : state) {
        interp += seconds_per_unpack(w, false, 200);
        rec += seconds_per_unpack(w, true, 200);
    }
    VifUnpackSetRecompiler(true);
    const double n = static_cast<double>(state.iterations());
    state.counters["interpreter_us"] = 1e6 * interp / n;
    state.counters["recompiled_us"] = 1e6 * rec / n;
    state.counters["speedup"] = interp / rec;
}
BENCHMARK(BM_MaskedUnpack)->Arg(12)->Arg(9)->ArgNames({"format"})->Unit(benchmark::kMillisecond);

} // namespace
