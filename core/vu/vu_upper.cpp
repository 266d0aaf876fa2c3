// Upper FMAC arithmetic: ADD, SUB, MUL, MADD, MSUB in all forms, OPMULA, OPMSUB, MAX, MINI and ABS.

#include "core/vu/vu_float.h"
#include "core/vu/vu_ops.h"

namespace qor::vu {

// Computes the arithmetic of upper instructions, lane by lane, on VF registers and the
// accumulator. upper_op and upper_ext_op choose template instances while the tables are built, so
// operation, operand form and target are fixed by then, and register numbers and the dest field
// are decoded from vu.code at run time. The FMAC operations pass all four lanes through
// VuMacUpdate or VuMacClear and then call VuStatUpdate once; minmax and ABS touch no flags. An
// FMAC result aimed at VF0 lands in VuDiscardVector, so VF0 stays unchanged while the flags are
// still computed.
VuVector VuDiscardVector;

namespace {

enum Arith { ADD, SUB, MUL, MADD, MSUB };
// Second operand: 0-3 broadcast component, then I, Q and the vector form.
constexpr int SRC_I = 4, SRC_Q = 5, SRC_VEC = 6;
constexpr u32 kVuAddSubHackId = 11;

// Must not be called with SRC_VEC, which would index past the four lanes; both callers test for it
// first. Q is taken from its VI slot, not from pending_q.
inline u32 broadcast_of(const VuState& vu, int src) {
    if (src == SRC_I) return vu.VI[REG_I].u[0];
    if (src == SRC_Q) return vu.VI[REG_Q].u[0];
    return vu.VF[ft_of(vu.code)].u[src];
}

template <int Op, int Src, bool ToAcc>
void arith(VuState& vu) {
    const u32 code = vu.code;
    const u32 dest = dest_of(code);
    const VuVector& s = vu.VF[fs_of(code)];
    const VuVector& t = vu.VF[ft_of(code)];
    VuVector* d = ToAcc ? &vu.ACC : (fd_of(code) ? &vu.VF[fd_of(code)] : &VuDiscardVector);
    // Read once before the loop because fd may be the same register as ft. With an x broadcast,
    // the result written to lane 0 would otherwise become the operand of lanes 1-3.
    const u32 bc = Src == SRC_VEC ? 0 : broadcast_of(vu, Src);
    const bool gap_mode = Op == ADD && Src == SRC_I && !ToAcc && EmuConfig.Gamefixes.Get(kVuAddSubHackId);
    for (u32 lane = 0; lane < 4; lane++) {
        // A lane outside dest keeps its old register value, but its flags still have to be
        // cleared.
        if (!(dest & comp_bit(lane))) {
            VuMacClear(vu, lane);
            continue;
        }
        u32 ra = s.u[lane];
        u32 rb = Src == SRC_VEC ? t.u[lane] : bc;
        // When the exponents differ by 25 or more, the smaller operand is cut down to its sign
        // bit. Example: 2^25 plus 1.0 has a gap of 25, so the 1.0 becomes zero and the sum is
        // exactly 2^25; at a gap of 24 both operands stay whole.
        if (gap_mode) {
            const int gap = int(exponent_of(ra)) - int(exponent_of(rb));
            if (gap >= 25) rb &= 0x80000000u;
            if (gap <= -25) ra &= 0x80000000u;
        }
        const float a = normalized(ra), b = normalized(rb);
        float r;
        if constexpr (Op == ADD) r = a + b;
        else if constexpr (Op == SUB) r = a - b;
        else if constexpr (Op == MUL) r = a * b;
        else {
            const float product = a * b;
            // The accumulator lane is read before the store below, so the forms that target ACC
            // can accumulate in place. With ACC 10 and operands 2 and 3, MADD gives 16 and MSUB
            // gives 4.
            const float c = normalized(vu.ACC.u[lane]);
            r = Op == MADD ? c + product : c - product;
        }
        d->u[lane] = VuMacUpdate(vu, lane, r);
    }
    VuStatUpdate(vu);
}

// First half of a cross product; the dest field is not consulted. OPMULA on a and b followed by
// OPMSUB on b and a leaves a x b: for a = (1,0,0) and b = (0,1,0), ACC becomes (0,0,1) and the
// subtraction takes away nothing.
void OPMULA(VuState& vu) {
    const VuVector& s = vu.VF[fs_of(vu.code)];
    const VuVector& t = vu.VF[ft_of(vu.code)];
    vu.ACC.u[0] = VuMacUpdate(vu, 0, normalized(s.u[1]) * normalized(t.u[2]));
    vu.ACC.u[1] = VuMacUpdate(vu, 1, normalized(s.u[2]) * normalized(t.u[0]));
    vu.ACC.u[2] = VuMacUpdate(vu, 2, normalized(s.u[0]) * normalized(t.u[1]));
    VuMacClear(vu, 3);  // w is not computed: its flags are clear, as for any field outside dest
    VuStatUpdate(vu);
}

void OPMSUB(VuState& vu) {
    const VuVector& s = vu.VF[fs_of(vu.code)];
    const VuVector& t = vu.VF[ft_of(vu.code)];
    // All six operands are copied before the first store, because fd may be fs or ft and a result
    // lane uses other lanes of its sources. Storing x first would spoil the sx that the z lane
    // needs.
    const float sx = normalized(s.u[0]), sy = normalized(s.u[1]), sz = normalized(s.u[2]);
    const float tx = normalized(t.u[0]), ty = normalized(t.u[1]), tz = normalized(t.u[2]);
    VuVector* d = fd_of(vu.code) ? &vu.VF[fd_of(vu.code)] : &VuDiscardVector;
    d->u[0] = VuMacUpdate(vu, 0, normalized(vu.ACC.u[0]) - sy * tz);
    d->u[1] = VuMacUpdate(vu, 1, normalized(vu.ACC.u[1]) - sz * tx);
    d->u[2] = VuMacUpdate(vu, 2, normalized(vu.ACC.u[2]) - sx * ty);
    VuMacClear(vu, 3);
    VuStatUpdate(vu);
}

// Raw patterns ordered as signed integers, reversed when both are negative.
inline bool greater(u32 p, u32 q) {
    // Example: -1.0 is 0xBF800000 and -2.0 is 0xC0000000. The first is the lower signed integer,
    // so the reversed test rightly calls it greater. Comparing integers also gives patterns with a
    // full exponent a place in the order, where a float comparison could meet a NaN.
    if ((p & q) & 0x80000000u) return s32(p) < s32(q);
    return s32(p) > s32(q);
}

template <bool Max, int Src>
void minmax(VuState& vu) {
    const u32 code = vu.code;
    const u32 fd = fd_of(code);
    // Returning early is enough here, as no flags depend on the result.
    if (fd == 0) return;
    const u32 dest = dest_of(code);
    const u32 bc = Src == SRC_VEC ? 0 : broadcast_of(vu, Src);
    const u32 fs = fs_of(code), ft = ft_of(code);
    for (u32 lane = 0; lane < 4; lane++) {
        if (!(dest & comp_bit(lane))) continue;
        const u32 p = vu.VF[fs].u[lane];
        const u32 q = Src == SRC_VEC ? vu.VF[ft].u[lane] : bc;
        // The chosen operand is copied bit for bit, without normalized(), and p is kept when both
        // patterns are equal.
        vu.VF[fd].u[lane] = Max ? (greater(q, p) ? q : p) : (greater(p, q) ? q : p);
    }
}

// The target register is ft, not fd, and the result is the source pattern with its sign bit
// cleared.
void ABS(VuState& vu) {
    const u32 ft = ft_of(vu.code);
    if (ft == 0) return;
    const u32 dest = dest_of(vu.code), fs = fs_of(vu.code);
    for (u32 lane = 0; lane < 4; lane++)
        if (dest & comp_bit(lane)) vu.VF[ft].u[lane] = vu.VF[fs].u[lane] & 0x7FFFFFFFu;
}

// Turns a run-time operand form into a template instance. The switch runs while the tables are
// built, not once per instruction.
template <int Op, bool ToAcc>
constexpr VuOp arith_form(int src) {
    switch (src) {
        case 0: return arith<Op, 0, ToAcc>;
        case 1: return arith<Op, 1, ToAcc>;
        case 2: return arith<Op, 2, ToAcc>;
        case 3: return arith<Op, 3, ToAcc>;
        case SRC_I: return arith<Op, SRC_I, ToAcc>;
        case SRC_Q: return arith<Op, SRC_Q, ToAcc>;
        default: return arith<Op, SRC_VEC, ToAcc>;
    }
}

template <bool Max>
constexpr VuOp minmax_form(int src) {
    switch (src) {
        case 0: return minmax<Max, 0>;
        case 1: return minmax<Max, 1>;
        case 2: return minmax<Max, 2>;
        case 3: return minmax<Max, 3>;
        case SRC_I: return minmax<Max, SRC_I>;
        // There is no Q form, and SRC_Q would end up here as the vector form, so callers pass 0-3,
        // SRC_I or SRC_VEC.
        default: return minmax<Max, SRC_VEC>;
    }
}

}  // namespace

VuOp upper_op(u32 index) {
    const int bc = int(index & 3);
    // Indices 0-27 are seven families of four, with the broadcast component in the low two bits.
    // Index 9 is family 2, component 1: MADD with y broadcast. From 28 on the quotient is 7 or
    // more and the second switch decides.
    switch (index >> 2) {
        case 0: return arith_form<ADD, false>(bc);
        case 1: return arith_form<SUB, false>(bc);
        case 2: return arith_form<MADD, false>(bc);
        case 3: return arith_form<MSUB, false>(bc);
        case 4: return minmax_form<true>(bc);
        case 5: return minmax_form<false>(bc);
        case 6: return arith_form<MUL, false>(bc);
        default: break;
    }
    switch (index) {
        case 28: return arith_form<MUL, false>(SRC_Q);
        case 29: return minmax_form<true>(SRC_I);
        case 30: return arith_form<MUL, false>(SRC_I);
        case 31: return minmax_form<false>(SRC_I);
        case 32: return arith_form<ADD, false>(SRC_Q);
        case 33: return arith_form<MADD, false>(SRC_Q);
        case 34: return arith_form<ADD, false>(SRC_I);
        case 35: return arith_form<MADD, false>(SRC_I);
        case 36: return arith_form<SUB, false>(SRC_Q);
        case 37: return arith_form<MSUB, false>(SRC_Q);
        case 38: return arith_form<SUB, false>(SRC_I);
        case 39: return arith_form<MSUB, false>(SRC_I);
        case 40: return arith_form<ADD, false>(SRC_VEC);
        case 41: return arith_form<MADD, false>(SRC_VEC);
        case 42: return arith_form<MUL, false>(SRC_VEC);
        case 43: return minmax_form<true>(SRC_VEC);
        case 44: return arith_form<SUB, false>(SRC_VEC);
        case 45: return arith_form<MSUB, false>(SRC_VEC);
        case 46: return OPMSUB;
        case 47: return minmax_form<false>(SRC_VEC);
        default: return vu_empty;
    }
}

VuOp upper_ext_conversion_op(u32 table, u32 index);

VuOp upper_ext_op(u32 table, u32 index) {
    const int bc = int(table & 3);
    switch (index) {
        case 0: return arith_form<ADD, true>(bc);
        case 1: return arith_form<SUB, true>(bc);
        case 2: return arith_form<MADD, true>(bc);
        case 3: return arith_form<MSUB, true>(bc);
        case 4:
        case 5: return upper_ext_conversion_op(table, index);
        case 6: return arith_form<MUL, true>(bc);
        default: break;
    }
    static constexpr int kQ = SRC_Q, kI = SRC_I, kV = SRC_VEC;
    switch (index * 4 + (table & 3)) {
        case 7 * 4 + 0: return arith_form<MUL, true>(kQ);
        case 7 * 4 + 1: return ABS;
        case 7 * 4 + 2: return arith_form<MUL, true>(kI);
        case 7 * 4 + 3: return upper_ext_conversion_op(table, index);
        case 8 * 4 + 0: return arith_form<ADD, true>(kQ);
        case 8 * 4 + 1: return arith_form<MADD, true>(kQ);
        case 8 * 4 + 2: return arith_form<ADD, true>(kI);
        case 8 * 4 + 3: return arith_form<MADD, true>(kI);
        case 9 * 4 + 0: return arith_form<SUB, true>(kQ);
        case 9 * 4 + 1: return arith_form<MSUB, true>(kQ);
        case 9 * 4 + 2: return arith_form<SUB, true>(kI);
        case 9 * 4 + 3: return arith_form<MSUB, true>(kI);
        case 10 * 4 + 0: return arith_form<ADD, true>(kV);
        case 10 * 4 + 1: return arith_form<MADD, true>(kV);
        case 10 * 4 + 2: return arith_form<MUL, true>(kV);
        case 11 * 4 + 0: return arith_form<SUB, true>(kV);
        case 11 * 4 + 1: return arith_form<MSUB, true>(kV);
        case 11 * 4 + 2: return OPMULA;
        default: return vu_empty;
    }
}

}  // namespace qor::vu
