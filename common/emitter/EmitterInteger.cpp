// General-purpose instruction families.

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterInternal.h"

using namespace x86;

// Encodes general-purpose x86-64 operations into the shared instruction stream. A typical public
// function picks a base opcode and hands it to a helper, which writes the 0x66 prefix, REX,
// opcode, ModRM and memory bytes in that order. Immediates come last, so the memory helpers are
// told their size beforehand. Helpers that depend on the operand width take the byte-form opcode
// and add one for wider operands. Callers that need the flags to survive pass keep_flags, which
// rules out the XOR, ADD and SHL shortcuts. Address loading also reads, and briefly changes, the
// shared base address.
void EmitRegRmPrefix(s32 width, bool w, EmitterRegister reg, EmitterRegister rm) {
    if (width == 2) EmitByte(0x66);
    EmitRex(w, reg.Bit3(), 0, rm.Bit3(), reg.NeedsRex40() || rm.NeedsRex40());
}

void EmitRegMemPrefix(s32 width, bool w, EmitterRegister reg, const IndirectOperand& m) {
    if (width == 2) EmitByte(0x66);
    EmitRex(w, reg.Bit3(), MemoryRexX(m), MemoryRexB(m), reg.NeedsRex40());
}

// Register-direct form: mod is 11 and only the low three bits of each number fit, so bit 3 must
// already be in REX. Reg 1 and rm 10 give 0xCA.
static void EmitModRMReg(u32 reg, u32 rm) {
    EmitByte(static_cast<u8>(0xC0 | (reg & 7) << 3 | (rm & 7)));
}

// One opcode byte (the byte form one below the others), reg = r, rm = register.
static void EmitRR(u8 opcode, EmitterRegister reg, EmitterRegister rm, s32 width, bool w) {
    EmitRegRmPrefix(width, w, reg, rm);
    EmitByte(width == 1 ? opcode : static_cast<u8>(opcode + 1));
    EmitModRMReg(reg.Low3(), rm.Low3());
}

static void EmitRM(u8 opcode, EmitterRegister reg, const IndirectOperand& m, s32 width, bool w, int imm) {
    EmitRegMemPrefix(width, w, reg, m);
    EmitByte(width == 1 ? opcode : static_cast<u8>(opcode + 1));
    EmitModRMMemory(reg.id < 0 ? 0 : reg.Low3(), m, imm);
}

// Digit forms: reg field holds an opcode extension.
static void EmitDigitReg(u8 opcode, u32 digit, EmitterRegister rm) {
    EmitRegRmPrefix(rm.width, rm.Is64(), {}, rm);
    EmitByte(rm.width == 1 ? opcode : static_cast<u8>(opcode + 1));
    EmitModRMReg(digit, rm.Low3());
}

// imm is the number of immediate bytes still to be written. A RIP-relative displacement counts
// from the end of the instruction, so imm must match what the caller emits next.
static void EmitDigitMem(u8 opcode, u32 digit, const IndirectOperand& m, int imm) {
    EmitRegMemPrefix(m.width, m.width == 8, {}, m);
    EmitByte(m.width == 1 ? opcode : static_cast<u8>(opcode + 1));
    EmitModRMMemory(digit, m, imm);
}

// A 64-bit operand still takes a 4-byte immediate, which the processor sign-extends.
static int ImmediateBytes(s32 width) {
    return width == 1 ? 1 : width == 2 ? 2 : 4;
}

static void EmitImmediate(s32 width, s64 value) {
    switch (ImmediateBytes(width)) {
    case 1: EmitByte(static_cast<u8>(value)); break;
    case 2: EmitU16(static_cast<u16>(value)); break;
    default: EmitU32(static_cast<u32>(value)); break;
    }
}

static void CheckImmediateWidth(s32 width) {
    if (width != 1 && width != 2 && width != 4 && width != 8) EmitterFail("Invalid memory operand width");
}

// Two-byte opcode 0F xx with reg and rm registers.
static void Emit0FRR(u8 opcode, EmitterRegister reg, EmitterRegister rm, s32 width, bool w) {
    EmitRegRmPrefix(width, w, reg, rm);
    EmitByte(0x0F);
    EmitByte(opcode);
    EmitModRMReg(reg.Low3(), rm.Low3());
}

static void Emit0FRM(u8 opcode, EmitterRegister reg, const IndirectOperand& m, s32 width, bool w) {
    EmitRegMemPrefix(width, w, reg, m);
    EmitByte(0x0F);
    EmitByte(opcode);
    EmitModRMMemory(reg.Low3(), m, 0);
}

// The operands are passed swapped because opcode 0x88 stores reg into rm. A move onto itself emits
// nothing, so a 32-bit self-move cannot be used to clear the upper half.
void EmitMovRegReg(EmitterRegister dst, EmitterRegister src) {
    if (dst.SameRegister(src) && dst.width == src.width) return;
    EmitRR(0x88, src, dst, dst.width, dst.Is64() || src.Is64());
}

void EmitMovStore(const IndirectOperand& m, EmitterRegister r) {
    EmitRM(0x88, r, m, r.width, r.Is64() || m.width == 8, 0);
}

void EmitMovLoad(EmitterRegister r, const IndirectOperand& m) {
    EmitRM(0x8A, r, m, r.width, r.Is64() || m.width == 8, 0);
}

// For an 8-byte target the value must fit a signed 32-bit immediate; higher bits are dropped.
void EmitMovMemImm(const IndirectOperand& m, s64 value) {
    CheckImmediateWidth(m.width);
    EmitDigitMem(0xC6, 0, m, ImmediateBytes(m.width));
    EmitImmediate(m.width, value);
}

// For a 64-bit r the value must lie between INT32_MIN and 0xFFFFFFFF, the range EmitMovRegImm64
// checks before it delegates here.
void EmitMovRegImm(EmitterRegister r, s64 value, bool keep_flags) {
    const EmitterRegister r32 = r.Is64() ? r.WithWidth(4) : r;
    if (value == 0 && !keep_flags) {
        EmitAluRegReg(XOR, r32, r32);
        return;
    }
    // Cast to unsigned, negative values land here and need the sign-extending C7 form: -1 takes
    // it, while 0xFFFFFFFF goes on to the B8 form, whose 32-bit write clears the upper half.
    if (r.Is64() && static_cast<u64>(value) >= 0x100000000ull) {
        EmitDigitReg(0xC6, 0, r);
        EmitU32(static_cast<u32>(value));
        return;
    }
    EmitRegRmPrefix(r32.width, false, {}, r32);
    EmitByte(static_cast<u8>((r32.width == 1 ? 0xB0 : 0xB8) + r32.Low3()));
    EmitImmediate(r32.width, value);
}

void EmitMovRegImm64(EmitterRegister r, s64 value, bool keep_flags) {
    if (value >= INT32_MIN && value < 0x100000000ll) {
        EmitMovRegImm(r, value, keep_flags);
        return;
    }
    EmitRex(true, 0, 0, r.Bit3(), false);
    EmitByte(static_cast<u8>(0xB8 + r.Low3()));
    EmitU64(static_cast<u64>(value));
}

void EmitCMOVccRegReg(ConditionCode cc, EmitterRegister dst, EmitterRegister src) {
    Emit0FRR(static_cast<u8>(0x40 + cc.cc), dst, src, dst.width, dst.Is64());
}

void EmitCMOVccLoad(ConditionCode cc, EmitterRegister dst, const IndirectOperand& m) {
    Emit0FRM(static_cast<u8>(0x40 + cc.cc), dst, m, dst.width, dst.Is64());
}

void EmitSETcc(ConditionCode cc, EmitterRegister r8) {
    Emit0FRR(static_cast<u8>(0x90 + cc.cc), {}, r8, 1, false);
}

void EmitMovExtend8RegReg(ExtensionObject ext, EmitterRegister dst, EmitterRegister src) {
    Emit0FRR(ext.sign ? 0xBE : 0xB6, dst, src, dst.width, dst.Is64());
}
void EmitMovExtend8Load(ExtensionObject ext, EmitterRegister dst, const IndirectOperand& m) {
    Emit0FRM(ext.sign ? 0xBE : 0xB6, dst, m, dst.width, dst.Is64());
}
void EmitMovExtend16RegReg(ExtensionObject ext, EmitterRegister dst, EmitterRegister src) {
    Emit0FRR(ext.sign ? 0xBF : 0xB7, dst, src, dst.width, dst.Is64());
}
void EmitMovExtend16Load(ExtensionObject ext, EmitterRegister dst, const IndirectOperand& m) {
    Emit0FRM(ext.sign ? 0xBF : 0xB7, dst, m, dst.width, dst.Is64());
}

void EmitMOVSXDRegReg(EmitterRegister dst, EmitterRegister src) {
    EmitRegRmPrefix(8, true, dst, src);
    EmitByte(0x63);
    EmitModRMReg(dst.Low3(), src.Low3());
}
void EmitMOVSXDLoad(EmitterRegister dst, const IndirectOperand& m) {
    EmitRegMemPrefix(8, true, dst, m);
    EmitByte(0x63);
    EmitModRMMemory(dst.Low3(), m, 0);
}

// Each operation owns a block of eight opcodes: index 6 gives 0x30, or 0x31 for wider operands.
void EmitAluRegReg(const AluObject& op, EmitterRegister dst, EmitterRegister src) {
    EmitRR(static_cast<u8>(op.index * 8), src, dst, dst.width, dst.Is64());
}
void EmitAluMemReg(const AluObject& op, const IndirectOperand& m, EmitterRegister r) {
    EmitRM(static_cast<u8>(op.index * 8), r, m, r.width, r.Is64(), 0);
}
// Adding 2 selects the direction with the register as destination. The operand size comes from r
// alone; m.width is not consulted.
void EmitAluRegMem(const AluObject& op, EmitterRegister r, const IndirectOperand& m) {
    EmitRM(static_cast<u8>(op.index * 8 + 2), r, m, r.width, r.Is64(), 0);
}

void EmitAluRegImm(const AluObject& op, EmitterRegister r, s64 value) {
    // 0x83 sign-extends one byte: 127 uses it, 128 needs a full immediate. Byte registers gain
    // nothing from it.
    if (FitsS8(value) && r.width != 1) {
        EmitRegRmPrefix(r.width, r.Is64(), {}, r);
        EmitByte(0x83);
        EmitModRMReg(op.index, r.Low3());
        EmitByte(static_cast<u8>(value));
        return;
    }
    // Register 0, the accumulator, has an opcode without ModRM, one byte shorter than the digit
    // form.
    if (r.id == 0) {
        EmitRegRmPrefix(r.width, r.Is64(), {}, r);
        EmitByte(static_cast<u8>(op.index * 8 + (r.width == 1 ? 4 : 5)));
    } else {
        EmitDigitReg(0x80, op.index, r);
    }
    EmitImmediate(r.width, value);
}

void EmitAluMemImm(const AluObject& op, const IndirectOperand& m, s64 value) {
    if (m.width == 1) {
        EmitDigitMem(0x80, op.index, m, 1);
        EmitByte(static_cast<u8>(value));
    } else if (FitsS8(value)) {
        EmitRegMemPrefix(m.width, m.width == 8, {}, m);
        EmitByte(0x83);
        EmitModRMMemory(op.index, m, 1);
        EmitByte(static_cast<u8>(value));
    } else {
        EmitDigitMem(0x80, op.index, m, ImmediateBytes(m.width));
        EmitImmediate(m.width, value);
    }
}

void EmitShiftRegCL(ShiftObject op, EmitterRegister r) {
    EmitDigitReg(0xD2, op.index, r);
}

void EmitShiftRegImm(ShiftObject op, EmitterRegister r, u8 count) {
    // A zero count emits nothing, leaving register and flags as they were. A count of 1 has its
    // own opcode with no immediate byte.
    if (count == 0) return;
    if (count == 1) {
        EmitDigitReg(0xD0, op.index, r);
        return;
    }
    EmitDigitReg(0xC0, op.index, r);
    EmitByte(count);
}

void EmitGroup3Reg(const Group3Object& op, EmitterRegister r) {
    EmitDigitReg(0xF6, op.index, r);
}
void EmitGroup3Mem(const Group3Object& op, const IndirectOperand& m) {
    EmitDigitMem(0xF6, op.index, m, 0);
}

void EmitTestRegReg(EmitterRegister a, EmitterRegister b) {
    EmitRR(0x84, b, a, a.width, a.Is64());
}

// TEST has no sign-extended byte form, so wider operands carry a full immediate even for small
// values.
void EmitTestRegImm(EmitterRegister r, s64 value) {
    if (r.id == 0) {
        EmitRegRmPrefix(r.width, r.Is64(), {}, r);
        EmitByte(r.width == 1 ? 0xA8 : 0xA9);
    } else {
        EmitDigitReg(0xF6, 0, r);
    }
    EmitImmediate(r.width, value);
}

void EmitTestMemImm(const IndirectOperand& m, s64 value) {
    CheckImmediateWidth(m.width);
    EmitDigitMem(0xF6, 0, m, ImmediateBytes(m.width));
    EmitImmediate(m.width, value);
}

void EmitIncDecReg(IncDecObject op, EmitterRegister r) {
    EmitDigitReg(0xFE, op.dec, r);
}

void EmitBitScanRegReg(BitScanObject op, EmitterRegister dst, EmitterRegister src) {
    Emit0FRR(static_cast<u8>(op.opcode), dst, src, dst.width, dst.Is64());
}

void EmitPushReg(EmitterRegister r) {
    // Push is 64-bit by default, so the only REX needed is REX.B for R8 to R15.
    if (r.IsHigh()) EmitByte(0x41);
    EmitByte(static_cast<u8>(0x50 + r.Low3()));
}
void EmitPopReg(EmitterRegister r) {
    if (r.IsHigh()) EmitByte(0x41);
    EmitByte(static_cast<u8>(0x58 + r.Low3()));
}

void EmitRet() {
    EmitByte(0xC3);
}
void EmitCdq() {
    EmitByte(0x99);
}
void EmitCdqe() {
    EmitByte(0x48);
    EmitByte(0x98);
}
void EmitNop() {
    EmitByte(0x90);
}

// ---- LEA and addresses ----

// A source register taken at the destination's width; byte views of 4-7 are SPL..DIL.
static EmitterRegister AtWidth(EmitterRegister src, s32 width) {
    // Without the remap and its REX prefix, byte encodings 4 to 7 would name AH, CH, DH and BH.
    // RSP, id 4, becomes id 20 here.
    if (width == 1 && src.id >= 4 && src.id <= 7) return {1, src.id + 16};
    return src.WithWidth(width);
}

static void EmitLeaForm(EmitterRegister r, const IndirectOperand& m) {
    EmitRegMemPrefix(r.width, r.Is64(), r, m);
    EmitByte(0x8D);
    EmitModRMMemory(r.Low3(), m, 0);
}

// Prefers moves, adds and shifts over LEA when the flags may be lost; the fallback is EmitLeaForm,
// which leaves the flags alone.
void EmitLeaImpl(EmitterRegister r, const IndirectOperand& m, bool keep_flags) {
    const s64 d = m.displacement;
    if (!m.HasRegisters()) {
        if (FitsS32(d)) EmitMovRegImm(r, d, keep_flags);
        else EmitLeaForm(r, m);
        return;
    }
    // A lone register sits in m.index, not m.base. With no displacement a plain move serves even
    // under keep_flags, since MOV does not touch the flags.
    if (!m.NeedsSib()) {
        if (FitsS32(d) && (d == 0 || !keep_flags)) {
            EmitMovRegReg(r, AtWidth(m.index, r.width));
            if (d != 0) EmitAluRegImm(ADD, r, d);
        } else {
            EmitLeaForm(r, m);
        }
        return;
    }
    if (m.base.IsEmpty()) {
        if (d == 0 && !keep_flags) {
            EmitMovRegReg(r, AtWidth(m.index, r.width));
            // m.scale is the shift count, so 3 means times 8.
            EmitShiftRegImm(SHL, r, static_cast<u8>(m.scale));
        } else {
            EmitLeaForm(r, m);
        }
        return;
    }
    if (m.scale == 0) {
        // SIB index number 4 means no index, so this is RSP plus a displacement.
        if (m.index.id == 4) {
            if (d == 0 || !keep_flags) {
                EmitMovRegReg(r, AtWidth(RSP, r.width));
                if (d != 0) EmitAluRegImm(ADD, r, d);
                return;
            }
        } else if (d == 0 && !keep_flags && !r.SameRegister(m.index)) {
            // r must differ from the index here, since this move would overwrite it before the add
            // reads it.
            EmitMovRegReg(r, AtWidth(m.base, r.width));
            EmitAluRegReg(ADD, r, AtWidth(m.index, r.width));
            return;
        }
    }
    EmitLeaForm(r, m);
}

void EmitLea(EmitterRegister r, const AddressExpression& expr, bool keep_flags) {
    EmitLeaImpl(r, MakeSibOperand(expr), keep_flags);
}

void EmitLoadAddress(EmitterRegister r, const void* pointer) {
    const s64 p = reinterpret_cast<s64>(pointer);
    const s64 from_code = p - reinterpret_cast<s64>(GetWritePointer());
    const u8* base = GetBaseAddress();
    // The LEA is 7 bytes long and its displacement counts from its end: 0x80000006 - 7 is
    // 0x7FFFFFFF and -0x7FFFFFF9 - 7 is -0x80000000, the signed 32-bit limits.
    const bool rip = from_code >= -0x7FFFFFF9ll && from_code <= 0x80000006ll;
    const bool through_base = base && !r.SameRegister(RBX) && FitsS32(p - reinterpret_cast<s64>(base));
    if (!rip && !through_base) {
        EmitMovRegImm64(r, p, false);
        return;
    }
    // RBX must not take part in computing its own new value.
    const bool set_aside = base && r.SameRegister(RBX);
    // For RBX this point is reached only when the RIP range holds. The base must be cleared before
    // MakeAbsoluteOperand runs and restored afterwards, as later operands share it.
    if (set_aside) SetBaseAddress(nullptr);
    EmitLeaForm(r, MakeAbsoluteOperand(pointer));
    if (set_aside) SetBaseAddress(base);
}

void EmitStoreImmToPointer(const void* address, EmitterRegister scratch, s64 value) {
    if (FitsS32(value)) {
        EmitMovMemImm(MakeAbsoluteOperand(address, 8), value);
        return;
    }
    // Zero never gets here, so the load cannot become an XOR and the flags survive. Only this path
    // overwrites scratch.
    EmitMovRegImm64(scratch, value, false);
    EmitMovStore(MakeAbsoluteOperand(address, 8), scratch.WithWidth(8));
}
