// Guest instructions per second of the EE interpreter on four loop kinds: integer, load/store, FPU and MMI.
// Each loop runs a fixed count of passes from guest memory and ends at a stop call; the counter reports
// the guest instructions run per second.
#include <benchmark/benchmark.h>

#include "tests/core/ee/ee_core_fixture.h"

#include <xmmintrin.h>

#include <vector>

namespace {
using namespace ee_test;

constexpr u32 t0 = 8, t1 = 9, t2 = 10, t3 = 11, a0 = 4;
constexpr u32 kPasses = 200'000;

// bne t0, zero back to the loop's first word, then a nop in the delay slot.
std::vector<u32> loop(std::vector<u32> body) {
    const u32 back = static_cast<u32>(-(static_cast<s32>(body.size()) + 1)) & 0xFFFF;
    body.push_back(i_type(9, t0, t0, 0xFFFF)); // addiu t0, t0, -1
    body.push_back(i_type(5, t0, 0, back - 1)); // bne t0, zero, loop
    body.push_back(kNop);
    return body;
}

void run_loop(benchmark::State& state, const std::vector<u32>& body) {
    if (!EeMachineReset(false)) {
        state.SkipWithError("no host memory");
        return;
    }
    eeSyscallHook = [](u32 n) {
        if (n != kStop) return false;
        intExitExecution();
        return true;
    };
    std::vector<u32> words = loop(body);
    words.push_back(kLiV1Stop);
    words.push_back(kSyscall);
    VtlbDebugWriteBytes(kCodeBase, words.data(), static_cast<u32>(words.size() * 4));
    const u32 saved = _mm_getcsr();
    _mm_setcsr(0xFFC0);
    for (auto _ : state) {
        cpuRegs.cp0[COP0_Status] = 0x70030C00;
        cpuRegs.gpr[t0].UD[0] = kPasses;
        cpuRegs.gpr[a0].UD[0] = 0x00200000;
        fpuRegs.fpr[2] = 0x3F800001;
        cpuRegs.pc = kCodeBase;
        intExecute();
    }
    _mm_setcsr(saved);
    eeSyscallHook = nullptr;
    const double per_pass = static_cast<double>(body.size() + 3);
    state.counters["guest_ips"] =
        benchmark::Counter(per_pass * kPasses * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_IntegerLoop(benchmark::State& state) {
    run_loop(state, {r_type(33, t1, t0, t1), r_type(38, t2, t1, t2), r_type(0, 0, t2, t3, 3), r_type(37, t3, t1, t2)});
}
void BM_LoadStoreLoop(benchmark::State& state) {
    run_loop(state, {i_type(35, a0, t1, 0), i_type(9, t1, t1, 1), i_type(43, a0, t1, 4), i_type(55, a0, t2, 8)});
}
void BM_FpuLoop(benchmark::State& state) {
    run_loop(state, {cop1_s(0, 2, 1, 1), cop1_s(2, 2, 1, 3), cop1_s(1, 3, 1, 4), cop1_s(40, 4, 3, 5)});
}
void BM_MmiLoop(benchmark::State& state) {
    run_loop(state, {mmi(8, t2, t1, t2, 0) /* paddw */, mmi(8, t1, t2, t3, 18) /* pextlw */,
                     mmi(9, t3, t1, t2, 19) /* pxor */, mmi(40, t2, t3, t1, 16) /* padduw */});
}
BENCHMARK(BM_IntegerLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStoreLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FpuLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MmiLoop)->Unit(benchmark::kMillisecond);

} // namespace
