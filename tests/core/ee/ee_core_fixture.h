#pragma once
// A reset EE machine on its interpreter, a place to put instruction words, and a run that ends at a
// stop call: `li v1, kStop; syscall`.

#include <gtest/gtest.h>

#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/Syscall.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <initializer_list>
#include <vector>

namespace ee_test {

// Instruction words by field.
constexpr u32 r_type(u32 funct, u32 rs, u32 rt, u32 rd, u32 sa = 0) {
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
constexpr u32 i_type(u32 op, u32 rs, u32 rt, u32 imm) {
    return op << 26 | rs << 21 | rt << 16 | (imm & 0xFFFF);
}
constexpr u32 mmi(u32 funct, u32 rs, u32 rt, u32 rd, u32 sa = 0) {
    return 28u << 26 | r_type(funct, rs, rt, rd, sa);
}
constexpr u32 cop1_s(u32 funct, u32 ft, u32 fs, u32 fd) {
    return 17u << 26 | 16u << 21 | ft << 16 | fs << 11 | fd << 6 | funct;
}
constexpr u32 kNop = 0;
constexpr u32 kStop = 0xF1;
constexpr u32 kLiV1Stop = 0x24030000 | kStop, kSyscall = 0x0000000C;
constexpr u32 kCodeBase = 0x00100000;

class EeCore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        eeSyscallHook = [](u32 n) {
            if (n != kStop) return false;
            intExitExecution();
            return true;
        };
        cpuRegs.cp0[COP0_Status] = 0x70030C00; // kernel mode, EIE, interrupts off
    }
    void TearDown() override { eeSyscallHook = nullptr; }

    // Words at an address, followed by the stop call.
    static void code(u32 at, std::initializer_list<u32> words) {
        std::vector<u32> w(words);
        w.push_back(kLiV1Stop);
        w.push_back(kSyscall);
        ASSERT_TRUE(VtlbDebugWriteBytes(at, w.data(), static_cast<u32>(w.size() * 4)));
    }
    // Runs from an address until the stop call.
    static void run(u32 at = kCodeBase) {
        cpuRegs.pc = at;
        intExecute();
    }
    static void run_code(std::initializer_list<u32> words) {
        code(kCodeBase, words);
        run();
    }
    static GPR_reg& gpr(u32 r) { return cpuRegs.gpr[r]; }
};

} // namespace ee_test
