#pragma once
// The four loop kinds the EE benchmarks run: integer, load/store, FPU and MMI, each a fixed count of passes
// of a short body closed by a counted backward branch, ending at a stop call.

#include <benchmark/benchmark.h>

#include "tests/core/ee/ee_core_fixture.h"

#include <xmmintrin.h>

#include <vector>

namespace ee_bench {
using namespace ee_test;

inline constexpr u32 t0 = 8, t1 = 9, t2 = 10, t3 = 11, a0 = 4;
inline constexpr u32 kPasses = 200'000;

// The body, then addiu t0, t0, -1; bne t0, zero back to the body; a nop in the delay slot; the stop call.
inline std::vector<u32> loop(std::vector<u32> body) {
    const u32 back = static_cast<u32>(-(static_cast<s32>(body.size()) + 1)) & 0xFFFF;
    body.push_back(i_type(9, t0, t0, 0xFFFF));
    body.push_back(i_type(5, t0, 0, back - 1));
    body.push_back(kNop);
    body.push_back(kLiV1Stop);
    body.push_back(kSyscall);
    return body;
}
// Guest instructions one pass runs.
inline double per_pass(const std::vector<u32>& body) {
    return static_cast<double>(body.size() + 3);
}
// The registers every loop starts from.
inline void loop_state() {
    cpuRegs.cp0[COP0_Status] = 0x70030C00;
    cpuRegs.gpr[t0].UD[0] = kPasses;
    cpuRegs.gpr[a0].UD[0] = 0x00200000;
    fpuRegs.fpr[2] = 0x3F800001;
    cpuRegs.pc = kCodeBase;
}

// Runs the loop of a body with run() on a machine that prepare() set up, counting guest instructions per
// second; the stop call leaves through the active provider.
template <typename Prepare, typename Run>
void measure(benchmark::State& state, const std::vector<u32>& body, Prepare prepare, Run run) {
    if (!EeMachineReset(false) || !prepare()) {
        state.SkipWithError("no host memory");
        return;
    }
    eeSyscallHook = [](u32 n) {
        if (n != kStop) return false;
        Cpu->ExitExecution();
        return true;
    };
    const std::vector<u32> words = loop(body);
    VtlbDebugWriteBytes(kCodeBase, words.data(), static_cast<u32>(words.size() * 4));
    const u32 saved = _mm_getcsr();
    _mm_setcsr(0xFFC0);
    for (auto _ : state) {
        loop_state();
        run();
    }
    _mm_setcsr(saved);
    eeSyscallHook = nullptr;
    state.counters["guest_ips"] = benchmark::Counter(per_pass(body) * kPasses * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}

inline std::vector<u32> integer_body() {
    return {r_type(33, t1, t0, t1), r_type(38, t2, t1, t2), r_type(0, 0, t2, t3, 3), r_type(37, t3, t1, t2)};
}
inline std::vector<u32> load_store_body() {
    return {i_type(35, a0, t1, 0), i_type(9, t1, t1, 1), i_type(43, a0, t1, 4), i_type(55, a0, t2, 8)};
}
inline std::vector<u32> fpu_body() {
    return {cop1_s(0, 2, 1, 1), cop1_s(2, 2, 1, 3), cop1_s(1, 3, 1, 4), cop1_s(40, 4, 3, 5)};
}
inline std::vector<u32> mmi_body() {
    return {mmi(8, t2, t1, t2, 0) /* paddw */, mmi(8, t1, t2, t3, 18) /* pextlw */,
            mmi(9, t3, t1, t2, 19) /* pxor */, mmi(40, t2, t3, t1, 16) /* padduw */};
}

} // namespace ee_bench
