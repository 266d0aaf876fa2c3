// Upper conversions ITOF and FTOI, and the CLIP judgment.

#include "core/vu/vu_float.h"
#include "core/vu/vu_ops.h"

namespace qor::vu {
namespace {

// Scale patterns: 1, 1/16, 1/4096, 1/32768 for ITOF and their inverses for FTOI.
constexpr u32 kItofScale[4] = {0, 0x3D800000, 0x39800000, 0x38000000};
// Entry 0 is not read in either table, because the Scale 0 templates leave out the multiply.
constexpr u32 kFtoiScale[4] = {0, 0x41800000, 0x45800000, 0x47000000};

// The field is read as a signed integer: ITOF4 turns 24 into 1.5. Fields outside dest keep their
// value.
template <int Scale>
void itof(VuState& vu) {
    const u32 ft = ft_of(vu.code);
    if (ft == 0) return;
    const u32 dest = dest_of(vu.code), fs = fs_of(vu.code);
    for (u32 lane = 0; lane < 4; lane++) {
        if (!(dest & comp_bit(lane))) continue;
        float f = float(vu.VF[fs].s[lane]);
        if constexpr (Scale != 0) f *= as_float(kItofScale[Scale]);
        vu.VF[ft].f[lane] = f;
    }
}

template <int Scale>
void ftoi(VuState& vu) {
    const u32 ft = ft_of(vu.code);
    if (ft == 0) return;
    const u32 dest = dest_of(vu.code), fs = fs_of(vu.code);
    for (u32 lane = 0; lane < 4; lane++) {
        if (!(dest & comp_bit(lane))) continue;
        float v = vu.VF[fs].f[lane];
        if constexpr (Scale != 0) v *= as_float(kFtoiScale[Scale]);
        const u32 bits = as_bits(v);
        // Magnitudes from 2^31 up, infinity and NaN patterns included, saturate by sign, since
        // casting them to s32 is undefined. Smaller values truncate toward zero.
        if ((bits & 0x7F000000u) >= 0x4F000000u) vu.VF[ft].u[lane] = (bits & 0x80000000u) ? 0x80000000u : 0x7FFFFFFFu;
        else vu.VF[ft].s[lane] = s32(v);
    }
}

void CLIP(VuState& vu) {
    const VuVector& s = vu.VF[fs_of(vu.code)];
    const u32 w = vu.VF[ft_of(vu.code)].u[3];
    // Patterns compare as signed integers. A w with a zero exponent gets the largest denormal as
    // its limit, so denormal coordinates don't count as outside.
    const s32 limit = s32(exponent_of(w) ? (w & 0x7FFFFFFFu) : 0x007FFFFFu);
    u32 judged = 0;
    for (u32 lane = 0; lane < 3; lane++) {
        const u32 p = s.u[lane];
        if (s32(p) > limit) judged |= 1u << (lane * 2);
        // Flipping the sign tests for below -|w|: with w 1.0, x 2.0 sets bit 0 and x -2.0 sets bit
        // 1.
        if (s32(p ^ 0x80000000u) > limit) judged |= 2u << (lane * 2);
    }
    // Six bits per judgment, so 24 bits hold the last four.
    vu.clipflag = ((vu.clipflag << 6) | judged) & 0xFFFFFF;
}

}  // namespace

VuOp upper_ext_conversion_op(u32 table, u32 index) {
    static constexpr VuOp kItof[4] = {itof<0>, itof<1>, itof<2>, itof<3>};
    static constexpr VuOp kFtoi[4] = {ftoi<0>, ftoi<1>, ftoi<2>, ftoi<3>};
    if (index == 4) return kItof[table & 3];
    if (index == 5) return kFtoi[table & 3];
    return CLIP;
}

}  // namespace qor::vu
