#pragma once
// Shared SSE routines of the VU recompiler: the clamps that bring host results back into the VU's
// range, single-field loads, stores and merges, VU-exact MINI/MAX and the clamped arithmetic wrappers.
// Field masks: x 8, y 4, z 2, w 1; a single field other than x is held in lane x.

#include "common/emitter/EmitterTypes.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// The constants generated code reads; 16-byte aligned, in reach of the code cache.
struct alignas(16) VuRecConstants {
    u32 maxFloat[4];          // 0x7F7FFFFF
    u32 minFloat[4];          // 0xFF7FFFFF
    u32 maxFloatOne[4];       // 0x7F7FFFFF, then 0x7FFFFFFF
    u32 minFloatOne[4];       // 0xFF7FFFFF, then 0xFFFFFFFF
    u32 minMaxMask[4];        // 0xFFFFFFFF, 0x80000000 per 64-bit half
    u32 minMaxExponent[4];    // 0, 0x40000000 per 64-bit half
    u32 keepSignX[4];         // lane x's sign bit, lanes y-w whole
    u32 sign[4];              // 0x80000000
    u32 magnitude[4];         // 0x7FFFFFFF
    u32 halfFloatUlp[4];      // half a float ulp in the bits of a double, low quadword
    u32 floatBits[4];         // the bits of a double that a float keeps, low quadword
};
const VuRecConstants& vuRecConstants();

void clampResult(const VuRecState& s, EmitterRegister r, int xyzw, bool extra = false);
void clampSigned(const VuRecState& s, EmitterRegister r, int xyzw, bool extra = false);
void clampOperandExtra(const VuRecState& s, EmitterRegister r, int xyzw);
void clampResultExtra(const VuRecState& s, EmitterRegister r, int xyzw);

// `address` as an operand of the code being written: with a 32-bit displacement where the code reaches it,
// else through `scratch`, loaded with the address (the machine's VU memories may lie far from the code).
IndirectOperand reachOperand(const void* address, s32 width, EmitterRegister scratch);

void loadVfFields(EmitterRegister r, const void* address, int xyzw);
void storeVfFields(EmitterRegister r, const void* address, int xyzw, bool inLaneX);
// The same on a quadword operand (its displacement moves to each field).
void loadVfFieldsAt(EmitterRegister r, const IndirectOperand& quad, int xyzw);
void storeVfFieldsAt(EmitterRegister r, const IndirectOperand& quad, int xyzw, bool inLaneX);
void mergeVfFields(EmitterRegister dst, EmitterRegister src, int xyzw, bool inLaneX);

// Temporaries left empty are taken from the allocator and given back.
void emitMinMaxPacked(VuRecState& s, EmitterRegister dst, EmitterRegister src, EmitterRegister t1,
                      EmitterRegister t2, bool min);
void emitMinMaxSingle(VuRecState& s, EmitterRegister dst, EmitterRegister src, EmitterRegister t, bool min);
void emitAddSingleGuarded(EmitterRegister dst, EmitterRegister src);

void sseAddSingleGuarded(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseAddPacked(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseAddSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseSubPacked(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseSubSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseMulPacked(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseMulSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseDivSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseMinPacked(VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseMaxPacked(VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseMinSingle(VuRecState& s, EmitterRegister dst, EmitterRegister src);
void sseMaxSingle(VuRecState& s, EmitterRegister dst, EmitterRegister src);

}  // namespace qor::vu::rec
