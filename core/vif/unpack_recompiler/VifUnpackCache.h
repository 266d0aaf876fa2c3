#pragma once
// The unpack recompiler: every complete unpack runs as one routine of straight-line SSE4.1 code generated
// for its exact shape (format, sign, NUM, MASK, MODE, CL, WL, alignment) and kept per VIF in a table of
// chains keyed by that shape. An unpack that would write past the end of VU memory runs in the
// interpreter loops, which wrap.

#include "common/Types.h"

#include "core/vif/VifUnpack.h"

namespace qor::vif {

// One cache entry: the shape and its routine.
struct VifUnpackBlock {
    u8 num;     // low byte of NUM (0 for 256 vectors)
    u8 upkType; // usn * 32 + (command byte & 0x1F)
    u16 length; // bytes of VU memory from the first vector written to past the last
    u32 mask;   // MASK when the shape uses it, else 0
    u8 mode, aligned, cl, wl;
    // rows: the VIF state's row registers, its columns behind them.
    void (*routine)(u32* dest, const u8* src, u32* rows);
};

// Runs a complete unpack of `bytes` source bytes for the VIF, generating its routine on the first sight of
// its shape.
void VifDynarecUnpack(const VifUnpackContext& ctx, const u8* src, u32 bytes, bool filling);
// Empties the VIF's cache and rewinds its code region.
void VifDynarecReset(u32 idx);

// Routines generated since the VIF's last reset, and the entries of the fullest chain.
u32 VifDynarecRoutines(u32 idx);
// Fills the VIF's code region to its limit, so that the next routine resets the cache first.
void VifDynarecFillRegion(u32 idx);

} // namespace qor::vif
