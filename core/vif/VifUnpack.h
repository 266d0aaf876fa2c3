#pragma once
// UNPACK: packed vector data out of a VIF packet into VU data memory, widened, spread over the lanes,
// masked by the row and column registers, offset or accumulated by MODE, and spaced by CL and WL.

#include "core/vif/VifState.h"

namespace qor::vif {

// Writes one vector: the destination's four words from the source element(s).
using VifUnpackKernel = void (*)(VifState& vif, u32 mask, u32* dest, const u8* src);

// [VIF][MODE][usn][m][format]: entry VIF * 256 + MODE * 64 + usn * 32 + (command byte & 0x1F).
extern const VifUnpackKernel VifUnpackKernels[512];
// Source bytes one vector takes, by format (command byte & 0xF).
extern const u8 VifUnpackVectorBytes[16];

// The source of an unpack that spans packets: 256 vectors of 16 bytes at most, plus the element a V3
// vector reads ahead.
struct VifUnpackUnit {
    alignas(16) u8 buffer[4096 + 16];
    u32 bufferBytes;
    u32 index;
};
extern VifUnpackUnit vifUnpackUnits[2];

// What one complete unpack reads and changes besides its source: the VIF state (rows, columns, write
// cycle, address, sign), the registers it uses and the VU data memory it writes. The EE side takes the
// VIF's own; the VU1 thread its copy of VIF1.
struct VifUnpackContext {
    u32 idx;
    VifState* vif;
    u32 code, cycle, mode, mask;
    u32* num;
    u8* mem;
};
// code: the command word (CODE of the unpack).
VifUnpackContext VifUnpackContextOf(u32 idx, u32 code);

// The UNPACK code's handler, one per VIF: pass 0 takes the code word (and the data behind it in the packet),
// pass 1 the data of a later packet; the words consumed, and whether the unpack ended.
template <u32 Idx> VifStep VifUnpackCode(u32 pass, const u32* words, VifCode code);
void VifUnpackReset(u32 idx);
// Runs a whole unpack with the interpreter loops from src, of which `avail` bytes may be read (a V3 vector
// and a fill vector read past the data they consume; what lies past `avail` reads as zero).
void VifUnpackInterpret(const VifUnpackContext& ctx, const u8* src, u32 avail, bool filling);
// A complete unpack, through a generated routine unless the interpreter loops were chosen.
void VifUnpackRun(const VifUnpackContext& ctx, const u8* src, u32 avail, bool filling);

// Complete unpacks run as generated routines (the default) or in the interpreter loops.
void VifUnpackSetRecompiler(bool on);
// Writes with CL < WL (or WL 0) fill vectors that take no data.
bool VifUnpackFilling(u32 idx);
bool VifUnpackFillingCycle(u32 cycle);

} // namespace qor::vif
