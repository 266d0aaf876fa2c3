#pragma once
// A reset EE machine on the recompiler: code placed in guest memory runs until the stop call, on the
// recompiler alone or block by block on both providers.

#include "tests/core/ee/ee_core_fixture.h"

#include "core/ee/interpreter/BootHooks.h"
#include "core/x86/recompiler/Differential.h"
#include "core/x86/recompiler/Recompiler.h"

#include <xmmintrin.h>

namespace ee_rec_test {
using namespace ee_test;

class EeRec : public ::testing::Test {
protected:
    void SetUp() override { select(true, false); }
    void TearDown() override {
        eeSyscallHook = nullptr;
        eeBootVm = EeBootVm{};
        eeRecOptions = EeRecOptions{};
    }
    // A fresh machine and recompiler with these options.
    static void select(bool native, bool step) {
        ASSERT_TRUE(EeMachineReset(false));
        eeSyscallHook = [](u32 n) {
            if (n != kStop) return false;
            Cpu->ExitExecution();
            return true;
        };
        cpuRegs.cp0[COP0_Status] = 0x70030C00;
        eeRecOptions = EeRecOptions{};
        eeRecOptions.native = native;
        eeRecOptions.step_blocks = step;
        ASSERT_TRUE(recSelect());
    }
    static void run(u32 at = kCodeBase) {
        cpuRegs.pc = at;
        const u32 csr = _mm_getcsr();
        _mm_setcsr(0xFFC0);
        Cpu->Execute();
        _mm_setcsr(csr);
    }
    // Under the console's rounding (toward zero, denormals flushed) unless another host MXCSR is given.
    static EeDifferentialResult run_both(u32 at = kCodeBase, u32 mxcsr = 0xFFC0) {
        cpuRegs.pc = at;
        const u32 csr = _mm_getcsr();
        _mm_setcsr(mxcsr);
        EeDifferentialResult r = EeRunDifferential();
        _mm_setcsr(csr);
        return r;
    }
    static void code(u32 at, const std::vector<u32>& words) {
        std::vector<u32> w(words);
        w.push_back(kLiV1Stop);
        w.push_back(kSyscall);
        ASSERT_TRUE(VtlbDebugWriteBytes(at, w.data(), static_cast<u32>(w.size() * 4)));
    }
    static GPR_reg& gpr(u32 r) { return cpuRegs.gpr[r]; }
    // FPU words, each at its own place followed by the stop call, whose exit the block end after it takes.
    static void place_fpu_words(const std::vector<u32>& words) {
        for (u32 i = 0; i < words.size(); i++) {
            const u32 w[] = {words[i], kLiV1Stop, kSyscall, i_type(4, 0, 0, 0xFFFF), kNop};
            ASSERT_TRUE(VtlbDebugWriteBytes(fpu_word_at(i), w, sizeof w));
        }
    }
    static u32 fpu_word_at(u32 i) { return kCodeBase + 0x40 * i; }
    // Runs the word at place i under the FPU's control word.
    static void run_fpu_word(u32 i, u32 fpu_control_word) {
        cpuRegs.pc = fpu_word_at(i);
        const u32 csr = _mm_getcsr();
        _mm_setcsr(fpu_control_word);
        Cpu->Execute();
        _mm_setcsr(csr);
    }
};

} // namespace ee_rec_test
