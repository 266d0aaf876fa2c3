#pragma once

// The x86-64 code emitter: each function writes one instruction (or a short fixed sequence) at the
// thread's write pointer and advances it. No buffering, no bounds checks: the caller sizes the buffer.
// An operand with no encoding (an absolute address out of RBX, RIP and 32-bit reach) stops the process.

#include "common/emitter/EmitterTypes.h"
#include "common/emitter/SimdDescriptor.h"

namespace x86 {

inline constexpr AluObject ADD{0, simd::Desc(0, simd::Map0F, 0x58, 0, simd::Commutative),
                               simd::Desc(simd::P66, simd::Map0F, 0x58, 0, simd::Commutative),
                               simd::Desc(simd::PF3, simd::Map0F, 0x58), simd::Desc(simd::PF2, simd::Map0F, 0x58)};
inline constexpr AluObject OR{1, simd::Desc(0, simd::Map0F, 0x56, 0, simd::Commutative),
                              simd::Desc(simd::P66, simd::Map0F, 0x56, 0, simd::Commutative)};
inline constexpr AluObject ADC{2};
inline constexpr AluObject SBB{3};
inline constexpr AluObject AND{4, simd::Desc(0, simd::Map0F, 0x54, 0, simd::Commutative),
                               simd::Desc(simd::P66, simd::Map0F, 0x54, 0, simd::Commutative)};
inline constexpr AluObject SUB{5, simd::Desc(0, simd::Map0F, 0x5C), simd::Desc(simd::P66, simd::Map0F, 0x5C),
                               simd::Desc(simd::PF3, simd::Map0F, 0x5C), simd::Desc(simd::PF2, simd::Map0F, 0x5C)};
inline constexpr AluObject XOR{6, simd::Desc(0, simd::Map0F, 0x57, 0, simd::Commutative),
                               simd::Desc(simd::P66, simd::Map0F, 0x57, 0, simd::Commutative)};
inline constexpr AluObject CMP{7};

inline constexpr Group3Object NOT{2}, NEG{3}, MUL{4}, DIV{6};
inline constexpr Group3Object IMUL{5, simd::Desc(0, simd::Map0F, 0x59, 0, simd::Commutative),
                                   simd::Desc(simd::P66, simd::Map0F, 0x59, 0, simd::Commutative),
                                   simd::Desc(simd::PF3, simd::Map0F, 0x59), simd::Desc(simd::PF2, simd::Map0F, 0x59)};
inline constexpr Group3Object IDIV{7, simd::Desc(0, simd::Map0F, 0x5E), simd::Desc(simd::P66, simd::Map0F, 0x5E),
                                   simd::Desc(simd::PF3, simd::Map0F, 0x5E), simd::Desc(simd::PF2, simd::Map0F, 0x5E)};

} // namespace x86

// Thread state.
void SetWritePointer(u8* pointer);
u8* GetWritePointer();
void AdvanceWritePointer(s64 bytes);
void SetBaseAddress(const void* base);
const u8* GetBaseAddress();
// The convention of the argument registers and of the stack frame; each thread starts with the host's.
void SetCallingConvention(CallingConvention convention);
CallingConvention GetCallingConvention();
CallingConvention HostCallingConvention();
EmitterRegister ArgumentRegister(int index); // 0-3, 64-bit

// Buffer primitives.
void EmitByte(u8 value);
void EmitU16(u16 value);
void EmitU32(u32 value);
void EmitU64(u64 value);
void EmitOpcode0F(u8 prefix, u16 opcode);

// Operands.
AddressExpression MakeBaseIndexOperand(EmitterRegister base, EmitterRegister index);
AddressExpression MakeIndirectOperand(EmitterRegister base, EmitterRegister index, s32 factor, s64 displacement);
AddressExpression MakeRegDispOperand(EmitterRegister reg, s64 displacement);
AddressExpression MakeRegDispAddress(EmitterRegister reg, s64 displacement);
AddressExpression MakeScaledIndexOperand(EmitterRegister index, s32 factor);
AddressExpression MakeAbsoluteAddress(const void* pointer);
AddressExpression AddressAddRegister(AddressExpression expr, EmitterRegister reg);
AddressExpression MakePointerOperand(AddressExpression expr, const void* pointer, EmitterRegister scratch);
IndirectOperand MakeAbsoluteOperand(const void* address, s32 width = 0);
IndirectOperand MakeSibOperand(const AddressExpression& expr);
IndirectOperand MakeMemory(const AddressExpression& expr, s32 width);

// Encoding helpers shared by the general and the SIMD forms.
void EmitRex(bool w, u32 r, u32 x, u32 b, bool force);
void EmitModRMMemory(u32 reg_field, const IndirectOperand& m, int immediate_bytes);
// X and B of REX for a memory operand.
u32 MemoryRexX(const IndirectOperand& m);
u32 MemoryRexB(const IndirectOperand& m);

// General-purpose families.
void EmitMovRegReg(EmitterRegister dst, EmitterRegister src);
void EmitMovStore(const IndirectOperand& m, EmitterRegister r);
void EmitMovLoad(EmitterRegister r, const IndirectOperand& m);
void EmitMovMemImm(const IndirectOperand& m, s64 value);
void EmitMovRegImm(EmitterRegister r, s64 value, bool keep_flags = false);
void EmitMovRegImm64(EmitterRegister r, s64 value, bool keep_flags = false);
void EmitCMOVccRegReg(ConditionCode cc, EmitterRegister dst, EmitterRegister src);
void EmitCMOVccLoad(ConditionCode cc, EmitterRegister dst, const IndirectOperand& m);
void EmitSETcc(ConditionCode cc, EmitterRegister r8);
void EmitMovExtend8RegReg(ExtensionObject ext, EmitterRegister dst, EmitterRegister src);
void EmitMovExtend8Load(ExtensionObject ext, EmitterRegister dst, const IndirectOperand& m);
void EmitMovExtend16RegReg(ExtensionObject ext, EmitterRegister dst, EmitterRegister src);
void EmitMovExtend16Load(ExtensionObject ext, EmitterRegister dst, const IndirectOperand& m);
void EmitMOVSXDRegReg(EmitterRegister dst, EmitterRegister src);
void EmitMOVSXDLoad(EmitterRegister dst, const IndirectOperand& m);
void EmitAluRegReg(const AluObject& op, EmitterRegister dst, EmitterRegister src);
void EmitAluMemReg(const AluObject& op, const IndirectOperand& m, EmitterRegister r);
void EmitAluRegMem(const AluObject& op, EmitterRegister r, const IndirectOperand& m);
void EmitAluRegImm(const AluObject& op, EmitterRegister r, s64 value);
void EmitAluMemImm(const AluObject& op, const IndirectOperand& m, s64 value);
void EmitShiftRegCL(ShiftObject op, EmitterRegister r);
void EmitShiftRegImm(ShiftObject op, EmitterRegister r, u8 count);
void EmitGroup3Reg(const Group3Object& op, EmitterRegister r);
void EmitGroup3Mem(const Group3Object& op, const IndirectOperand& m);
void EmitTestRegReg(EmitterRegister a, EmitterRegister b);
void EmitTestRegImm(EmitterRegister r, s64 value);
void EmitTestMemImm(const IndirectOperand& m, s64 value);
void EmitIncDecReg(IncDecObject op, EmitterRegister r);
void EmitBitScanRegReg(BitScanObject op, EmitterRegister dst, EmitterRegister src);
void EmitPushReg(EmitterRegister r);
void EmitPopReg(EmitterRegister r);
void EmitRet();
void EmitCdq();
void EmitCdqe();
void EmitNop();
void EmitLea(EmitterRegister r, const AddressExpression& expr, bool keep_flags = false);
void EmitLeaImpl(EmitterRegister r, const IndirectOperand& m, bool keep_flags);
void EmitLoadAddress(EmitterRegister r, const void* pointer);
void EmitStoreImmToPointer(const void* address, EmitterRegister scratch, s64 value);

// Calls and branches.
void EmitIndirectBranchReg(BranchKind kind, EmitterRegister r);
void EmitIndirectBranchMem(BranchKind kind, const IndirectOperand& m);
u8* EmitBranchRel(BranchKind kind, const void* target);
void EmitCallRegArgs(const void* function, EmitterRegister a1 = x86::EmptyRegister,
                     EmitterRegister a2 = x86::EmptyRegister);
void EmitCallArgs(const void* function, EmitterRegister a1, const IndirectOperand& a2);
void EmitCallImmArg(const void* function, s64 i1, EmitterRegister r2 = x86::EmptyRegister);
void EmitCallAddressArg(const void* function, const void* pointer);
void EmitCallMemArg(const void* function, const IndirectOperand& m);
void EmitCallImmArgs(const void* function, s64 i1, s64 i2);
void EmitCallIndirectArgs(const IndirectOperand& m, EmitterRegister a1 = x86::EmptyRegister,
                          EmitterRegister a2 = x86::EmptyRegister);
u8* EmitJccNear(ConditionCode cc, s32 displacement);
void EmitJccTo(ConditionCode cc, const void* target);
void EmitJccToConservative(ConditionCode cc, const void* target, bool slide);
u8* EmitForwardJump(int size, ConditionCode cc);
s64 SetForwardJumpTarget(u8* label, int size);
u8* EmitJmpShort(u8 placeholder = 0);
u8* EmitJmpNear(u32 placeholder = 0);
u8* EmitJeShort(u8 placeholder = 0);
u8* EmitJneShort(u8 placeholder = 0);
u8* EmitJnsShort(u8 placeholder = 0);
u8* EmitJgShort(u8 placeholder = 0);
u8* EmitJgeShort(u8 placeholder = 0);
u8* EmitJlShort(u8 placeholder = 0);
u8* EmitJaeShort(u8 placeholder = 0);
u8* EmitJbShort(u8 placeholder = 0);
u8* EmitJbeShort(u8 placeholder = 0);
u8* EmitJleShort(u8 placeholder = 0);
u8* EmitJeNear(u32 placeholder = 0);
u8* EmitJneNear(u32 placeholder = 0);
u8* EmitJgNear(u32 placeholder = 0);
u8* EmitJgeNear(u32 placeholder = 0);
u8* EmitJlNear(u32 placeholder = 0);
u8* EmitJleNear(u32 placeholder = 0);
void SetJump8Target(u8* place);
void SetJump32Target(u8* place);
void AlignAndSetJump32Target(u8* place);

// A function's frame: the prologue when created, the epilogue (without RET) when destroyed.
class StackFrameScope {
public:
    StackFrameScope(bool frame_pointer, bool save_rbp, s32 start_offset = 0);
    ~StackFrameScope();
    StackFrameScope(const StackFrameScope&) = delete;
    StackFrameScope& operator=(const StackFrameScope&) = delete;

    s32 Offset() const { return m_offset; }

private:
    u8 m_frame_pointer;
    u8 m_save_rbp;
    s32 m_offset;
    s32 m_pad = 0;
    CallingConvention m_convention;
};
