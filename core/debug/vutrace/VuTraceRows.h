#pragma once
// What the VU trace lines of both units print for a micro word: its mnemonic, whether the dest suffix
// follows, and its operands in order. VU0 and VU1 decode the same rows and differ only in the text form.

#include "common/Types.h"

namespace VuTrace {

enum class Operand : u8 {
    End,
    VecFd,
    VecFs,
    VecFt,
    Component, // one component of ft, the row's component
    Acc,
    ScalarFs,  // fs's component chosen by fsf
    ScalarFt,  // ft's component chosen by ftf
    IntIt,
    IntIs,
    IntId,
    SlotVi01,
    SlotStatus,
    SlotMac,
    SlotClip,
    SlotR,
    SlotP,
    FloatI,
    FloatQ,
    Imm5,
    Imm11,
    Imm15,
    Imm12,
    Imm24Long, // FCAND's, eight digits
    Imm24Short, // FCSET's, six digits
};

struct Row {
    const char* name = nullptr; // null: no instruction
    bool dest = false;
    bool move = false;          // MOVE, which prints as NOP when ft and fs are both 0
    u8 component = 0;           // of a component operand: 0 x to 3 w
    Operand ops[4] = {};
};

// The row of an upper word (funct and, for funct 60-63, bits 6-10).
const Row& UpperRow(u32 code);
// The row of a lower word (bits 25-31; for 64, funct; for funct 60-63, bits 6-10).
const Row& LowerRow(u32 code);

// Immediate fields as the words carry them, unsigned.
inline u32 Imm5(u32 code) { return (code >> 6) & 0x1F; }
inline u32 Imm11(u32 code) { return code & 0x7FF; }
inline u32 Imm15(u32 code) { return (code & 0x7FF) | ((code >> 10) & 0x7800); }
inline u32 Imm12(u32 code) { return code & 0xFFF; }
inline u32 Imm24(u32 code) { return code & 0xFFFFFF; }

inline u32 Fd(u32 code) { return (code >> 6) & 0x1F; }
inline u32 Fs(u32 code) { return (code >> 11) & 0x1F; }
inline u32 Ft(u32 code) { return (code >> 16) & 0x1F; }
inline u32 Id(u32 code) { return (code >> 6) & 0xF; }
inline u32 Is(u32 code) { return (code >> 11) & 0xF; }
inline u32 It(u32 code) { return (code >> 16) & 0xF; }
inline u32 Fsf(u32 code) { return (code >> 21) & 3; }
inline u32 Ftf(u32 code) { return (code >> 23) & 3; }

// The VI slot a fixed-slot operand names.
u32 SlotOf(Operand op);

} // namespace VuTrace
