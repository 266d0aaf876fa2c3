// The upper (FMAC) executor: single-precision results under the run's round-toward-zero mode, flags from
// the same operation in double precision.
#include <cmath>
#include <cstdint>

#include "runtime/vucpu/vu_internal.h"

namespace hostvu {
namespace {

// Op and Src are template arguments of fmac, so each opcode gets its own instantiation and
// vu_upper_executor only has to pick a function pointer. Src names where the second operand comes
// from: the same field of ft, one broadcast field of ft, Q or I.
enum class Op { Add, Sub, Mul, Madd, Msub, Max, Mini };
enum class Src { Reg, Bc, Q, I };

// One field's flag nibble: zero, sign, underflow, overflow. mac_bits relies on these bit
// positions.
constexpr uint32_t kZ = 1, kS = 2, kU = 4, kO = 8;

struct Result {
    uint32_t bits;
    uint32_t nibble;
};

// The range is judged on the double r, because the single has already been truncated and can no
// longer show that it left the range. The single supplies the value only when r is within the
// normal range.
Result classify(double r, float single) {
    const bool negative = std::signbit(r);
    const uint32_t sign = negative ? 0x80000000u : 0;
    const uint32_t s = negative ? kS : 0;
    const double m = std::fabs(r);
    // A negative zero keeps its sign bit and reports both zero and sign.
    if (r == 0) return {sign, kZ | s};
    if (m > 3.4028234663852886e38) return {sign | kMaxFinite, kO | s};
    // Too small for a normal single: the result is flushed to a signed zero and reports zero as
    // well as underflow. An r of -1e-40 gives 0x80000000 with U, Z and S.
    if (m < 1.1754943508222875e-38) return {sign, kU | kZ | s};
    return {as_bits(single), s};
}

// The nibble of field i (0 = x) placed into the MAC flag.
uint32_t mac_bits(int i, uint32_t nibble) {
    // x takes the highest bit of each group of four: Z in bits 0-3, S in 4-7, U in 8-11, O in
    // 12-15. A negative x (i = 0, nibble 2) therefore sets bit 7, and a negative w sets bit 4.
    const int shift = 3 - i;
    return ((nibble & kZ) << shift) | (((nibble >> 1) & 1) << (4 + shift)) | (((nibble >> 2) & 1) << (8 + shift)) |
           (((nibble >> 3) & 1) << (12 + shift));
}

void write_fields(VuVector& out, const uint32_t (&bits)[4], uint32_t mask) {
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) out.f[i] = bits[i];
}

// Common end of the arithmetic forms. With to_acc set, bits 6-10 are part of the opcode, not a
// register number, so fd must not be used.
void finish(HostVuState& s, uint32_t w, bool to_acc, const uint32_t (&bits)[4], uint32_t mac, uint32_t status,
            uint32_t product, bool flags) {
    const uint32_t mask = dest_mask(w);
    const uint32_t fd = (w >> 6) & 31;
    if (to_acc)
        write_fields(s.acc, bits, mask);
    else if (fd)
        write_fields(s.vf[fd], bits, mask);
    // Flags are queued even when fd is 0 and the value is dropped, so an instruction aimed at VF0
    // still works as a comparison. An empty mask queues nothing.
    if (flags && mask) vu_queue_flags(s, mac, status, product);
}

template <Op O, Src S, bool ToAcc>
void fmac(HostVuState& s, uint32_t w) {
    const uint32_t mask = dest_mask(w);
    const VuVector& fs = s.vf[(w >> 11) & 31];
    const VuVector& ft = s.vf[(w >> 16) & 31];
    // Results are gathered here and written only after the loop, since fs and ft are references
    // and may name the destination. With vf1 = vf1 + vf1.x, writing x early would change the
    // operand for y, z and w.
    uint32_t bits[4] = {};
    uint32_t mac = 0, status = 0, product = 0;
    for (int i = 0; i < 4; ++i) {
        if (!has_field(mask, i)) continue;
        const float a = clamped(fs.f[i]);
        float b;
        if constexpr (S == Src::Reg) b = clamped(ft.f[i]);
        else if constexpr (S == Src::Bc) b = clamped(ft.f[w & 3]);
        else if constexpr (S == Src::Q) b = clamped(s.q);
        else b = clamped(s.i);
        // Max and Mini produce no nibbles, and the last argument to finish keeps them from
        // queueing flags.
        if constexpr (O == Op::Max || O == Op::Mini) {
            // Equal operands (+0 and -0 among them) give the second.
            bits[i] = as_bits(O == Op::Max ? (a > b ? a : b) : (a < b ? a : b));
            continue;
        }
        const float acc = clamped(s.acc.f[i]);
        float single;
        double r;
        if constexpr (O == Op::Add) {
            single = a + b;
            r = double(a) + double(b);
        } else if constexpr (O == Op::Sub) {
            single = a - b;
            r = double(a) - double(b);
        } else if constexpr (O == Op::Mul) {
            single = a * b;
            r = double(a) * double(b);
        } else {
            // The value is rounded twice, once for the product and once for the sum, so it must
            // not be merged into a fused multiply-add. The flags use the product in double, which
            // holds two 24-bit significands exactly.
            const float prod = a * b;
            const double exact = double(a) * double(b);
            single = O == Op::Madd ? acc + prod : acc - prod;
            r = O == Op::Madd ? double(acc) + exact : double(acc) - exact;
            // The product's own nibble is collected apart from that of the sum, because a product
            // can overflow or underflow while the sum stays in range.
            product |= classify(exact, prod).nibble;
        }
        const Result res = classify(r, single);
        bits[i] = res.bits;
        mac |= mac_bits(i, res.nibble);
        // Status is the OR over the selected fields, without the per-field placement that mac
        // keeps.
        status |= res.nibble;
    }
    finish(s, w, ToAcc, bits, mac, status, product, O != Op::Max && O != Op::Mini);
}

// OPMULA / OPMSUB: the cross-product terms; w is 0.
template <bool Sub>
void outer(HostVuState& s, uint32_t w) {
    const uint32_t mask = dest_mask(w);
    const VuVector& fs = s.vf[(w >> 11) & 31];
    const VuVector& ft = s.vf[(w >> 16) & 31];
    // Source fields for x, y, z: x uses fs.y * ft.z, y uses fs.z * ft.x, z uses fs.x * ft.y. The
    // multiply form puts these in ACC; the subtracting form, with the operands swapped, then
    // completes a cross product.
    static constexpr int kA[3] = {1, 2, 0}, kB[3] = {2, 0, 1};
    uint32_t bits[4] = {};
    uint32_t mac = 0, status = 0, product = 0;
    for (int i = 0; i < 4; ++i) {
        if (!has_field(mask, i)) continue;
        if (i == 3) {
            bits[3] = 0;
            mac |= mac_bits(3, kZ);
            status |= kZ;
            continue;
        }
        const float a = clamped(fs.f[kA[i]]), b = clamped(ft.f[kB[i]]);
        const float prod = a * b;
        const double exact = double(a) * double(b);
        Result res;
        if constexpr (Sub) {
            const float acc = clamped(s.acc.f[i]);
            res = classify(double(acc) - exact, acc - prod);
            product |= classify(exact, prod).nibble;
        } else {
            res = classify(exact, prod);
        }
        bits[i] = res.bits;
        mac |= mac_bits(i, res.nibble);
        status |= res.nibble;
    }
    finish(s, w, !Sub, bits, mac, status, product, true);
}

// Fixed point to float with Shift fraction bits: with Shift 4, the integer 24 becomes 1.5. The
// destination is ft, since the fd bits select the opcode, and no flags are queued.
template <int Shift>
void itof(HostVuState& s, uint32_t w) {
    const uint32_t mask = dest_mask(w), ft = (w >> 16) & 31;
    const VuVector& fs = s.vf[(w >> 11) & 31];
    uint32_t bits[4] = {};
    for (int i = 0; i < 4; ++i)
        if (has_field(mask, i)) bits[i] = as_bits(float(int32_t(fs.f[i])) * (1.0f / float(1 << Shift)));
    if (ft) write_fields(s.vf[ft], bits, mask);
}

template <int Shift>
void ftoi(HostVuState& s, uint32_t w) {
    const uint32_t mask = dest_mask(w), ft = (w >> 16) & 31;
    const VuVector& fs = s.vf[(w >> 11) & 31];
    uint32_t bits[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!has_field(mask, i)) continue;
        const double v = double(clamped(fs.f[i])) * double(1 << Shift);
        // Saturation is tested before the cast, because converting an out-of-range double to
        // int32_t is undefined. The cast drops the fraction toward zero: with Shift 0, -1.5 gives
        // -1.
        bits[i] = v >= 2147483647.0 ? 0x7FFFFFFFu : v <= -2147483648.0 ? 0x80000000u : uint32_t(int32_t(v));
    }
    if (ft) write_fields(s.vf[ft], bits, mask);
}

void abs_op(HostVuState& s, uint32_t w) {
    const uint32_t mask = dest_mask(w), ft = (w >> 16) & 31;
    const VuVector& fs = s.vf[(w >> 11) & 31];
    uint32_t bits[4] = {};
    for (int i = 0; i < 4; ++i)
        bits[i] = clamp_bits(fs.f[i]) & 0x7FFFFFFFu;
    if (ft) write_fields(s.vf[ft], bits, mask);
}

void clip_op(HostVuState& s, uint32_t w) {
    const VuVector& fs = s.vf[(w >> 11) & 31];
    const uint32_t tw = s.vf[(w >> 16) & 31].f[3];
    // Floats of positive sign order like their bit patterns read as integers, so the limit is the
    // bits of |w|. When w is zero or denormal, the limit becomes the largest denormal, so no
    // denormal coordinate counts as outside.
    const int32_t limit = ((tw >> 23) & 0xFF) == 0 ? 0x7FFFFF : int32_t(tw & 0x7FFFFFFFu);
    uint32_t judgement = 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t x = int32_t(fs.f[i]);
        if (limit < x) judgement |= 1u << (2 * i);
        // Flipping the sign bit tests -x against the same limit. With w = 1.0 and x = -2.0, the
        // first test fails because the integer is negative, and this one compares 0x40000000 with
        // 0x3F800000 and sets bit 1. A coordinate equal to the limit sets neither bit.
        if (limit < int32_t(uint32_t(x) ^ 0x80000000u)) judgement |= 2u << (2 * i);
    }
    vu_queue_clip(s, judgement);
}

void nop(HostVuState&, uint32_t) {}

// Opcodes 0-47 of the first table, in groups of four for the broadcast forms.
template <Op O, bool ToAcc>
constexpr VuExecFn bc_form = &fmac<O, Src::Bc, ToAcc>;

} // namespace

// Maps an instruction word to its executor, or null when the tables have no entry for it. Low six
// bits of 60-63 lead to the second table.
VuExecFn vu_upper_executor(uint32_t w) {
    const uint32_t op = w & 63;
    if (op < 60) {
        if (op < 28) {
            static constexpr VuExecFn kBc[7] = {bc_form<Op::Add, false>,  bc_form<Op::Sub, false>,
                                                bc_form<Op::Madd, false>, bc_form<Op::Msub, false>,
                                                bc_form<Op::Max, false>,  bc_form<Op::Mini, false>,
                                                bc_form<Op::Mul, false>};
            // The low two bits stay in the word and fmac reads them as the broadcast field: op 9
            // picks Madd with ft.y.
            return kBc[op / 4];
        }
        switch (op) {
        case 28: return &fmac<Op::Mul, Src::Q, false>;
        case 29: return &fmac<Op::Max, Src::I, false>;
        case 30: return &fmac<Op::Mul, Src::I, false>;
        case 31: return &fmac<Op::Mini, Src::I, false>;
        case 32: return &fmac<Op::Add, Src::Q, false>;
        case 33: return &fmac<Op::Madd, Src::Q, false>;
        case 34: return &fmac<Op::Add, Src::I, false>;
        case 35: return &fmac<Op::Madd, Src::I, false>;
        case 36: return &fmac<Op::Sub, Src::Q, false>;
        case 37: return &fmac<Op::Msub, Src::Q, false>;
        case 38: return &fmac<Op::Sub, Src::I, false>;
        case 39: return &fmac<Op::Msub, Src::I, false>;
        case 40: return &fmac<Op::Add, Src::Reg, false>;
        case 41: return &fmac<Op::Madd, Src::Reg, false>;
        case 42: return &fmac<Op::Mul, Src::Reg, false>;
        case 43: return &fmac<Op::Max, Src::Reg, false>;
        case 44: return &fmac<Op::Sub, Src::Reg, false>;
        case 45: return &fmac<Op::Msub, Src::Reg, false>;
        case 46: return &outer<true>;
        case 47: return &fmac<Op::Mini, Src::Reg, false>;
        default: return nullptr;
        }
    }
    // The second table's index joins bits 6-10 with the low two bits: 7 in the upper part and 1 in
    // the lower give 29, abs_op.
    const uint32_t v = ((w >> 6) & 31) * 4 + (w & 3);
    if (v < 16) {
        static constexpr VuExecFn kAccBc[4] = {bc_form<Op::Add, true>, bc_form<Op::Sub, true>,
                                               bc_form<Op::Madd, true>, bc_form<Op::Msub, true>};
        return kAccBc[v / 4];
    }
    switch (v) {
    case 16: return &itof<0>;
    case 17: return &itof<4>;
    case 18: return &itof<12>;
    case 19: return &itof<15>;
    case 20: return &ftoi<0>;
    case 21: return &ftoi<4>;
    case 22: return &ftoi<12>;
    case 23: return &ftoi<15>;
    // All four values share one executor, as they differ only in the broadcast field.
    case 24: case 25: case 26: case 27: return bc_form<Op::Mul, true>;
    case 28: return &fmac<Op::Mul, Src::Q, true>;
    case 29: return &abs_op;
    case 30: return &fmac<Op::Mul, Src::I, true>;
    case 31: return &clip_op;
    case 32: return &fmac<Op::Add, Src::Q, true>;
    case 33: return &fmac<Op::Madd, Src::Q, true>;
    case 34: return &fmac<Op::Add, Src::I, true>;
    case 35: return &fmac<Op::Madd, Src::I, true>;
    case 36: return &fmac<Op::Sub, Src::Q, true>;
    case 37: return &fmac<Op::Msub, Src::Q, true>;
    case 38: return &fmac<Op::Sub, Src::I, true>;
    case 39: return &fmac<Op::Msub, Src::I, true>;
    case 40: return &fmac<Op::Add, Src::Reg, true>;
    case 41: return &fmac<Op::Madd, Src::Reg, true>;
    case 42: return &fmac<Op::Mul, Src::Reg, true>;
    case 44: return &fmac<Op::Sub, Src::Reg, true>;
    case 45: return &fmac<Op::Msub, Src::Reg, true>;
    case 46: return &outer<false>;
    case 47: case 48: return &nop;
    default: return nullptr;
    }
}

} // namespace hostvu
