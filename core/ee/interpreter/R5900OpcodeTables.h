#pragma once
// Every EE instruction word classified through one set of flat tables: main, SPECIAL, REGIMM, MMI and its
// four groups, COP0 and COP1 with their groups. A leaf names the instruction, its cycle charge, its
// properties and the interpreter's handler.

#include "common/Types.h"

struct R5900OpcodeInfo {
    char name[16];
    u8 cycles;
    u32 flags;
    const R5900OpcodeInfo& (*getSubTable)(u32 word);
    void (*interpret)();
};

// Bits of `flags`.
namespace R5900Flags {
inline constexpr u32 SubCodeMask = 0x7;
inline constexpr u32 Unconditional = 1u << 3;
inline constexpr u32 BranchKindShift = 4, BranchKindMask = 0x70;
inline constexpr u32 Load = 1u << 8, Store = 1u << 9, ControlTransfer = 1u << 10, Link = 1u << 12,
                     Likely = 1u << 13, MemoryAccess = 1u << 14, IntegerArith = 1u << 17, Is64Bit = 1u << 18,
                     UnalignedLeft = 1u << 19, UnalignedRight = 1u << 20;
// The two control transfers without a delay slot.
inline constexpr u32 Syscall = 0x418, Eret = 0x420;
} // namespace R5900Flags

// Cycle charges by class, in the interpreter's units.
namespace R5900Cycles {
inline constexpr u8 Default = 9, Branch = 11, Memory = 14, Mult = 16, Div = 112, MmiMult = 24, MmiDiv = 176,
                    Cop = 7, FpuMult = 32, FpuDiv = 48, FpuRsqrt = 64;
}

const R5900OpcodeInfo& R5900GetOpcodeInfo(u32 word);
const R5900OpcodeInfo& R5900GetCurrentOpcodeInfo();
