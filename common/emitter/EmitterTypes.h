#pragma once

#include "common/Types.h"

// Registers, operands and instruction objects of the x86-64 code emitter.

struct EmitterRegister {
    s32 width = 0; // bytes: 1, 2, 4, 8 general; 16 XMM; 32 YMM
    s32 id = -1;   // hardware number; byte registers 4-7 are AH..BH, 20-23 SPL..DIL

    constexpr bool IsEmpty() const { return id < 0; }
    constexpr bool IsHigh() const { return id >= 0 && (id & 8) != 0; }
    constexpr bool IsSimd() const { return width >= 16; }
    constexpr bool Is64() const { return width == 8; }
    constexpr bool NeedsRex40() const { return width == 1 && id >= 20 && id <= 23; }
    constexpr u32 Low3() const { return id < 0 ? 0 : static_cast<u32>(id) & 7; }
    constexpr u32 Bit3() const { return IsHigh() ? 1 : 0; }
    // The same register: same number in the same register file (a general register never equals an XMM one).
    constexpr bool SameRegister(const EmitterRegister& o) const {
        return id >= 0 && id == o.id && IsSimd() == o.IsSimd();
    }
    constexpr bool operator==(const EmitterRegister& o) const = default;
    constexpr EmitterRegister WithWidth(s32 w) const { return {w, id}; }
};

struct AddressExpression {
    EmitterRegister base;
    EmitterRegister index;
    s32 factor = 0;
    s64 displacement = 0;
};

struct IndirectOperand {
    s32 width = 0;
    EmitterRegister base;
    EmitterRegister index;
    s32 scale = 0;
    s64 displacement = 0;

    constexpr bool HasRegisters() const { return !base.IsEmpty() || !index.IsEmpty(); }
    constexpr bool NeedsSib() const { return !base.IsEmpty() || scale != 0; }
    constexpr IndirectOperand WithWidth(s32 w) const {
        IndirectOperand o = *this;
        o.width = w;
        return o;
    }
};

// Instruction objects: constant records that select the variant of a family.
struct SimdDescriptor {
    u32 bits = 0;
};

struct AluObject {
    u32 index;
    SimdDescriptor PS{}, PD{}, SS{}, SD{};
};
struct ShiftObject {
    u32 index;
};
struct Group3Object {
    u32 index;
    SimdDescriptor PS{}, PD{}, SS{}, SD{};
};
struct IncDecObject {
    u8 dec;
};
struct ConditionCode {
    s32 cc; // 0-15, or -1 for always
};
struct ExtensionObject {
    u8 sign;
};
struct BitScanObject {
    u16 opcode;
};
struct BranchKind {
    u8 jmp;
};

enum class CallingConvention : u8 {
    Win64, // RCX, RDX, R8, R9; RBX, RBP, RDI, RSI, R12-R15 and XMM6-15 callee-saved; 32 bytes of shadow space
    SysV,  // RDI, RSI, RDX, RCX; RBX, RBP, R12-R15 callee-saved
};

namespace x86 {

constexpr EmitterRegister MakeReg(s32 width, s32 id) {
    return {width, id};
}

inline constexpr EmitterRegister EmptyRegister{8, -1};

#define QOR_EMITTER_GPR(n, id) \
    inline constexpr EmitterRegister R##n{8, id}; \
    inline constexpr EmitterRegister E##n{4, id};
QOR_EMITTER_GPR(AX, 0)
QOR_EMITTER_GPR(CX, 1)
QOR_EMITTER_GPR(DX, 2)
QOR_EMITTER_GPR(BX, 3)
QOR_EMITTER_GPR(SP, 4)
QOR_EMITTER_GPR(BP, 5)
QOR_EMITTER_GPR(SI, 6)
QOR_EMITTER_GPR(DI, 7)
#undef QOR_EMITTER_GPR
#define QOR_EMITTER_HIGH_GPR(n) \
    inline constexpr EmitterRegister R##n{8, n}; \
    inline constexpr EmitterRegister R##n##D{4, n}; \
    inline constexpr EmitterRegister R##n##B{1, n};
QOR_EMITTER_HIGH_GPR(8)
QOR_EMITTER_HIGH_GPR(9)
QOR_EMITTER_HIGH_GPR(10)
QOR_EMITTER_HIGH_GPR(11)
QOR_EMITTER_HIGH_GPR(12)
QOR_EMITTER_HIGH_GPR(13)
QOR_EMITTER_HIGH_GPR(14)
QOR_EMITTER_HIGH_GPR(15)
#undef QOR_EMITTER_HIGH_GPR

inline constexpr EmitterRegister AX{2, 0}, CX{2, 1}, DX{2, 2}, BX{2, 3}, SP{2, 4}, BP{2, 5}, SI{2, 6}, DI{2, 7};
inline constexpr EmitterRegister AL{1, 0}, CL{1, 1}, DL{1, 2}, BL{1, 3};
inline constexpr EmitterRegister AH{1, 4}, CH{1, 5}, DH{1, 6}, BH{1, 7};
inline constexpr EmitterRegister SPL{1, 20}, BPL{1, 21}, SIL{1, 22}, DIL{1, 23};

constexpr EmitterRegister XMM(s32 n) {
    return {16, n};
}
constexpr EmitterRegister YMM(s32 n) {
    return {32, n};
}
inline constexpr EmitterRegister XMM0 = XMM(0), XMM1 = XMM(1), XMM2 = XMM(2), XMM3 = XMM(3), XMM4 = XMM(4),
                                 XMM5 = XMM(5), XMM6 = XMM(6), XMM7 = XMM(7), XMM8 = XMM(8), XMM9 = XMM(9),
                                 XMM10 = XMM(10), XMM11 = XMM(11), XMM12 = XMM(12), XMM13 = XMM(13),
                                 XMM14 = XMM(14), XMM15 = XMM(15);
inline constexpr EmitterRegister YMM0 = YMM(0), YMM1 = YMM(1), YMM2 = YMM(2), YMM3 = YMM(3), YMM8 = YMM(8),
                                 YMM9 = YMM(9), YMM15 = YMM(15);

// The register that generated code keeps the base address in.
inline constexpr EmitterRegister BaseRegister = RBX;

inline constexpr ShiftObject ROL{0}, ROR{1}, RCL{2}, RCR{3}, SHL{4}, SHR{5}, SAR{7};
inline constexpr IncDecObject INC{0}, DEC{1};
inline constexpr ExtensionObject MOVZX{0}, MOVSX{1};
inline constexpr BitScanObject BSF{0xBC}, BSR{0xBD};
inline constexpr BranchKind CALL{0}, JMP{1};

inline constexpr ConditionCode Always{-1}, CondO{0}, CondNO{1}, CondB{2}, CondAE{3}, CondE{4}, CondNE{5},
                               CondBE{6}, CondA{7}, CondS{8}, CondNS{9}, CondP{10}, CondNP{11}, CondL{12},
                               CondGE{13}, CondLE{14}, CondG{15};

} // namespace x86

constexpr ConditionCode InvertCondition(ConditionCode c) {
    return c.cc < 0 ? c : ConditionCode{c.cc ^ 1};
}
