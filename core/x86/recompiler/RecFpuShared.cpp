#include "core/x86/recompiler/RecFpuShared.h"

#include "common/Config.h"
#include "common/emitter/EmitterSimd.h"

using namespace x86;

namespace eerec::ops::fpu {
namespace {
constexpr u32 kGamefixFpuMul = 0; // "FpuMulHack"
alignas(16) constexpr u32 kMulFix[4] = {0x3F490FDA, 0, 0, 0};

// LDMXCSR reads its word through the stack: a constant kept elsewhere in host memory may lie beyond the
// 32-bit reach of the code. The flags stay as they are, the pushes being LEAs.
void load_control_word(u32 word) {
    EmitLea(RSP, MakeRegDispAddress(RSP, -8), true);
    const IndirectOperand slot = MakeMemory(MakeRegDispOperand(RSP, 0), 4);
    EmitMovMemImm(slot, static_cast<s32>(word));
    EmitLDMXCSR(slot);
    EmitLea(RSP, MakeRegDispAddress(RSP, 8), true);
}

// The word in r, the one of the smaller exponent by the difference d in ECX: its low (d - 1) bits dropped,
// or all but its sign from 25 on. R8D is taken; ends with a jump to the join.
void drop_low_bits(EmitterRegister r, std::vector<u8*>& done) {
    EmitAluRegImm(x86::CMP, ECX, 25);
    u8* partial = EmitJccNear(CondL, 0);
    EmitAluRegImm(x86::AND, r, static_cast<s32>(0x80000000u));
    done.push_back(EmitJccNear(Always, 0));
    SetJump32Target(partial);
    EmitIncDecReg(x86::DEC, ECX);
    EmitMovRegImm(R8D, -1);
    EmitShiftRegCL(x86::SHL, R8D);
    EmitAluRegReg(x86::AND, r, R8D);
    done.push_back(EmitJccNear(Always, 0));
}
} // namespace

IndirectOperand fpr(u32 r) { return state_op(&fpuRegs.fpr[r], 4); }
IndirectOperand fcr31() { return state_op(&fpuRegs.fcr[31], 4); }
IndirectOperand acc() { return state_op(&fpuRegs.acc, 4); }
IndirectOperand acc_overflow() { return state_op(&fpuRegs.accOverflow, 4); }
IndirectOperand constant(const void* c) { return state_op(c, 16); }

ControlWordScope::ControlWordScope(u32 word) : fpu_(EmuConfig.Cpu.FPUFPCR.bitmask), switched_(word != fpu_) {
    if (switched_) load_control_word(word);
}
ControlWordScope::~ControlWordScope() {
    if (switched_) load_control_word(fpu_);
}

u32 nearest_control_word() {
    return EmuConfig.Cpu.FPUFPCR.bitmask & ~0x6000u;
}
u32 division_control_word() {
    return EmuConfig.Cpu.FPUDivFPCR.bitmask;
}

void join(std::vector<u8*>& jumps) {
    for (u8* j : jumps) SetJump32Target(j);
    jumps.clear();
}

void align_words() {
    std::vector<u8*> done;
    EmitMovRegReg(ECX, EAX);
    EmitShiftRegImm(x86::SHR, ECX, 23);
    EmitAluRegImm(x86::AND, ECX, 0xFF);
    EmitMovRegReg(R8D, EDX);
    EmitShiftRegImm(x86::SHR, R8D, 23);
    EmitAluRegImm(x86::AND, R8D, 0xFF);
    EmitAluRegReg(x86::SUB, ECX, R8D);
    EmitAluRegImm(x86::CMP, ECX, 0);
    done.push_back(EmitJccNear(CondE, 0));
    u8* b_smaller = EmitJccNear(CondG, 0);
    // a has the smaller exponent: d = -difference
    EmitGroup3Reg(x86::NEG, ECX);
    drop_low_bits(EAX, done);
    SetJump32Target(b_smaller);
    drop_low_bits(EDX, done);
    join(done);
}

u8* jump_unless_zero(EmitterRegister r, EmitterRegister t) {
    EmitSimdOp3(kXorPs, t, t, t);
    EmitCMPSS(CMPEQ, t, t, r);
    EmitMOVMSKPS(EAX, t);
    EmitTestRegImm(EAX, 1);
    return EmitJccNear(CondE, 0);
}

void zero_divisor_flags(EmitterRegister dividend, EmitterRegister t) {
    u8* not_zero = jump_unless_zero(dividend, t);
    EmitAluMemImm(x86::OR, fcr31(), kInvalidFlags);
    u8* done = EmitJccNear(Always, 0);
    SetJump32Target(not_zero);
    EmitAluMemImm(x86::OR, fcr31(), kDivideFlags);
    SetJump32Target(done);
}

void signed_maximum(EmitterRegister r) {
    EmitSimdOp3Mem(kOrPs, r, r, constant(kMaxMask));
}

void set_condition_from_flags(ConditionCode holds) {
    u8* yes = EmitJccNear(holds, 0);
    EmitAluMemImm(x86::AND, fcr31(), ~kCondition);
    u8* done = EmitJccNear(Always, 0);
    SetJump32Target(yes);
    EmitAluMemImm(x86::OR, fcr31(), kCondition);
    SetJump32Target(done);
}

void multiply_fix(EmitterRegister a, EmitterRegister b, std::vector<u8*>& done) {
    if (!EmuConfig.Gamefixes.Get(kGamefixFpuMul)) return;
    EmitMOVQToGpr(EAX, a);
    EmitMOVQToGpr(EDX, b);
    EmitAluRegImm(x86::XOR, EAX, 0x3E800000);
    EmitAluRegImm(x86::XOR, EDX, 0x40490FDB);
    EmitAluRegReg(x86::OR, EAX, EDX);
    u8* other = EmitJccNear(CondNE, 0);
    EmitSimdLoad(MOVAPS, a, constant(kMulFix));
    done.push_back(EmitJccNear(Always, 0));
    SetJump32Target(other);
}
} // namespace eerec::ops::fpu
