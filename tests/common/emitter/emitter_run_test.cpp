// Generated functions run: a stack frame, operands through RBX, RIP and a 32-bit absolute address, SIMD
// through the base, and a two-argument call, under both calling conventions and both SIMD forms.

#include "emitter_test_support.h"

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace x86;

namespace {

// The factor makes the argument order visible: (4123, 7) gives 4123007, while swapped arguments
// would give 11123.
s64 HelperSysV(s64 a, s64 b) {
    return a * 1000 + b;
}
// The attribute makes this function take its arguments in RCX and RDX, where a SysV function takes
// them in RDI and RSI.
__attribute__((ms_abi)) s64 HelperWin64(s64 a, s64 b) {
    return a * 1000 + b;
}

using SysVFunction = s64 (*)(s64, s64);
typedef s64 (*Win64Function)(s64, s64) __attribute__((ms_abi));

// Kept apart: the compiler may otherwise merge the two calls and lose the convention of one.
__attribute__((noinline)) s64 CallWin64(const void* code, s64 a, s64 b) {
    return reinterpret_cast<Win64Function>(code)(a, b);
}

// The four 8-byte fields put the vectors at offsets 32 and 48, both multiples of 16; without pad
// they would start at 24. The whole block is 64 bytes, so a one-byte displacement from its start
// reaches each field.
struct FarData {
    s64 value;
    s64 result;
    s64 alignment;
    s64 pad;
    u32 vector_in[4];
    u32 vector_out[4];
};

class GeneratedFunction : public ::testing::TestWithParam<std::tuple<CallingConvention, bool>> {
protected:
    // The mappings are made when the fixture is constructed, so their success can be checked here,
    // before code is written to them.
    void SetUp() override {
        if (!m_code.ok() || !m_near.ok() || !m_far.ok() || !m_low.ok())
            GTEST_SKIP() << "fixed code addresses are taken on this machine";
        if (std::get<1>(GetParam()) && GetHostVectorLevel() == 0) GTEST_SKIP() << "the host has no AVX";
    }
    void TearDown() override {
        // These settings are global to the emitter and would otherwise carry over into the next
        // test.
        UseVexEncoding = false;
        SetBaseAddress(nullptr);
        SetCallingConvention(HostCallingConvention());
    }

    FarData* far() { return reinterpret_cast<FarData*>(m_far.data()); }
    s64* near_value() { return reinterpret_cast<s64*>(m_near.data()); }
    s64* low_value() { return reinterpret_cast<s64*>(m_low.data()); }

    // f(a, b) = helper(far.value + near + low + a, b); the result and RSP's alignment at the call are
    // also stored in the far block, and far.vector_out = far.vector_in + far.vector_in.
    void Generate(const void* helper) {
        // Convention, encoding, write pointer and base all steer the bytes, so they are set before
        // the first instruction is emitted.
        SetCallingConvention(std::get<0>(GetParam()));
        UseVexEncoding = std::get<1>(GetParam());
        SetWritePointer(m_code.data());
        SetBaseAddress(far());
        {
            // The inner block ends the frame scope before EmitRet, so the return follows whatever
            // the scope's end emits.
            StackFrameScope frame(false, true);
            // The arguments move to R12 and R13 first because RCX, the first Win64 argument
            // register, is overwritten below.
            EmitMovRegReg(R12, ArgumentRegister(0));
            EmitMovRegReg(R13, ArgumentRegister(1));
            EmitMovLoad(RAX, MakeAbsoluteOperand(&far()->value, 8));
            EmitAluRegMem(ADD, RAX, MakeAbsoluteOperand(near_value(), 8));
            EmitAluRegMem(ADD, RAX, MakeAbsoluteOperand(low_value(), 8));
            EmitAluRegReg(ADD, RAX, R12);
            EmitSimdLoad(MOVDQU, XMM6, MakeAbsoluteOperand(far()->vector_in, 16));
            EmitSimdOp3(PADDD, XMM7, XMM6, XMM6);
            EmitSimdStore(MOVDQU, MakeAbsoluteOperand(far()->vector_out, 16), XMM7);
            EmitMovRegReg(RCX, RSP);
            // The low four bits of RSP are its distance from a 16-byte boundary, so 0 means
            // aligned.
            EmitAluRegImm(AND, RCX, 15);
            EmitMovStore(MakeAbsoluteOperand(&far()->alignment, 8), RCX);
            EmitCallRegArgs(helper, RAX, R13);
            EmitMovStore(MakeAbsoluteOperand(&far()->result, 8), RAX);
        }
        EmitRet();
        m_end = GetWritePointer();
    }

    s64 Call(s64 a, s64 b) {
        // The caller has to use the convention the code was generated for, or the arguments arrive
        // in the wrong registers.
        if (std::get<0>(GetParam()) == CallingConvention::Win64)
            return CallWin64(m_code.data(), a, b);
        return reinterpret_cast<SysVFunction>(m_code.data())(a, b);
    }

    FixedMapping m_code{kCodeAddress, 0x10000};
    FixedMapping m_near{kNearAddress, 0x1000};
    FixedMapping m_far{kFarAddress, 0x1000};
    FixedMapping m_low{kLowAddress, 0x1000};
    u8* m_end = nullptr;
};

TEST_P(GeneratedFunction, RunsAndReachesEveryOperand) {
    const bool win64 = std::get<0>(GetParam()) == CallingConvention::Win64;
    // The helper's convention must match the one the emitted call uses.
    Generate(win64 ? reinterpret_cast<const void*>(&HelperWin64) : reinterpret_cast<const void*>(&HelperSysV));
    // The data can be filled in after generation because the code holds the addresses and not the
    // values.
    far()->value = 3;
    *near_value() = 20;
    *low_value() = 100;
    // 0x7FFFFFFF doubled is 0xFFFFFFFE, which shows that the lanes are added as separate 32-bit
    // numbers.
    const u32 in[4] = {1, 2, 0x7FFFFFFF, 40};
    std::memcpy(far()->vector_in, in, sizeof(in));

    EXPECT_EQ(Call(4000, 7), (3 + 20 + 100 + 4000) * 1000 + 7);
    EXPECT_EQ(far()->result, (3 + 20 + 100 + 4000) * 1000 + 7);
    EXPECT_EQ(far()->alignment, 0) << "RSP is 16-byte aligned at the call";
    const u32 want[4] = {2, 4, 0xFFFFFFFE, 80};
    EXPECT_EQ(std::memcmp(far()->vector_out, want, sizeof(want)), 0);
    // The far block was reached through RBX and the near value through RIP.
    bool found = false;
    // The range ends at m_end, so the unused rest of the mapping is not disassembled.
    const std::string text = Disassemble(std::vector<u8>(m_code.data(), m_end), &found);
    if (found) {
        EXPECT_NE(text.find("[rbx"), std::string::npos) << text;
        EXPECT_NE(text.find("[rip"), std::string::npos) << text;
        // 805306368 is 0x30000000, the low address written as a plain 32-bit operand.
        EXPECT_NE(text.find("[805306368]"), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Conventions, GeneratedFunction,
                         ::testing::Combine(::testing::Values(CallingConvention::SysV, CallingConvention::Win64),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             std::string name =
                                 std::get<0>(info.param) == CallingConvention::Win64 ? "Win64" : "SysV";
                             return name + (std::get<1>(info.param) ? "Vex" : "Legacy");
                         });

} // namespace
