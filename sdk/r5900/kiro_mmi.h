// The 128-bit MMI lanes.
#pragma once

#include "kiro_muldiv.h"

namespace kiro_guest {

// ---- MMI -------------------------------------------------------------------------------------------

template <typename T>
KIRO_INLINE T sat(int64_t v, int64_t lo, int64_t hi) {
    // The value arrives already computed in 64 bits, so it is clamped before the narrowing cast:
    // 30000 + 10000 in halfwords comes in as 40000 and leaves as 32767. Both bounds must fit T, or
    // the cast would change them too.
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// The macro declares r and returns it, so it has to be a function's last statement. The expression
// is evaluated once a lane and sees the index as i. The field sets both lane width and signedness,
// and n must cover all of its lanes, since nothing else fills r.
#define KIRO_LANES(field, n, expr)                                                                           \
    Reg128 r;                                                                                                \
    for (int i = 0; i < n; ++i)                                                                              \
        r.field[i] = (expr);                                                                                 \
    return r

// The lanes are added unsigned so that a carry out of a lane is lost by definition: 0xFFFFFFFF + 1
// gives 0, and the next lane is untouched.
KIRO_INLINE Reg128 paddw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.uw[i] + t.uw[i]);
}
KIRO_INLINE Reg128 psubw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.uw[i] - t.uw[i]);
}
KIRO_INLINE Reg128 paddh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(s.uh[i] + t.uh[i]));
}
KIRO_INLINE Reg128 psubh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(s.uh[i] - t.uh[i]));
}
KIRO_INLINE Reg128 paddb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, static_cast<uint8_t>(s.ub[i] + t.ub[i]));
}
KIRO_INLINE Reg128 psubb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, static_cast<uint8_t>(s.ub[i] - t.ub[i]));
}
// One operand is widened first, or the sum would overflow as a 32-bit int before sat could see it.
// The halfword and byte forms below need no cast, since their lanes promote to int.
KIRO_INLINE Reg128 paddsw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, sat<int32_t>(int64_t(s.sw[i]) + t.sw[i], INT32_MIN, INT32_MAX));
}
KIRO_INLINE Reg128 psubsw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, sat<int32_t>(int64_t(s.sw[i]) - t.sw[i], INT32_MIN, INT32_MAX));
}
KIRO_INLINE Reg128 paddsh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, sat<int16_t>(s.sh[i] + t.sh[i], -32768, 32767));
}
KIRO_INLINE Reg128 psubsh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, sat<int16_t>(s.sh[i] - t.sh[i], -32768, 32767));
}
KIRO_INLINE Reg128 paddsb(Reg128 s, Reg128 t) {
    KIRO_LANES(sb, 16, sat<int8_t>(s.sb[i] + t.sb[i], -128, 127));
}
KIRO_INLINE Reg128 psubsb(Reg128 s, Reg128 t) {
    KIRO_LANES(sb, 16, sat<int8_t>(s.sb[i] - t.sb[i], -128, 127));
}
KIRO_INLINE Reg128 padduw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, sat<uint32_t>(int64_t(s.uw[i]) + t.uw[i], 0, UINT32_MAX));
}
// The difference must be signed and wider than the lane for the lower clamp to work: 3 - 5 reaches
// sat as -2 and becomes 0, where an unsigned difference would be a huge positive number.
KIRO_INLINE Reg128 psubuw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, sat<uint32_t>(int64_t(s.uw[i]) - t.uw[i], 0, UINT32_MAX));
}
KIRO_INLINE Reg128 padduh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, sat<uint16_t>(s.uh[i] + t.uh[i], 0, 0xFFFF));
}
KIRO_INLINE Reg128 psubuh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, sat<uint16_t>(s.uh[i] - t.uh[i], 0, 0xFFFF));
}
KIRO_INLINE Reg128 paddub(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, sat<uint8_t>(s.ub[i] + t.ub[i], 0, 0xFF));
}
KIRO_INLINE Reg128 psubub(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, sat<uint8_t>(s.ub[i] - t.ub[i], 0, 0xFF));
}
// The comparison reads signed lanes and the mask goes to unsigned ones. So 0xFFFFFFFF counts as -1
// here and is not greater than 0. A true lane is all ones, ready for use with pand and pnor as a
// select mask.
KIRO_INLINE Reg128 pcgtw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.sw[i] > t.sw[i] ? 0xFFFFFFFFu : 0u);
}
KIRO_INLINE Reg128 pcgth(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, s.sh[i] > t.sh[i] ? 0xFFFF : 0);
}
KIRO_INLINE Reg128 pcgtb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, s.sb[i] > t.sb[i] ? 0xFF : 0);
}
KIRO_INLINE Reg128 pceqw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, s.uw[i] == t.uw[i] ? 0xFFFFFFFFu : 0u);
}
KIRO_INLINE Reg128 pceqh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, s.uh[i] == t.uh[i] ? 0xFFFF : 0);
}
KIRO_INLINE Reg128 pceqb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, s.ub[i] == t.ub[i] ? 0xFF : 0);
}
KIRO_INLINE Reg128 pmaxw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, s.sw[i] > t.sw[i] ? s.sw[i] : t.sw[i]);
}
KIRO_INLINE Reg128 pmaxh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, s.sh[i] > t.sh[i] ? s.sh[i] : t.sh[i]);
}
KIRO_INLINE Reg128 pminw(Reg128 s, Reg128 t) {
    KIRO_LANES(sw, 4, s.sw[i] < t.sw[i] ? s.sw[i] : t.sw[i]);
}
KIRO_INLINE Reg128 pminh(Reg128 s, Reg128 t) {
    KIRO_LANES(sh, 8, s.sh[i] < t.sh[i] ? s.sh[i] : t.sh[i]);
}
// INT32_MIN is tested before the negation, which would overflow on it, and saturates to INT32_MAX.
// The first operand is ignored.
KIRO_INLINE Reg128 pabsw(Reg128, Reg128 t) {
    KIRO_LANES(sw, 4, t.sw[i] == INT32_MIN ? INT32_MAX : t.sw[i] < 0 ? -t.sw[i] : t.sw[i]);
}
// Negating -32768 is fine in int, but 32768 would narrow back to -32768, hence the separate case
// giving 32767.
KIRO_INLINE Reg128 pabsh(Reg128, Reg128 t) {
    KIRO_LANES(sh, 8, static_cast<int16_t>(t.sh[i] == -32768 ? 32767 : t.sh[i] < 0 ? -t.sh[i] : t.sh[i]));
}
// Lanes 0 to 3 subtract and lanes 4 to 7 add, both wrapping at 16 bits.
KIRO_INLINE Reg128 padsbh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(i < 4 ? s.uh[i] - t.uh[i] : s.uh[i] + t.uh[i]));
}
KIRO_INLINE Reg128 pand(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, s.ud[i] & t.ud[i]);
}
KIRO_INLINE Reg128 por(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, s.ud[i] | t.ud[i]);
}
KIRO_INLINE Reg128 pxor(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, s.ud[i] ^ t.ud[i]);
}
KIRO_INLINE Reg128 pnor(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, ~(s.ud[i] | t.ud[i]));
}
// Interleaves the low halves with t in the even places: t0, s0, t1, s1. The upper form gives t2,
// s2, t3, s3. With s zero, these extends widen t's lanes without sign.
KIRO_INLINE Reg128 pextlw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, (i & 1) ? s.uw[i >> 1] : t.uw[i >> 1]);
}
KIRO_INLINE Reg128 pextuw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, (i & 1) ? s.uw[2 + (i >> 1)] : t.uw[2 + (i >> 1)]);
}
KIRO_INLINE Reg128 pextlh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[i >> 1] : t.uh[i >> 1]);
}
KIRO_INLINE Reg128 pextuh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[4 + (i >> 1)] : t.uh[4 + (i >> 1)]);
}
KIRO_INLINE Reg128 pextlb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, (i & 1) ? s.ub[i >> 1] : t.ub[i >> 1]);
}
KIRO_INLINE Reg128 pextub(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, (i & 1) ? s.ub[8 + (i >> 1)] : t.ub[8 + (i >> 1)]);
}
// Keeps the even lanes, t's in the low half and s's in the high: t0, t2, s0, s2. The narrower
// forms thus truncate rather than saturate; ppacb turns the halfword 0x0123 into 0x23.
KIRO_INLINE Reg128 ppacw(Reg128 s, Reg128 t) {
    KIRO_LANES(uw, 4, i < 2 ? t.uw[2 * i] : s.uw[2 * (i - 2)]);
}
KIRO_INLINE Reg128 ppach(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, i < 4 ? t.uh[2 * i] : s.uh[2 * (i - 4)]);
}
KIRO_INLINE Reg128 ppacb(Reg128 s, Reg128 t) {
    KIRO_LANES(ub, 16, i < 8 ? t.ub[2 * i] : s.ub[2 * (i - 8)]);
}
// Mixes the low half of t with the high half of s: t0, s4, t1, s5, t2, s6, t3, s7.
KIRO_INLINE Reg128 pinth(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[4 + (i >> 1)] : t.uh[i >> 1]);
}
// Clearing the index's low bit picks even halfwords from both operands: t0, s0, t2, s2, t4, s4,
// t6, s6.
KIRO_INLINE Reg128 pinteh(Reg128 s, Reg128 t) {
    KIRO_LANES(uh, 8, (i & 1) ? s.uh[i & ~1] : t.uh[i & ~1]);
}
KIRO_INLINE Reg128 pcpyld(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, i ? s.ud[0] : t.ud[0]);
}
// The operands' places are the reverse of pcpyld's: here s supplies the low doubleword and t the
// high one.
KIRO_INLINE Reg128 pcpyud(Reg128 s, Reg128 t) {
    KIRO_LANES(ud, 2, i ? t.ud[1] : s.ud[1]);
}
// i & 4 is 0 for lanes 0 to 3 and 4 for the rest, so halfword 0 fills the low half and halfword 4
// the high half.
KIRO_INLINE Reg128 pcpyh(Reg128, Reg128 t) {
    KIRO_LANES(uh, 8, t.uh[i & 4]);
}
KIRO_INLINE Reg128 pexeh(Reg128, Reg128 t) {
    // m[i] is the source lane of result lane i, here and in the shuffles below. This one swaps
    // lanes 0 and 2 of each half.
    static constexpr int m[8] = {2, 1, 0, 3, 6, 5, 4, 7};
    KIRO_LANES(uh, 8, t.uh[m[i]]);
}
KIRO_INLINE Reg128 prevh(Reg128, Reg128 t) {
    static constexpr int m[8] = {3, 2, 1, 0, 7, 6, 5, 4};
    KIRO_LANES(uh, 8, t.uh[m[i]]);
}
KIRO_INLINE Reg128 pexch(Reg128, Reg128 t) {
    static constexpr int m[8] = {0, 2, 1, 3, 4, 6, 5, 7};
    KIRO_LANES(uh, 8, t.uh[m[i]]);
}
KIRO_INLINE Reg128 pexew(Reg128, Reg128 t) {
    static constexpr int m[4] = {2, 1, 0, 3};
    KIRO_LANES(uw, 4, t.uw[m[i]]);
}
KIRO_INLINE Reg128 pexcw(Reg128, Reg128 t) {
    static constexpr int m[4] = {0, 2, 1, 3};
    KIRO_LANES(uw, 4, t.uw[m[i]]);
}
KIRO_INLINE Reg128 prot3w(Reg128, Reg128 t) {
    // The low three words rotate down by one and word 3 stays: (a, b, c, d) becomes (b, c, a, d).
    static constexpr int m[4] = {1, 2, 0, 3};
    KIRO_LANES(uw, 4, t.uw[m[i]]);
}
// The amount is taken modulo the lane width, so 20 shifts a halfword by 4. The shift runs in int,
// and the cast drops what left the lane.
KIRO_INLINE Reg128 psllh(Reg128 t, int sa) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(t.uh[i] << (sa & 15)));
}
KIRO_INLINE Reg128 psrlh(Reg128 t, int sa) {
    KIRO_LANES(uh, 8, static_cast<uint16_t>(t.uh[i] >> (sa & 15)));
}
KIRO_INLINE Reg128 psrah(Reg128 t, int sa) {
    KIRO_LANES(sh, 8, static_cast<int16_t>(t.sh[i] >> (sa & 15)));
}
KIRO_INLINE Reg128 psllw(Reg128 t, int sa) {
    KIRO_LANES(uw, 4, t.uw[i] << (sa & 31));
}
KIRO_INLINE Reg128 psrlw(Reg128 t, int sa) {
    KIRO_LANES(uw, 4, t.uw[i] >> (sa & 31));
}
KIRO_INLINE Reg128 psraw(Reg128 t, int sa) {
    KIRO_LANES(sw, 4, t.sw[i] >> (sa & 31));
}
// The variable word shifts work on words 0 and 2 and sign-extend each result into its doubleword.
KIRO_INLINE Reg128 psllvw(Reg128 s, Reg128 t) {
    KIRO_LANES(sd, 2, sext32(t.uw[2 * i] << (s.uw[2 * i] & 31)));
}
// The shift is logical within 32 bits, but the result is still extended as signed: 0x80000000
// shifted by 0 becomes 0xFFFFFFFF80000000.
KIRO_INLINE Reg128 psrlvw(Reg128 s, Reg128 t) {
    KIRO_LANES(sd, 2, sext32(t.uw[2 * i] >> (s.uw[2 * i] & 31)));
}
KIRO_INLINE Reg128 psravw(Reg128 s, Reg128 t) {
    KIRO_LANES(sd, 2, static_cast<int64_t>(t.sw[2 * i] >> (s.uw[2 * i] & 31)));
}
KIRO_INLINE Reg128 plzcw(Reg128 s) {
    Reg128 r = s;
    for (int i = 0; i < 2; ++i) {
        // Inverting a negative word turns its leading ones into zeros, so one count serves both
        // signs.
        const uint32_t v = (s.uw[i] & 0x80000000u) ? ~s.uw[i] : s.uw[i];
        // The count leaves out the sign bit itself: 1 has 31 leading zeros and gives 30. Words 0
        // and 0xFFFFFFFF both arrive as 0, for which __builtin_clz is undefined, so they get 31
        // directly.
        r.uw[i] = v == 0 ? 31 : static_cast<uint32_t>(__builtin_clz(v)) - 1;
    }
    return r;
}
KIRO_INLINE Reg128 pext5(Reg128, Reg128 t) {
    Reg128 r;
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = t.uw[i];
        // Each 5-bit field moves to the top of its own byte with three zero bits below, and bit 15
        // becomes bit 31: 0x7FFF gives 0x00F8F8F8. Bits 16 to 31 of the source are ignored.
        r.uw[i] = ((v & 0x1F) << 3) | (((v >> 5) & 0x1F) << 11) | (((v >> 10) & 0x1F) << 19) |
                  (((v >> 15) & 1) << 31);
    }
    return r;
}
KIRO_INLINE Reg128 ppac5(Reg128, Reg128 t) {
    Reg128 r;
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = t.uw[i];
        // The reverse of pext5: each byte loses its low three bits without rounding, and only the
        // top bit of the highest byte survives. 0x80FFFFFF gives 0xFFFF.
        r.uw[i] = ((v >> 3) & 0x1F) | (((v >> 11) & 0x1F) << 5) | (((v >> 19) & 0x1F) << 10) |
                  (((v >> 31) & 1) << 15);
    }
    return r;
}
// Funnel shift of rs:rt right by the SA register's byte count. The shifter takes the bit count modulo 64
// and only one split at 64, so counts from 16 bytes up (set by MTSA) do not wrap to the start.
KIRO_INLINE Reg128 qfsrv(Reg128 s, Reg128 t, uint32_t sa) {
    const uint32_t bits = (sa & 15) * 8, n = bits & 63;
    if (bits == 0) return t;
    // w0 to w2 are the three neighbouring doublewords of s:t that the result can straddle. A count
    // of 10 bytes is 80 bits: the window starts at t's high doubleword and n is 16.
    const uint64_t w0 = bits < 64 ? t.ud[0] : t.ud[1];
    const uint64_t w1 = bits < 64 ? t.ud[1] : s.ud[0];
    const uint64_t w2 = bits < 64 ? s.ud[0] : s.ud[1];
    Reg128 r;
    // At n = 0 the other half would be shifted by 64, which C++ leaves undefined, so the
    // doubleword is taken whole. A count of 8 bytes comes this way.
    r.ud[0] = n ? (w0 >> n) | (w1 << (64 - n)) : w0;
    r.ud[1] = n ? (w1 >> n) | (w2 << (64 - n)) : w1;
    return r;
}

// Multiply-accumulate forms on the HI/LO pair, whose words hold the lanes.
struct HiLo128 {
    Reg128 lo, hi;
};
// mode: 0 multiply, 1 add to HI/LO, -1 subtract from HI/LO.
KIRO_INLINE HiLo128 pmultw(Reg128 s, Reg128 t, int mode, const HiLo128& acc, bool is_unsigned) {
    HiLo128 r = acc;
    for (int i = 0; i < 2; ++i) {
        int64_t p = is_unsigned ? static_cast<int64_t>(static_cast<uint64_t>(s.uw[2 * i]) * t.uw[2 * i])
                                : static_cast<int64_t>(s.sw[2 * i]) * t.sw[2 * i];
        if (mode != 0) {
            // The 64-bit accumulator is put together from the low words of the HI and LO
            // doublewords; their upper words are not read.
            const uint64_t a = (static_cast<uint64_t>(acc.hi.uw[2 * i]) << 32) | acc.lo.uw[2 * i];
            // Unsigned arithmetic lets the accumulator wrap modulo 2^64 instead of overflowing a
            // signed type.
            p = static_cast<int64_t>(mode > 0 ? a + static_cast<uint64_t>(p) : a - static_cast<uint64_t>(p));
        }
        // Both halves are stored sign-extended even for an unsigned product: a low half of
        // 0x80000000 fills the upper word of its doubleword with ones.
        r.lo.sd[i] = sext32(static_cast<uint64_t>(p));
        r.hi.sd[i] = sext32(static_cast<uint64_t>(p) >> 32);
    }
    return r;
}
// Joins each HI and LO low word into one 64-bit doubleword. It expects what pmultw returned, so rd
// shows the accumulated value and not the bare product.
KIRO_INLINE Reg128 pmultw_rd(const HiLo128& r) {
    Reg128 d;
    d.uw[0] = r.lo.uw[0];
    d.uw[1] = r.hi.uw[0];
    d.uw[2] = r.lo.uw[2];
    d.uw[3] = r.hi.uw[2];
    return d;
}
// Halfword products: LO takes lanes 0,1,4,5 and HI lanes 2,3,6,7 of the eight products.
KIRO_INLINE HiLo128 pmulth(Reg128 s, Reg128 t, int mode, const HiLo128& acc, Reg128& rd) {
    HiLo128 r;
    static constexpr int dst[8] = {0, 1, 4, 5, 2, 3, 6, 7}; // lane -> word index over lo (0-3) and hi (4-7)
    for (int i = 0; i < 8; ++i) {
        int32_t p = static_cast<int32_t>(s.sh[i]) * t.sh[i];
        const int w = dst[i];
        const Reg128& a = w < 4 ? acc.lo : acc.hi;
        const int k = w & 3;
        // The largest product, -32768 squared, is 2^30 and fits, but the accumulated sum may not,
        // so it wraps in unsigned arithmetic. Mode 0 skips both lines and leaves acc unread.
        if (mode > 0) p = static_cast<int32_t>(static_cast<uint32_t>(a.sw[k]) + static_cast<uint32_t>(p));
        if (mode < 0) p = static_cast<int32_t>(static_cast<uint32_t>(a.sw[k]) - static_cast<uint32_t>(p));
        (w < 4 ? r.lo : r.hi).sw[k] = p;
    }
    // By the dst table these four words are the results of lanes 0, 2, 4 and 6; the odd lanes
    // reach only HI and LO.
    rd.uw[0] = r.lo.uw[0];
    rd.uw[1] = r.hi.uw[0];
    rd.uw[2] = r.lo.uw[2];
    rd.uw[3] = r.hi.uw[2];
    return r;
}
// Horizontal halfword products (PHMADH, PHMSBH).
KIRO_INLINE HiLo128 phmadh(Reg128 s, Reg128 t, bool subtract, Reg128& rd) {
    HiLo128 r;
    for (int i = 0; i < 4; ++i) {
        const int32_t hi_p = static_cast<int32_t>(s.sh[2 * i + 1]) * t.sh[2 * i + 1];
        const int32_t lo_p = static_cast<int32_t>(s.sh[2 * i]) * t.sh[2 * i];
        // Two products of 2^30 add up to 2^31, one past the signed range, so the sum is formed
        // unsigned and wraps to INT32_MIN.
        const int32_t v =
            static_cast<int32_t>(subtract ? static_cast<uint32_t>(hi_p) - static_cast<uint32_t>(lo_p)
                                          : static_cast<uint32_t>(hi_p) + static_cast<uint32_t>(lo_p));
        rd.sw[i] = v;
        // Results 0 to 3 go to LO word 0, HI word 0, LO word 2 and HI word 2, while rd holds them
        // in plain order.
        Reg128& dst = (i & 1) ? r.hi : r.lo;
        const int k = (i >> 1) * 2;
        dst.sw[k] = v;
        // When subtracting, the stored word is the complement, one less than the negated product:
        // 5 is kept as -6.
        dst.sw[k + 1] = subtract ? ~hi_p : hi_p; // the odd word keeps the upper product
    }
    return r;
}
KIRO_INLINE HiLo128 pdivw(Reg128 s, Reg128 t, HiLo128 acc, bool is_unsigned) {
    for (int i = 0; i < 2; ++i) {
        // The words are passed as raw bits, and is_unsigned picks the division that interprets
        // them. A zero divisor is not tested here but left to div and divu.
        const HiLo q = is_unsigned ? divu(s.uw[2 * i], t.uw[2 * i]) : div(s.uw[2 * i], t.uw[2 * i]);
        acc.lo.sd[i] = q.lo;
        acc.hi.sd[i] = q.hi;
    }
    return acc;
}
KIRO_INLINE HiLo128 pdivbw(Reg128 s, Reg128 t) {
    HiLo128 r;
    // All four words of s are divided by this single halfword; the rest of t is unused.
    const int16_t d = t.sh[0];
    for (int i = 0; i < 4; ++i) {
        const int32_t n = s.sw[i];
        if (d == 0) {
            // Division by zero is undefined in C++, so the result is set by hand: quotient -1, or
            // 1 for a negative dividend, with the dividend as remainder.
            r.lo.sw[i] = n >= 0 ? -1 : 1;
            r.hi.sw[i] = n;
        } else if (n == INT32_MIN && d == -1) {
            // The true quotient, 2^31, does not fit and the host's division would fault on it, so
            // this pair never reaches the operators.
            r.lo.sw[i] = INT32_MIN;
            r.hi.sw[i] = 0;
        } else {
            r.lo.sw[i] = n / d;
            // The remainder is smaller in magnitude than a 16-bit divisor, so the cast loses
            // nothing. It takes the dividend's sign: -7 by 2 gives -3 and -1.
            r.hi.sw[i] = static_cast<int16_t>(n % d);
        }
    }
    return r;
}
KIRO_INLINE Reg128 pmfhl(const Reg128& lo, const Reg128& hi, int fmt) {
    Reg128 r;
    switch (fmt) {
    case 0: // LW
        r.uw[0] = lo.uw[0], r.uw[1] = hi.uw[0], r.uw[2] = lo.uw[2], r.uw[3] = hi.uw[2];
        break;
    case 1: // UW
        r.uw[0] = lo.uw[1], r.uw[1] = hi.uw[1], r.uw[2] = lo.uw[3], r.uw[3] = hi.uw[3];
        break;
    case 2: // SLW: saturate each 64-bit hi:lo pair to 32 bits
        for (int i = 0; i < 2; ++i) {
            const int64_t v =
                static_cast<int64_t>((static_cast<uint64_t>(hi.uw[2 * i]) << 32) | lo.uw[2 * i]);
            // The clamped value is stored as a full doubleword, so its sign fills the upper word.
            // A pair with HI 1 and LO 0 is 2^32 and becomes INT32_MAX.
            r.sd[i] = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
        }
        break;
    case 3: // LH
        for (int i = 0; i < 2; ++i) {
            // Takes the low halfword of each word by truncation, two from LO and then two from HI
            // in each half. That order undoes pmulth's placement, so its results come back in
            // lanes 0 to 7.
            r.uh[4 * i + 0] = lo.uh[4 * i + 0];
            r.uh[4 * i + 1] = lo.uh[4 * i + 2];
            r.uh[4 * i + 2] = hi.uh[4 * i + 0];
            r.uh[4 * i + 3] = hi.uh[4 * i + 2];
        }
        break;
    default: // SH: saturate each word to a halfword
        for (int i = 0; i < 2; ++i) {
            // Same order as LH, but a word of 40000 becomes 32767 instead of losing its upper
            // bits. Any fmt outside 0 to 3 ends up here.
            r.sh[4 * i + 0] = sat<int16_t>(lo.sw[2 * i], -32768, 32767);
            r.sh[4 * i + 1] = sat<int16_t>(lo.sw[2 * i + 1], -32768, 32767);
            r.sh[4 * i + 2] = sat<int16_t>(hi.sw[2 * i], -32768, 32767);
            r.sh[4 * i + 3] = sat<int16_t>(hi.sw[2 * i + 1], -32768, 32767);
        }
        break;
    }
    return r;
}

#undef KIRO_LANES

} // namespace kiro_guest
