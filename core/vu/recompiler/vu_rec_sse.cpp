/*
 * Emits SSE code at the current write position; settings and field masks are decided while a block
 * is compiled, and the emitted code carries just the outcome. The arithmetic wrappers clamp both
 * operands, emit the operation and clamp the result, each clamp depending on the unit's settings.
 * MINI and MAX compare bit patterns instead and get no clamp. Loads put a lone field in lane x and
 * leave a group in its own lanes, while stores and merges are told by inLaneX where a lone field
 * sits.
 */
#include "core/vu/recompiler/vu_rec_sse.h"

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_settings.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// Filled by position, so the rows must stay in the order of the struct's fields. The last two
// follow from a double having 29 more fraction bits than a float: 0xE0000000 clears those 29 bits,
// and 0x10000000 (bit 28) is half of the lowest bit kept.
constexpr VuRecConstants kConstants{
    {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
    {0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFF7FFFFF},
    {0x7F7FFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    {0xFF7FFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {0xFFFFFFFF, 0x80000000, 0xFFFFFFFF, 0x80000000},
    {0, 0x40000000, 0, 0x40000000},
    {0x80000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {0x80000000, 0x80000000, 0x80000000, 0x80000000},
    {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    {0x10000000, 0, 0, 0},
    {0xE0000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
};

IndirectOperand constant(const u32 (&c)[4]) { return MakeAbsoluteOperand(c, 16); }

bool single_field(int xyzw) { return xyzw == 1 || xyzw == 2 || xyzw == 4 || xyzw == 8; }

// The I register (unless the immediates come from memory) and values loaded from VF0 are never clamped.
bool exempt(const VuRecState& s, EmitterRegister r) {
    // Without an allocator, or past its slots, nothing is known about the register's content, so
    // it is clamped.
    if (r.id >= kXmmSlots || !s.regAlloc) return false;
    const XmmSlot& slot = s.regAlloc->xmmSlot(r.id);
    return (slot.vfReg == kVfI && !ibitHackOn()) || slot.isZero;
}

IndirectOperand field(const IndirectOperand& quad, int offset, int width) {
    IndirectOperand m = quad.WithWidth(width);
    m.displacement += offset;
    return m;
}
IndirectOperand m32(const IndirectOperand& quad, int offset) { return field(quad, offset, 4); }
IndirectOperand m64(const IndirectOperand& quad, int offset) { return field(quad, offset, 8); }

// x 8 to bit 0, y to 1, z to 2, w to 3.
u8 blend_mask(int xyzw) {
    // Mask 11 (x, z, w) gives 1 + 4 + 8 = 13.
    return u8(((xyzw >> 3) & 1) | ((xyzw >> 1) & 2) | ((xyzw << 1) & 4) | ((xyzw << 3) & 8));
}

// A lane's float as an integer that orders the same way: negative values get their magnitude inverted.
void ordered_integer(EmitterRegister t, EmitterRegister v) {
    // For example -1.0 (0xBF800000) becomes 0xC07FFFFF and -2.0 (0xC0000000) becomes 0xBFFFFFFF,
    // which is the smaller signed integer, as it should be. Positive values pass unchanged because
    // the shifted sign is zero.
    EmitSimdRegMove(MOVAPS_PAIR, t, v);
    EmitSimdShiftImm(PSRA.D, t, 31);
    EmitSimdShiftImm(PSRL.D, t, 1);
    EmitSimdOp3(PXOR, t, t, v);
}

// The operand clamps work in place, so src as well as dst may come out changed.
template <typename Op>
void wrapped(const VuRecState& s, EmitterRegister dst, EmitterRegister src, int xyzw, Op op) {
    clampOperandExtra(s, dst, xyzw);
    clampOperandExtra(s, src, xyzw);
    op();
    clampResultExtra(s, dst, xyzw);
}
}  // namespace

const VuRecConstants& vuRecConstants() { return kConstants; }

// With the extra setting on, a call without `extra` emits nothing, even if the plain overflow
// setting is on. For a single field only lane x is clamped, which is where such a field is held.
void clampResult(const VuRecState& s, EmitterRegister r, int xyzw, bool extra) {
    const bool active = extraOverflowOn(s.vuIndex) ? extra : overflowOn(s.vuIndex);
    if (!active || exempt(s, r)) return;
    // The constant is MIN's second operand, so a NaN becomes the largest float.
    if (single_field(xyzw)) {
        EmitSimdOp3Mem(MIN.SS, r, r, MakeAbsoluteOperand(kConstants.maxFloat, 4));
        // Negative infinity passes the minimum unchanged and is raised to 0xFF7FFFFF here.
        EmitSimdOp3Mem(MAX.SS, r, r, MakeAbsoluteOperand(kConstants.minFloat, 4));
    } else {
        EmitSimdOp3Mem(MIN.PS, r, r, constant(kConstants.maxFloat));
        EmitSimdOp3Mem(MAX.PS, r, r, constant(kConstants.minFloat));
    }
}

// Unlike clampResult, the integer form keeps the sign of a NaN. It is used when the sign setting
// is on and, if the extra setting is on too, only for calls that pass `extra`.
void clampSigned(const VuRecState& s, EmitterRegister r, int xyzw, bool extra) {
    const bool sign = signOverflowOn(s.vuIndex) && (!extraOverflowOn(s.vuIndex) || extra);
    if (!sign) {
        clampResult(s, r, xyzw, extra);
        return;
    }
    if (exempt(s, r)) return;
    const bool one = single_field(xyzw);
    // Signed minimum catches positive infinities and NaNs, unsigned minimum the negative ones.
    EmitSimdOp3Mem(PMINSD, r, r, constant(one ? kConstants.maxFloatOne : kConstants.maxFloat));
    // 0xFFC00000 is negative as a signed integer, so the first step leaves it and this one lowers
    // it to 0xFF7FFFFF. The single-field constants hold the largest signed or unsigned integer in
    // lanes y-w, so those lanes stay as they are although the instruction is packed.
    EmitSimdOp3Mem(PMINUD, r, r, constant(one ? kConstants.minFloatOne : kConstants.minFloat));
}

void clampOperandExtra(const VuRecState& s, EmitterRegister r, int xyzw) {
    if (extraOverflowOn(s.vuIndex)) clampSigned(s, r, xyzw, true);
}

// With the sign setting on, results are left unclamped here; the wrappers then clamp a value only
// when it is next used as an operand.
void clampResultExtra(const VuRecState& s, EmitterRegister r, int xyzw) {
    if (extraOverflowOn(s.vuIndex) && !signOverflowOn(s.vuIndex)) clampResult(s, r, xyzw, true);
}

void loadVfFields(EmitterRegister r, const void* address, int xyzw) {
    loadVfFieldsAt(r, MakeAbsoluteOperand(address, 16), xyzw);
}

void storeVfFields(EmitterRegister r, const void* address, int xyzw, bool inLaneX) {
    storeVfFieldsAt(r, MakeAbsoluteOperand(address, 16), xyzw, inLaneX);
}

// A single-field load zeroes lanes y-w. Any group of fields loads the whole quadword, so lanes
// outside the mask hold memory's values, and the address must be 16-byte aligned for MOVAPS.
void loadVfFieldsAt(EmitterRegister r, const IndirectOperand& address, int xyzw) {
    switch (xyzw) {
        case 1: EmitMOVSSLoad(r, m32(address, 12)); break;
        case 2: EmitMOVSSLoad(r, m32(address, 8)); break;
        case 4: EmitMOVSSLoad(r, m32(address, 4)); break;
        case 8: EmitMOVSSLoad(r, m32(address, 0)); break;
        default: EmitSimdLoad(MOVAPS, r, address.WithWidth(16)); break;
    }
}

// Fields outside a partial mask are not written, so their values in memory survive. The PSHUFD
// cases rearrange r itself, and a caller that goes on using r must allow for that.
void storeVfFieldsAt(EmitterRegister r, const IndirectOperand& address, int xyzw, bool inLaneX) {
    switch (xyzw) {
        case 1:
            if (!inLaneX) EmitSimdOp2Imm(PSHUFD, r, r, 0xFF);
            EmitMOVSSStore(m32(address, 12), r);
            break;
        case 2:
            if (!inLaneX) EmitSimdOp2Imm(PSHUFD, r, r, 0xAA);
            EmitMOVSSStore(m32(address, 8), r);
            break;
        // The opcode one above the load form of MOVHPS is its store form; it writes lanes z and w.
        case 3: EmitSimdOpPlus1Load(MOVHPS, m64(address, 8), r); break;
        case 4:
            if (!inLaneX) EmitSimdOp2Imm(PSHUFD, r, r, 0x55);
            EmitMOVSSStore(m32(address, 4), r);
            break;
        case 5:
            EmitEXTRACTPSStore(m32(address, 4), r, 1);
            EmitEXTRACTPSStore(m32(address, 12), r, 3);
            break;
        case 6:
            // 0xC9 moves y and z into the two low lanes, so one 8-byte store at offset 4 covers
            // both.
            EmitSimdOp2Imm(PSHUFD, r, r, 0xC9);
            EmitSimdOpPlus1Load(MOVLPS, m64(address, 4), r);
            break;
        case 7:
            EmitSimdOpPlus1Load(MOVHPS, m64(address, 8), r);
            EmitEXTRACTPSStore(m32(address, 4), r, 1);
            break;
        case 8: EmitMOVSSStore(m32(address, 0), r); break;
        case 9:
            EmitMOVSSStore(m32(address, 0), r);
            EmitEXTRACTPSStore(m32(address, 12), r, 3);
            break;
        case 10:
            EmitMOVSSStore(m32(address, 0), r);
            EmitEXTRACTPSStore(m32(address, 8), r, 2);
            break;
        case 11:
            EmitMOVSSStore(m32(address, 0), r);
            EmitSimdOpPlus1Load(MOVHPS, m64(address, 8), r);
            break;
        case 12: EmitSimdOpPlus1Load(MOVLPS, m64(address, 0), r); break;
        case 13:
            EmitSimdOpPlus1Load(MOVLPS, m64(address, 0), r);
            EmitEXTRACTPSStore(m32(address, 12), r, 3);
            break;
        case 14:
            EmitSimdOpPlus1Load(MOVLPS, m64(address, 0), r);
            EmitEXTRACTPSStore(m32(address, 8), r, 2);
            break;
        default: EmitSimdStore(MOVAPS, address.WithWidth(16), r); break;
    }
}

void mergeVfFields(EmitterRegister dst, EmitterRegister src, int xyzw, bool inLaneX) {
    if (xyzw == 0 || dst.SameRegister(src)) return;
    if (xyzw == 15) {
        EmitSimdRegMove(MOVAPS_PAIR, dst, src);
    } else if (xyzw == 8) {
        EmitMOVSS(dst, dst, src);
    } else if (inLaneX && (xyzw == 1 || xyzw == 2 || xyzw == 4)) {
        // Bits 4-5 of the immediate choose the destination lane and the source is lane 0: 0x30
        // puts it in w, 0x20 in z, 0x10 in y. The zeroing bits are clear, so the other lanes stay.
        EmitINSERTPS(dst, dst, src, xyzw == 1 ? 0x30 : xyzw == 2 ? 0x20 : 0x10);
    } else {
        EmitSimdOp3Imm(BLENDPS, dst, dst, src, blend_mask(xyzw));
    }
}

void emitMinMaxPacked(VuRecState& s, EmitterRegister dst, EmitterRegister src, EmitterRegister t1,
                      EmitterRegister t2, bool min) {
    const bool own1 = t1.IsEmpty(), own2 = t2.IsEmpty();
    if (own1) t1 = s.regAlloc->allocXmm(-1);
    if (own2) t2 = s.regAlloc->allocXmm(-1);
    ordered_integer(t1, dst);
    ordered_integer(t2, src);
    // The compare overwrites its first operand, so the mask takes over that temporary. It is set
    // where dst wins: src above dst for the minimum, dst above src for the maximum. Equal lanes
    // take src, whose bits are the same, and src itself is never changed.
    const EmitterRegister mask = min ? t2 : t1;
    EmitSimdOp3(PCMPGTD, mask, mask, min ? t1 : t2);
    EmitSimdOp3(PAND, dst, dst, mask);
    EmitSimdOp3(PANDN, mask, mask, src);
    EmitSimdOp3(POR, dst, dst, mask);
    if (own1) s.regAlloc->clearNeeded(t1);
    if (own2) s.regAlloc->clearNeeded(t2);
}

void emitMinMaxSingle(VuRecState& s, EmitterRegister dst, EmitterRegister src, EmitterRegister t, bool min) {
    const bool own = t.IsEmpty();
    if (own) t = s.regAlloc->allocXmm(-1);
    // Each half becomes a double of the float's sign, the exponent of 2.0 and the float's bits below.
    EmitSHUFPS(dst, dst, src, 0);
    EmitSimdOp3Mem(PAND, dst, dst, constant(kConstants.minMaxMask));
    EmitSimdOp3Mem(POR, dst, dst, constant(kConstants.minMaxExponent));
    EmitSimdOp2Imm(PSHUFD, t, dst, 0xEE);
    // 1.0 becomes 0x400000003F800000 and 2.0 becomes 0x4000000040000000, so the minimum picks the
    // first, and its low word is 1.0 again. The fixed exponent keeps NaNs and denormals out of the
    // comparison. Lanes y-w of dst do not survive.
    EmitSimdOp3(min ? MIN.PD : MAX.PD, dst, dst, t);
    if (own) s.regAlloc->clearNeeded(t);
}

// Overwrites EAX and ECX, and may reduce src as well as dst to a signed zero in lane x.
void emitAddSingleGuarded(EmitterRegister dst, EmitterRegister src) {
    EmitMOVQToGpr(EAX, dst);
    EmitMOVQToGpr(ECX, src);
    EmitShiftRegImm(SHR, EAX, 23);
    EmitAluRegImm(AND, EAX, 0xFF);
    EmitShiftRegImm(SHR, ECX, 23);
    EmitAluRegImm(AND, ECX, 0xFF);
    // ECX is src's exponent minus dst's. With dst 2^30 (exponent 157) and src 1.0 (127) it is -30,
    // so src is cut to +0 and the sum stays 2^30.
    EmitAluRegReg(SUB, ECX, EAX);
    // An operand 25 or more binary places below the other keeps only its sign.
    EmitAluRegImm(CMP, ECX, -25);
    u8* not_small = EmitForwardJump(1, CondG);
    EmitSimdOp3Mem(AND.PS, src, src, constant(kConstants.keepSignX));
    SetForwardJumpTarget(not_small, 1);
    EmitAluRegImm(CMP, ECX, 25);
    u8* not_large = EmitForwardJump(1, CondL);
    EmitSimdOp3Mem(AND.PS, dst, dst, constant(kConstants.keepSignX));
    SetForwardJumpTarget(not_large, 1);
    EmitSimdOp3(ADD.SS, dst, dst, src);
}

void sseAddSingleGuarded(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    // The guarded form emits no clamps, whatever the overflow settings say.
    if (addSubHackOn()) emitAddSingleGuarded(dst, src);
    else sseAddSingle(s, dst, src);
}
void sseAddPacked(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    wrapped(s, dst, src, 15, [&] { EmitSimdOp3(ADD.PS, dst, dst, src); });
}
void sseAddSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    wrapped(s, dst, src, 8, [&] { EmitSimdOp3(ADD.SS, dst, dst, src); });
}
void sseSubPacked(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    wrapped(s, dst, src, 15, [&] { EmitSimdOp3(SUB.PS, dst, dst, src); });
}
void sseSubSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    wrapped(s, dst, src, 8, [&] { EmitSimdOp3(SUB.SS, dst, dst, src); });
}
void sseMulPacked(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    wrapped(s, dst, src, 15, [&] { EmitSimdOp3(IMUL.PS, dst, dst, src); });
}
void sseMulSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    wrapped(s, dst, src, 8, [&] { EmitSimdOp3(IMUL.SS, dst, dst, src); });
}
void sseDivSingle(const VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    wrapped(s, dst, src, 8, [&] { EmitSimdOp3(IDIV.SS, dst, dst, src); });
}
// The result is bit for bit one of the operands in each lane, infinities and NaN patterns
// included.
void sseMinPacked(VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    emitMinMaxPacked(s, dst, src, EmptyRegister, EmptyRegister, true);
}
void sseMaxPacked(VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    emitMinMaxPacked(s, dst, src, EmptyRegister, EmptyRegister, false);
}
void sseMinSingle(VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    emitMinMaxSingle(s, dst, src, EmptyRegister, true);
}
void sseMaxSingle(VuRecState& s, EmitterRegister dst, EmitterRegister src) {
    emitMinMaxSingle(s, dst, src, EmptyRegister, false);
}

// May emit a move into scratch, so call it just before the instruction that uses the operand, and
// keep scratch unchanged until then.
IndirectOperand reachOperand(const void* address, s32 width, EmitterRegister scratch) {
    const s64 p = reinterpret_cast<s64>(address);
    // From the end of an instruction that may start here; no instruction is longer than 15 bytes.
    const s64 from_code = p - reinterpret_cast<s64>(GetWritePointer());
    // Either the address itself fits a signed 32-bit displacement, or its distance from the write
    // position does; the 16 bytes of margin cover the length of the instruction.
    const bool reached = (p >= INT32_MIN && p <= INT32_MAX) || (from_code > INT32_MIN + 16 && from_code < INT32_MAX - 16);
    if (reached) return MakeAbsoluteOperand(address, width);
    EmitMovRegImm64(scratch.WithWidth(8), p);
    return MakeMemory(MakeRegDispOperand(scratch.WithWidth(8), 0), width);
}

}  // namespace qor::vu::rec
