// Calls, jumps, labels and the stack frame.

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterInternal.h"
#include "common/emitter/EmitterSimd.h"

#include "common/Console.h"

#include <cstring>

using namespace x86;

static s64 Distance(const void* target, s64 instruction_size) {
    return reinterpret_cast<s64>(target) - (reinterpret_cast<s64>(GetWritePointer()) + instruction_size);
}

void EmitIndirectBranchReg(BranchKind kind, EmitterRegister r) {
    EmitRex(false, 0, 0, r.Bit3(), false);
    EmitByte(0xFF);
    EmitByte(static_cast<u8>(0xC0 | (kind.jmp ? 4 : 2) << 3 | r.Low3()));
}

void EmitIndirectBranchMem(BranchKind kind, const IndirectOperand& m) {
    EmitRex(false, 0, MemoryRexX(m), MemoryRexB(m), false);
    EmitByte(0xFF);
    EmitModRMMemory(kind.jmp ? 4 : 2, m, 0);
}

u8* EmitBranchRel(BranchKind kind, const void* target) {
    if (!kind.jmp) {
        const s64 rel = Distance(target, 5);
        EmitByte(0xE8);
        EmitU32(static_cast<u32>(rel));
    } else if (const s64 rel8 = Distance(target, 2); FitsS8(rel8)) {
        EmitByte(0xEB);
        EmitByte(static_cast<u8>(rel8));
    } else {
        const s64 rel = Distance(target, 5);
        EmitByte(0xE9);
        EmitU32(static_cast<u32>(rel));
    }
    return GetWritePointer();
}

// ---- calls with arguments ----

static void MoveArgument(EmitterRegister arg, EmitterRegister src) {
    if (!src.IsEmpty()) EmitMovRegReg(arg.WithWidth(4), src);
}

static void MoveArguments(EmitterRegister a1, EmitterRegister a2) {
    const EmitterRegister r1 = ArgumentRegister(0), r2 = ArgumentRegister(1);
    if (!a2.IsEmpty() && a2.SameRegister(r1)) {
        if (!a1.IsEmpty() && a1.SameRegister(r2)) {
            EmitPushReg(r2);
            MoveArgument(r2, a2);
            EmitPopReg(r1);
        } else {
            MoveArgument(r2, a2);
            MoveArgument(r1, a1);
        }
        return;
    }
    MoveArgument(r1, a1);
    MoveArgument(r2, a2);
}

static void EmitCallTo(const void* function) {
    if (FitsS32(Distance(function, 5))) {
        EmitBranchRel(CALL, function);
        return;
    }
    EmitLoadAddress(RAX, function);
    EmitIndirectBranchReg(CALL, RAX);
}

void EmitCallRegArgs(const void* function, EmitterRegister a1, EmitterRegister a2) {
    MoveArguments(a1, a2);
    EmitCallTo(function);
}

void EmitCallArgs(const void* function, EmitterRegister a1, const IndirectOperand& a2) {
    MoveArgument(ArgumentRegister(0), a1);
    EmitMovLoad(ArgumentRegister(1).WithWidth(a2.width == 8 ? 8 : 4), a2);
    EmitCallTo(function);
}

void EmitCallImmArg(const void* function, s64 i1, EmitterRegister r2) {
    MoveArgument(ArgumentRegister(1), r2);
    EmitMovRegImm(ArgumentRegister(0), i1);
    EmitCallTo(function);
}

void EmitCallAddressArg(const void* function, const void* pointer) {
    EmitLoadAddress(ArgumentRegister(0), pointer);
    EmitCallTo(function);
}

void EmitCallMemArg(const void* function, const IndirectOperand& m) {
    EmitMovLoad(ArgumentRegister(0).WithWidth(4), m.WithWidth(4));
    EmitCallTo(function);
}

void EmitCallImmArgs(const void* function, s64 i1, s64 i2) {
    EmitMovRegImm(ArgumentRegister(0).WithWidth(4), i1);
    EmitMovRegImm(ArgumentRegister(1).WithWidth(4), i2);
    EmitCallTo(function);
}

void EmitCallIndirectArgs(const IndirectOperand& m, EmitterRegister a1, EmitterRegister a2) {
    MoveArguments(a1, a2);
    EmitIndirectBranchMem(CALL, m);
}

// ---- conditional and forward jumps ----

static void EmitNearOpcode(ConditionCode cc) {
    if (cc.cc < 0) {
        EmitByte(0xE9);
    } else {
        EmitByte(0x0F);
        EmitByte(static_cast<u8>(0x80 + cc.cc));
    }
}

static void EmitShortOpcode(ConditionCode cc) {
    EmitByte(cc.cc < 0 ? 0xEB : static_cast<u8>(0x70 + cc.cc));
}

static int NearSize(ConditionCode cc) {
    return cc.cc < 0 ? 5 : 6;
}

u8* EmitJccNear(ConditionCode cc, s32 displacement) {
    EmitNearOpcode(cc);
    u8* place = GetWritePointer();
    EmitU32(static_cast<u32>(displacement));
    return place;
}

void EmitJccTo(ConditionCode cc, const void* target) {
    if (const s64 rel8 = Distance(target, 2); FitsS8(rel8)) {
        EmitShortOpcode(cc);
        EmitByte(static_cast<u8>(rel8));
        return;
    }
    EmitJccNear(cc, static_cast<s32>(Distance(target, NearSize(cc))));
}

void EmitJccToConservative(ConditionCode cc, const void* target, bool slide) {
    if (!slide) {
        EmitJccTo(cc, target);
        return;
    }
    // The target was laid out behind a near jump; a short one pulls it back by the bytes it saves.
    const s64 near = Distance(target, NearSize(cc));
    if (FitsS8(near)) {
        EmitShortOpcode(cc);
        EmitByte(static_cast<u8>(near));
        return;
    }
    EmitJccNear(cc, static_cast<s32>(near));
}

u8* EmitForwardJump(int size, ConditionCode cc) {
    if (size == 1) EmitShortOpcode(cc);
    else EmitNearOpcode(cc);
    AdvanceWritePointer(size == 1 ? 1 : 4);
    return GetWritePointer();
}

s64 SetForwardJumpTarget(u8* label, int size) {
    const s64 distance = GetWritePointer() - label;
    if (size == 1) {
        label[-1] = static_cast<u8>(distance);
    } else {
        const u32 d32 = static_cast<u32>(distance);
        std::memcpy(label - 4, &d32, 4);
    }
    return distance;
}

static u8* EmitShortPlaceholder(u8 opcode, u8 placeholder) {
    EmitByte(opcode);
    u8* place = GetWritePointer();
    EmitByte(placeholder);
    return place;
}

static u8* EmitNearPlaceholder(u8 opcode, u32 placeholder) {
    EmitByte(0x0F);
    EmitByte(opcode);
    u8* place = GetWritePointer();
    EmitU32(placeholder);
    return place;
}

u8* EmitJmpShort(u8 placeholder) {
    return EmitShortPlaceholder(0xEB, placeholder);
}
u8* EmitJmpNear(u32 placeholder) {
    EmitByte(0xE9);
    u8* place = GetWritePointer();
    EmitU32(placeholder);
    return place;
}
u8* EmitJeShort(u8 p) {
    return EmitShortPlaceholder(0x74, p);
}
u8* EmitJneShort(u8 p) {
    return EmitShortPlaceholder(0x75, p);
}
u8* EmitJnsShort(u8 p) {
    return EmitShortPlaceholder(0x79, p);
}
u8* EmitJgShort(u8 p) {
    return EmitShortPlaceholder(0x7F, p);
}
u8* EmitJgeShort(u8 p) {
    return EmitShortPlaceholder(0x7D, p);
}
u8* EmitJlShort(u8 p) {
    return EmitShortPlaceholder(0x7C, p);
}
u8* EmitJaeShort(u8 p) {
    return EmitShortPlaceholder(0x73, p);
}
u8* EmitJbShort(u8 p) {
    return EmitShortPlaceholder(0x72, p);
}
u8* EmitJbeShort(u8 p) {
    return EmitShortPlaceholder(0x76, p);
}
u8* EmitJleShort(u8 p) {
    return EmitShortPlaceholder(0x7E, p);
}
u8* EmitJeNear(u32 p) {
    return EmitNearPlaceholder(0x84, p);
}
u8* EmitJneNear(u32 p) {
    return EmitNearPlaceholder(0x85, p);
}
u8* EmitJgNear(u32 p) {
    return EmitNearPlaceholder(0x8F, p);
}
u8* EmitJgeNear(u32 p) {
    return EmitNearPlaceholder(0x8D, p);
}
u8* EmitJlNear(u32 p) {
    return EmitNearPlaceholder(0x8C, p);
}
u8* EmitJleNear(u32 p) {
    return EmitNearPlaceholder(0x8E, p);
}

void SetJump8Target(u8* place) {
    const s64 distance = GetWritePointer() - (place + 1);
    if (distance < 0 || distance > 127) LogError("j8 greater than 0x7f!!");
    *place = static_cast<u8>(distance);
}

void SetJump32Target(u8* place) {
    const u32 distance = static_cast<u32>(GetWritePointer() - (place + 4));
    std::memcpy(place, &distance, 4);
}

void AlignAndSetJump32Target(u8* place) {
    while (reinterpret_cast<uintptr_t>(GetWritePointer()) % 16 != 0) EmitNop();
    SetJump32Target(place);
}

// ---- stack frame ----

static constexpr EmitterRegister kSysVSaved[] = {RBX, R12, R13, R14, R15};
static constexpr s32 kXmmSaveBytes = 160;
static constexpr s32 kShadowSpace = 32;

StackFrameScope::StackFrameScope(bool frame_pointer, bool save_rbp, s32 start_offset)
    : m_frame_pointer(frame_pointer), m_save_rbp(save_rbp), m_offset(start_offset + 8),
      m_convention(GetCallingConvention()) {
    if (m_frame_pointer) {
        EmitPushReg(RBP);
        EmitMovRegReg(RBP, RSP);
        m_offset += 8;
    } else if (m_save_rbp) {
        EmitPushReg(RBP);
        m_offset += 8;
    }
    const bool win64 = m_convention == CallingConvention::Win64;
    for (const EmitterRegister& r : kSysVSaved) EmitPushReg(r);
    m_offset += 40;
    m_pad = ((-m_offset) % 16 + 16) % 16;
    if (win64) {
        EmitPushReg(RDI);
        EmitPushReg(RSI);
        m_offset += 16;
    }
    EmitAluRegImm(ADD, RSP, -m_pad);
    m_offset += m_pad;
    if (win64) {
        EmitAluRegImm(SUB, RSP, kXmmSaveBytes);
        for (int i = 0; i < 10; i++)
            EmitSimdStoreAligned(MakeMemory(MakeRegDispOperand(RSP, i * 16), 16), XMM(6 + i));
        EmitAluRegImm(SUB, RSP, kShadowSpace);
        m_offset += kXmmSaveBytes + kShadowSpace;
    }
    if (const u8* base = GetBaseAddress()) EmitLoadAddress(RBX, base);
}

StackFrameScope::~StackFrameScope() {
    const bool win64 = m_convention == CallingConvention::Win64;
    if (win64) {
        EmitAluRegImm(ADD, RSP, kShadowSpace);
        for (int i = 0; i < 10; i++)
            EmitSimdLoadAligned(XMM(6 + i), MakeMemory(MakeRegDispOperand(RSP, i * 16), 16));
        EmitAluRegImm(ADD, RSP, kXmmSaveBytes);
    }
    EmitAluRegImm(ADD, RSP, m_pad);
    if (win64) {
        EmitPopReg(RSI);
        EmitPopReg(RDI);
    }
    for (int i = 4; i >= 0; i--) EmitPopReg(kSysVSaved[i]);
    if (m_frame_pointer) EmitByte(0xC9);
    else if (m_save_rbp) EmitPopReg(RBP);
}
