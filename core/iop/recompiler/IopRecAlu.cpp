// ALU, shift, multiply, divide and HI/LO instructions, folded at compile time when their operands are
// known constants, and the COP0 transfers.
#include "core/iop/recompiler/IopRecInternal.h"

using namespace x86;

namespace ioprec {
namespace {

bool kn(u32 r) {
    return b.k.known(r);
}
// The value means something only while kn(r) holds.
u32 kv(u32 r) {
    return b.k.value[r];
}
s32 s(u32 v) {
    return static_cast<s32>(v);
}

// Register 0 stays zero: a result aimed at it is dropped.
void store_result(u32 r, EmitterRegister src) {
    if (r) EmitMovRegReg(write_gpr(r), src);
}

// rd = rs op rt, with rt an operand in memory or an immediate.
template <class Fold>
void alu3(const AluObject& op, u32 rd, u32 rs, u32 rt, Fold fold) {
    // An instruction whose only result goes to register 0 emits nothing.
    if (!rd) return;
    // fold has to compute exactly what op does on the host, or a result would depend on whether
    // its operands happened to be known.
    if (kn(rs) && kn(rt)) return set_const(rd, fold(kv(rs), kv(rt)));
    load_gpr(EAX, rs);
    if (kn(rt)) EmitAluRegImm(op, EAX, s(kv(rt)));
    else alu_gpr(op, EAX, rt);
    // The result is built in EAX and stored last, so rd may be the same register as rs or rt.
    store_result(rd, EAX);
}

template <class Fold>
void alu_imm(const AluObject& op, u32 rt, u32 rs, u32 imm, Fold fold) {
    if (!rt) return;
    if (kn(rs)) return set_const(rt, fold(kv(rs), imm));
    load_gpr(EAX, rs);
    // Adding 0 is a plain move and needs no ALU instruction. The test names ADD because AND with 0
    // does change the value. imm arrives already widened by the caller.
    if (imm != 0 || op.index != ADD.index) EmitAluRegImm(op, EAX, s(imm));
    store_result(rt, EAX);
}

// A comparison of rs with an operand, its condition as 0 or 1.
void set_less(u32 rd, u32 rs, bool rt_is_imm, u32 rt_or_imm, bool sign) {
    load_gpr(EAX, rs);
    if (rt_is_imm) EmitAluRegImm(CMP, EAX, s(rt_or_imm));
    else if (kn(rt_or_imm)) EmitAluRegImm(CMP, EAX, s(kv(rt_or_imm)));
    else alu_gpr(CMP, EAX, rt_or_imm);
    // Reads the flags left by CMP, so nothing that changes flags may come between. For 0xFFFFFFFF
    // against 1, the signed condition gives 1 and the unsigned one 0.
    EmitSETcc(sign ? CondL : CondB, AL);
    // SETcc writes only AL; the upper 24 bits of EAX still belong to rs and must be cleared.
    EmitMovExtend8RegReg(MOVZX, EAX, AL);
    store_result(rd, EAX);
}

// folded is the finished result for a known rt, worked out by the caller and ignored otherwise. A
// shift by 0 becomes a move.
void shift_imm(ShiftObject op, u32 rd, u32 rt, u32 sa, u32 folded) {
    if (!rd) return;
    if (kn(rt)) return set_const(rd, folded);
    load_gpr(EAX, rt);
    if (sa) EmitShiftRegImm(op, EAX, static_cast<u8>(sa));
    store_result(rd, EAX);
}

void shift_var(ShiftObject op, u32 rd, u32 rt, u32 rs, u32 (*fold)(u32, u32)) {
    if (!rd) return;
    if (kn(rt) && kn(rs)) return set_const(rd, fold(kv(rt), kv(rs) & 31));
    load_gpr(ECX, rs);
    load_gpr(EAX, rt);
    // The host uses only the low five bits of CL for a 32-bit shift, which matches the & 31 in the
    // folded case.
    EmitShiftRegCL(op, EAX);
    store_result(rd, EAX);
}

const IndirectOperand kHi = field(&iopRegs.hi, 4), kLo = field(&iopRegs.lo, 4);

void set_hi_lo(u32 hi, u32 lo) {
    EmitMovMemImm(kHi, s(hi));
    EmitMovMemImm(kLo, s(lo));
}

void multiply(u32 rs, u32 rt, bool sign) {
    if (kn(rs) && kn(rt)) {
        // Operands are widened before multiplying to keep all 64 bits. 0xFFFFFFFF times 2 gives HI
        // 0xFFFFFFFF when signed and HI 1 when unsigned, with LO 0xFFFFFFFE both times.
        const u64 p = sign ? static_cast<u64>(static_cast<s64>(s(kv(rs))) * static_cast<s64>(s(kv(rt))))
                           : static_cast<u64>(kv(rs)) * kv(rt);
        return set_hi_lo(static_cast<u32>(p >> 32), static_cast<u32>(p));
    }
    load_gpr(EAX, rs);
    load_gpr(ECX, rt);
    // The one-operand form leaves the low half in EAX and the high half in EDX.
    EmitGroup3Reg(sign ? IMUL : MUL, ECX);
    EmitMovStore(kLo, EAX);
    EmitMovStore(kHi, EDX);
}

// The R3000's quotient and remainder for a zero divisor and for 0x80000000 / -1, which the host would trap.
void divide(u32 rs, u32 rt, bool sign) {
    load_gpr(EAX, rs);
    load_gpr(ECX, rt);
    EmitTestRegReg(ECX, ECX);
    // The zero test comes first, ahead of any host division. The jumps are emitted with open
    // targets and patched once the code position is known.
    u8* zero = EmitJccNear(CondE, 0);
    u8* overflow = nullptr;
    if (sign) {
        EmitAluRegImm(CMP, ECX, -1);
        u8* plain = EmitJccNear(CondNE, 0);
        EmitAluRegImm(CMP, EAX, s(0x80000000u));
        u8* plain2 = EmitJccNear(CondNE, 0);
        // 0x80000000 / -1 gives LO = 0x80000000, still in EAX from the dividend, and HI = 0.
        EmitMovStore(kLo, EAX);
        EmitMovMemImm(kHi, 0);
        overflow = EmitJmpNear();
        SetJump32Target(plain);
        SetJump32Target(plain2);
        // The host divides EDX:EAX, so EDX must hold the dividend's sign here, and zero in the
        // unsigned branch.
        EmitCdq();
        EmitGroup3Reg(IDIV, ECX);
    } else {
        EmitAluRegReg(XOR, EDX, EDX);
        EmitGroup3Reg(DIV, ECX);
    }
    EmitMovStore(kLo, EAX);
    EmitMovStore(kHi, EDX);
    u8* done = EmitJmpNear();
    SetJump32Target(zero);
    // HI receives the dividend, and must be stored before the signed path below reshapes EAX into
    // the quotient. For 7 the steps give 0, 0xFFFFFFFF, 0xFFFFFFFF; for -7 they give 0xFFFFFFFF,
    // 0, 1.
    EmitMovStore(kHi, EAX);
    if (sign) {
        // n >= 0 gives 0xFFFFFFFF, n < 0 gives 1.
        EmitShiftRegImm(SAR, EAX, 31);
        EmitGroup3Reg(NOT, EAX);
        EmitAluRegImm(OR, EAX, 1);
        EmitMovStore(kLo, EAX);
    } else {
        EmitMovMemImm(kLo, -1);
    }
    SetJump32Target(done);
    if (overflow) SetJump32Target(overflow);
}

// Shifting by 32 or more is undefined in C++, so n must be below 32; shift_var masks it before
// calling.
u32 sll(u32 v, u32 n) { return v << n; }
u32 srl(u32 v, u32 n) { return v >> n; }
u32 sra(u32 v, u32 n) { return static_cast<u32>(s(v) >> n); }

// Handles the opcode 0 words by their low six bits and returns false, with nothing emitted, for
// functions it does not cover.
bool special(u32 w) {
    const u32 rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, sa = (w >> 6) & 31;
    switch (w & 0x3F) {
    // The fold argument is computed even when rt is unknown; shift_imm uses it only after checking
    // kn(rt). The all-zero word lands here with rd = 0 and emits nothing.
    case 0: shift_imm(SHL, rd, rt, sa, kv(rt) << sa); return true;
    case 2: shift_imm(SHR, rd, rt, sa, kv(rt) >> sa); return true;
    case 3: shift_imm(SAR, rd, rt, sa, sra(kv(rt), sa)); return true;
    case 4: shift_var(SHL, rd, rt, rs, sll); return true;
    case 6: shift_var(SHR, rd, rt, rs, srl); return true;
    case 7: shift_var(SAR, rd, rt, rs, sra); return true;
    case 16: if (rd) { EmitMovLoad(EAX, kHi); store_result(rd, EAX); } return true;
    case 18: if (rd) { EmitMovLoad(EAX, kLo); store_result(rd, EAX); } return true;
    case 17: load_gpr(EAX, rs); EmitMovStore(kHi, EAX); return true;
    case 19: load_gpr(EAX, rs); EmitMovStore(kLo, EAX); return true;
    case 24: multiply(rs, rt, true); return true;
    case 25: multiply(rs, rt, false); return true;
    case 26: divide(rs, rt, true); return true;
    case 27: divide(rs, rt, false); return true;
    case 32: case 33:
        // With plantedFault set, function 33 subtracts, folded and emitted alike, while function
        // 32 still adds.
        if (plantedFault && (w & 0x3F) == 33) alu3(SUB, rd, rs, rt, [](u32 x, u32 y) { return x - y; });
        else alu3(ADD, rd, rs, rt, [](u32 x, u32 y) { return x + y; });
        return true;
    case 34: case 35: alu3(SUB, rd, rs, rt, [](u32 x, u32 y) { return x - y; }); return true;
    case 36: alu3(AND, rd, rs, rt, [](u32 x, u32 y) { return x & y; }); return true;
    case 37: alu3(OR, rd, rs, rt, [](u32 x, u32 y) { return x | y; }); return true;
    case 38: alu3(XOR, rd, rs, rt, [](u32 x, u32 y) { return x ^ y; }); return true;
    case 39:
        if (!rd) return true;
        // NOR needs a NOT after the OR, and alu3 emits a single operation, so the steps are
        // spelled out here.
        if (kn(rs) && kn(rt)) { set_const(rd, ~(kv(rs) | kv(rt))); return true; }
        load_gpr(EAX, rs);
        if (kn(rt)) EmitAluRegImm(OR, EAX, s(kv(rt)));
        else alu_gpr(OR, EAX, rt);
        EmitGroup3Reg(NOT, EAX);
        store_result(rd, EAX);
        return true;
    case 42: case 43: {
        if (!rd) return true;
        const bool sign = (w & 0x3F) == 42;
        if (kn(rs) && kn(rt)) {
            set_const(rd, sign ? (s(kv(rs)) < s(kv(rt))) : (kv(rs) < kv(rt)));
            return true;
        }
        set_less(rd, rs, false, rt, sign);
        return true;
    }
    default: return false;
    }
}

bool cop0(u32 w) {
    const u32 rt = (w >> 16) & 31, rd = (w >> 11) & 31;
    IndirectOperand reg = field(&iopRegs.cop0[rd], 4);
    switch ((w >> 21) & 31) {
    case 0: case 2:
        if (rt) { EmitMovLoad(EAX, reg); store_result(rt, EAX); }
        return true;
    case 4: case 6:
        if (kn(rt)) EmitMovMemImm(reg, s(kv(rt)));
        else { load_gpr(EAX, rt); EmitMovStore(reg, EAX); }
        return true;
    case 16: {
        // The interrupt-enable and mode stack pops one level; a pending interrupt may now be taken.
        const IndirectOperand status = field(&iopRegs.cop0[IopCop0Status], 4);
        // Bits 2-5 move to bits 0-3, and bits 4 and up keep their value: a status of 0x0C becomes
        // 0x03, and 0x3C becomes 0x3F.
        EmitMovLoad(EAX, status);
        EmitMovRegReg(ECX, EAX);
        EmitAluRegImm(AND, EAX, s(0xFFFFFFF0u));
        EmitShiftRegImm(SHR, ECX, 2);
        EmitAluRegImm(AND, ECX, 0x0F);
        EmitAluRegReg(OR, EAX, ECX);
        // The new status has to be in memory before the call, since it decides whether an
        // interrupt may be taken.
        EmitMovStore(status, EAX);
        flush_cycles();
        EmitCallRegArgs(reinterpret_cast<const void*>(&IopTestInterrupt));
        return true;
    }
    default: return false;
    }
}

} // namespace

// Returns true once code for the word has been emitted or none is needed, and false when the
// caller has to deal with it another way.
bool emit_native(u32 w, u32 address) {
    const u32 op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    // Arithmetic and comparisons use the sign-extended form, the logical operations the
    // zero-extended one: 0xFFFF is 0xFFFFFFFF for an add but 0x0000FFFF for an AND.
    const u32 imm = w & 0xFFFF, simm = static_cast<u32>(static_cast<s32>(static_cast<s16>(imm)));
    switch (op) {
    case 0:
        // Exception words share opcode 0, so they are taken out before special() sees them.
        if (is_exception_word(w)) {
            emit_exception(w, address);
            return true;
        }
        return special(w);
    case 8: case 9: alu_imm(ADD, rt, rs, simm, [](u32 x, u32 y) { return x + y; }); return true;
    case 12: alu_imm(AND, rt, rs, imm, [](u32 x, u32 y) { return x & y; }); return true;
    case 13: alu_imm(OR, rt, rs, imm, [](u32 x, u32 y) { return x | y; }); return true;
    case 14: alu_imm(XOR, rt, rs, imm, [](u32 x, u32 y) { return x ^ y; }); return true;
    case 15: set_const(rt, imm << 16); return true;
    case 10: case 11:
        if (!rt) return true;
        // Opcode 11 compares unsigned, yet against the sign-extended immediate, so 0xFFFF stands
        // for 0xFFFFFFFF.
        if (kn(rs)) set_const(rt, op == 10 ? (s(kv(rs)) < s(simm)) : (kv(rs) < simm));
        else set_less(rt, rs, true, simm, op == 10);
        return true;
    case 16: return cop0(w);
    // The unaligned loads 34 and 38 and stores 42 and 46 are not listed and return false.
    case 32: case 33: case 35: case 36: case 37:
        emit_load(w, address);
        return true;
    case 40: case 41: case 43:
        emit_store(w);
        return true;
    default: return false;
    }
}

} // namespace ioprec
