// Integer arithmetic, logic, shifts and moves on guest registers held in the register cache. A result whose
// sources are all known at compile time is folded into a constant and emits nothing; one known source is
// an immediate operand (or a fixed shift amount). The forms that trap on
// overflow test it inline and call the interpreter's handler only when it happens, so that the exception is
// the interpreter's.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/x86/recompiler/XmmCache.h"

using namespace x86;

namespace eerec::ops {
namespace {

u64 sext32(u64 x) {
    return static_cast<u64>(static_cast<s64>(static_cast<s32>(static_cast<u32>(x))));
}
using Fold = u64 (*)(u64 a, u64 b);
// dest = f(a, b) at compile time when both sources are known.
bool fold(u32 dest, u32 a, u32 b, Fold f) {
    if (!_isConstGPR(a) || !_isConstGPR(b)) return false;
    _setConstGPR(dest, f(_constGPR(a), _constGPR(b)));
    return true;
}

EmitterRegister read(u32 r) {
    return _allocX86reg(r, RegRead);
}
EmitterRegister write(u32 r) {
    return _allocX86reg(r, RegWrite);
}
// EAX sign-extended into the cached low doubleword of r.
void result32(u32 r) {
    EmitMOVSXDRegReg(write(r), EAX);
}

// A known source that a 64-bit operation can take as a sign-extended 32-bit immediate.
bool known_imm64(u32 r) {
    return _isConstGPR(r) && static_cast<s64>(_constGPR(r)) == static_cast<s32>(_constGPR(r));
}
s32 low_word(u32 r) {
    return static_cast<s32>(_constGPR(r));
}

void alu32(const AluObject& op, Fold f, bool commutative) {
    if (rd() == 0 || fold(rd(), rs(), rt(), f)) return;
    if (_isConstGPR(rt()) || (commutative && _isConstGPR(rs()))) {
        const bool rt_known = _isConstGPR(rt());
        EmitMovRegReg(EAX, read(rt_known ? rs() : rt()).WithWidth(4));
        if (const s32 v = low_word(rt_known ? rt() : rs()); v != 0) EmitAluRegImm(op, EAX, v);
    } else if (_isConstGPR(rs())) {
        const EmitterRegister b = read(rt());
        EmitMovRegImm(EAX, low_word(rs()));
        EmitAluRegReg(op, EAX, b.WithWidth(4));
    } else {
        const EmitterRegister a = read(rs()), b = read(rt()), d = write(rd());
        // In place when rd is a source (the second only for an operation that commutes).
        if (d.SameRegister(a) || (commutative && d.SameRegister(b))) {
            EmitAluRegReg(op, d.WithWidth(4), (d.SameRegister(a) ? b : a).WithWidth(4));
            EmitMOVSXDRegReg(d, d.WithWidth(4));
            return;
        }
        EmitMovRegReg(EAX, a.WithWidth(4));
        EmitAluRegReg(op, EAX, b.WithWidth(4));
    }
    result32(rd());
}
void alu64(const AluObject& op, Fold f, bool commutative, bool invert = false) {
    if (rd() == 0 || fold(rd(), rs(), rt(), f)) return;
    if (known_imm64(rt()) || (commutative && known_imm64(rs()))) {
        const bool rt_known = known_imm64(rt());
        EmitMovRegReg(RAX, read(rt_known ? rs() : rt()));
        EmitAluRegImm(op, RAX, low_word(rt_known ? rt() : rs()));
    } else if (_isConstGPR(rs())) {
        const EmitterRegister b = read(rt());
        EmitMovRegImm64(RAX, static_cast<s64>(_constGPR(rs())));
        EmitAluRegReg(op, RAX, b);
    } else {
        // In rd's own register unless rd is the second source of an operation that does not commute.
        const EmitterRegister a = read(rs()), b = read(rt()), d = write(rd());
        if (!d.SameRegister(b) || d.SameRegister(a) || commutative) {
            const EmitterRegister other = d.SameRegister(a) ? b : d.SameRegister(b) ? a : b;
            if (!d.SameRegister(a) && !d.SameRegister(b)) EmitMovRegReg(d, a);
            EmitAluRegReg(op, d, other);
            if (invert) EmitGroup3Reg(NOT, d);
            return;
        }
        EmitMovRegReg(RAX, a);
        EmitAluRegReg(op, RAX, b);
    }
    if (invert) EmitGroup3Reg(NOT, RAX);
    EmitMovRegReg(write(rd()), RAX);
}
void imm64(const AluObject& op, s32 value, Fold f) {
    if (rt() == 0) return;
    if (_isConstGPR(rs())) return _setConstGPR(rt(), f(_constGPR(rs()), static_cast<u64>(static_cast<s64>(value))));
    const EmitterRegister a = read(rs()), d = write(rt());
    EmitMovRegReg(d, a);
    EmitAluRegImm(op, d, value);
}
void set_on(ConditionCode cc, bool immediate) {
    const u32 dest = immediate ? rt() : rd();
    if (dest == 0) return;
    const bool known = _isConstGPR(rs()) && (immediate || _isConstGPR(rt()));
    if (known) {
        const u64 a = _constGPR(rs()), b = immediate ? static_cast<u64>(static_cast<s64>(imm())) : _constGPR(rt());
        return _setConstGPR(dest, cc.cc == CondL.cc ? static_cast<s64>(a) < static_cast<s64>(b) : a < b);
    }
    // A known left operand is compared the other way round.
    const bool rs_known = !immediate && known_imm64(rs());
    const bool rt_known = !immediate && !rs_known && known_imm64(rt());
    const EmitterRegister a = rs_known ? read(rt()) : read(rs());
    const EmitterRegister b = immediate || rs_known || rt_known ? x86::EmptyRegister : read(rt());
    EmitAluRegReg(x86::XOR, EAX, EAX);
    if (immediate || rs_known || rt_known)
        EmitAluRegImm(x86::CMP, a, immediate ? imm() : low_word(rs_known ? rs() : rt()));
    else
        EmitAluRegReg(x86::CMP, a, b);
    EmitSETcc(rs_known ? (cc.cc == CondL.cc ? CondG : CondA) : cc, AL);
    EmitMovRegReg(write(dest), RAX);
}
enum class Shift { Left, Logical, Arithmetic };
// The shift of a known value by a known amount, 32-bit results sign-extended.
u64 shifted(Shift kind, u64 v, u32 amount, bool wide) {
    if (!wide) {
        const u32 w = static_cast<u32>(v);
        const u32 r = kind == Shift::Left ? w << amount : kind == Shift::Logical ? w >> amount
                                                                                  : static_cast<u32>(static_cast<s32>(w) >> amount);
        return sext32(r);
    }
    return kind == Shift::Left ? v << amount : kind == Shift::Logical ? v >> amount
                                                                      : static_cast<u64>(static_cast<s64>(v) >> amount);
}
Shift kind_of(ShiftObject op) {
    return op.index == SHL.index ? Shift::Left : op.index == SHR.index ? Shift::Logical : Shift::Arithmetic;
}
// rd from a known rt (and a known rs for the variable forms).
bool fold_shift(ShiftObject op, bool variable, bool wide, u32 extra) {
    if (!_isConstGPR(rt()) || (variable && !_isConstGPR(rs()))) return false;
    const u32 amount = variable ? static_cast<u32>(_constGPR(rs())) & (wide ? 63 : 31) : sa() + extra;
    _setConstGPR(rd(), shifted(kind_of(op), _constGPR(rt()), amount, wide));
    return true;
}

void shift32(ShiftObject op, bool variable) {
    if (rd() == 0 || fold_shift(op, variable, false, 0)) return;
    if (variable && _isConstGPR(rs())) {
        // A known amount: the fixed form.
        EmitMovRegReg(EAX, read(rt()).WithWidth(4));
        if (const u8 n = static_cast<u8>(_constGPR(rs()) & 31); n != 0) EmitShiftRegImm(op, EAX, n);
        return result32(rd());
    }
    if (variable) EmitMovRegReg(ECX, read(rs()).WithWidth(4));
    EmitMovRegReg(EAX, read(rt()).WithWidth(4));
    if (variable)
        EmitShiftRegCL(op, EAX);
    else if (sa() != 0)
        EmitShiftRegImm(op, EAX, static_cast<u8>(sa()));
    result32(rd());
}
void shift64(ShiftObject op, bool variable, u32 extra) {
    if (rd() == 0 || fold_shift(op, variable, true, extra)) return;
    if (variable && _isConstGPR(rs())) {
        EmitMovRegReg(RAX, read(rt()));
        if (const u8 n = static_cast<u8>(_constGPR(rs()) & 63); n != 0) EmitShiftRegImm(op, RAX, n);
        EmitMovRegReg(write(rd()), RAX);
        return;
    }
    if (variable) EmitMovRegReg(ECX, read(rs()).WithWidth(4));
    EmitMovRegReg(RAX, read(rt()));
    if (variable)
        EmitShiftRegCL(op, RAX);
    else if (sa() + extra != 0)
        EmitShiftRegImm(op, RAX, static_cast<u8>(sa() + extra));
    EmitMovRegReg(write(rd()), RAX);
}
// The trapping forms work on the guest registers in memory (the cache was flushed): the result is written
// only without overflow; with it the handler raises the exception.
void trapping(bool wide, const AluObject& op, bool immediate, u32 dest) {
    const EmitterRegister acc = wide ? RAX : EAX;
    EmitMovLoad(acc, gpr_op(rs(), wide ? 8 : 4));
    if (immediate)
        EmitAluRegImm(op, acc, imm());
    else
        EmitAluRegMem(op, acc, gpr_op(rt(), wide ? 8 : 4));
    // The overflow's handler call after the block's end, back past the result's store.
    u8* overflow = EmitJccNear(CondO, 0);
    if (dest != 0) {
        if (!wide) EmitMOVSXDRegReg(RAX, EAX);
        EmitMovStore(gpr_op(dest), RAX);
    }
    const u8* resume = GetWritePointer();
    add_cold_path(
        [=] {
            SetJump32Target(overflow);
            emit_interpreter_call();
            EmitBranchRel(JMP, resume);
        },
        0);
}
// Both registers are taken before the move so that the cache holds the same on either outcome.
void conditional_move(bool when_zero) {
    if (rd() == 0 || rd() == rs()) return;
    if (_isConstGPR(rt())) {
        if ((_constGPR(rt()) == 0) != when_zero) return;
        if (_isConstGPR(rs())) return _setConstGPR(rd(), _constGPR(rs()));
        const EmitterRegister source = read(rs());
        EmitMovRegReg(write(rd()), source);
        return;
    }
    const EmitterRegister source = read(rs()), test = read(rt());
    const EmitterRegister dest = _allocX86reg(rd(), RegRead | RegWrite);
    EmitTestRegReg(test, test);
    EmitCMOVccRegReg(when_zero ? CondE : CondNE, dest, source);
}
void move(const IndirectOperand& from, u32 to) {
    if (to == 0) return;
    EmitMovLoad(write(to), from);
}
void move_to(const IndirectOperand& to) {
    EmitMovStore(to, read(rs()));
}

} // namespace

void ADDU() { alu32(x86::ADD, [](u64 a, u64 b) { return sext32(a + b); }, true); }
void SUBU() { alu32(x86::SUB, [](u64 a, u64 b) { return sext32(a - b); }, false); }
void DADDU() { alu64(x86::ADD, [](u64 a, u64 b) { return a + b; }, true); }
void DSUBU() { alu64(x86::SUB, [](u64 a, u64 b) { return a - b; }, false); }
void AND() { alu64(x86::AND, [](u64 a, u64 b) { return a & b; }, true); }
void OR() { alu64(x86::OR, [](u64 a, u64 b) { return a | b; }, true); }
void XOR() { alu64(x86::XOR, [](u64 a, u64 b) { return a ^ b; }, true); }
void NOR() { alu64(x86::OR, [](u64 a, u64 b) { return ~(a | b); }, true, true); }
void SLT() { set_on(CondL, false); }
void SLTU() { set_on(CondB, false); }
void SLTI() { set_on(CondL, true); }
void SLTIU() { set_on(CondB, true); }
void ADDIU() {
    if (rt() == 0) return;
    if (_isConstGPR(rs())) return _setConstGPR(rt(), sext32(_constGPR(rs()) + static_cast<u64>(imm())));
    const EmitterRegister a = read(rs()), d = write(rt());
    if (d.SameRegister(a)) {
        EmitAluRegImm(x86::ADD, d.WithWidth(4), imm());
        EmitMOVSXDRegReg(d, d.WithWidth(4));
        return;
    }
    EmitMovRegReg(EAX, a.WithWidth(4));
    EmitAluRegImm(x86::ADD, EAX, imm());
    result32(rt());
}
void DADDIU() { imm64(x86::ADD, imm(), [](u64 a, u64 b) { return a + b; }); }
void ANDI() { imm64(x86::AND, static_cast<s32>(immu()), [](u64 a, u64 b) { return a & b; }); }
void ORI() { imm64(x86::OR, static_cast<s32>(immu()), [](u64 a, u64 b) { return a | b; }); }
void XORI() { imm64(x86::XOR, static_cast<s32>(immu()), [](u64 a, u64 b) { return a ^ b; }); }
// Emits nothing: rt is known until something reads it from a register or the block flushes it.
void LUI() {
    _setConstGPR(rt(), sext32(immu() << 16));
}
void ADD() { trapping(false, x86::ADD, false, rd()); }
void ADDI() { trapping(false, x86::ADD, true, rt()); }
void SUB() { trapping(false, x86::SUB, false, rd()); }
void DADD() { trapping(true, x86::ADD, false, rd()); }
void DADDI() { trapping(true, x86::ADD, true, rt()); }
void DSUB() { trapping(true, x86::SUB, false, rd()); }
void SLL() { shift32(SHL, false); }
void SRL() { shift32(SHR, false); }
void SRA() { shift32(SAR, false); }
void SLLV() { shift32(SHL, true); }
void SRLV() { shift32(SHR, true); }
void SRAV() { shift32(SAR, true); }
void DSLL() { shift64(SHL, false, 0); }
void DSRL() { shift64(SHR, false, 0); }
void DSRA() { shift64(SAR, false, 0); }
void DSLL32() { shift64(SHL, false, 32); }
void DSRL32() { shift64(SHR, false, 32); }
void DSRA32() { shift64(SAR, false, 32); }
void DSLLV() { shift64(SHL, true, 0); }
void DSRLV() { shift64(SHR, true, 0); }
void DSRAV() { shift64(SAR, true, 0); }
void MOVZ() { conditional_move(true); }
void MOVN() { conditional_move(false); }
// HI and LO are read and written in memory: out of the XMM cache first.
void MFHI() {
    _flushXmmReg(kXmmHi);
    move(state_op(&cpuRegs.hi.UD[0], 8), rd());
}
void MFLO() {
    _flushXmmReg(kXmmLo);
    move(state_op(&cpuRegs.lo.UD[0], 8), rd());
}
void MTHI() {
    _flushXmmReg(kXmmHi);
    move_to(state_op(&cpuRegs.hi.UD[0], 8));
}
void MTLO() {
    _flushXmmReg(kXmmLo);
    move_to(state_op(&cpuRegs.lo.UD[0], 8));
}

} // namespace eerec::ops
