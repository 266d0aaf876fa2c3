#include "tools/kiro_recomp/value_facts.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/quotient_bounds.h"

#include <algorithm>

namespace kiro {

namespace {

int bit_length(uint32_t v) {
    return v ? 32 - __builtin_clz(v) : 0;
}

uint8_t word_bits(const ValueFacts& facts, int r) {
    return r == 0 ? 1 : facts.word_bits[r];
}

// The bits of the magnitude of the low word of the instruction's general result as a signed integer (0: any):
// SRA narrows it, a move keeps it, else a word below 2^31 has no more than its own bits.
uint8_t result_magnitude_bits(const Instruction& in, const ValueFacts& facts, uint8_t word) {
    auto of = [&](int r) -> uint8_t {
        if (r == 0) return 1;
        const uint8_t w = facts.word_bits[r];
        return facts.magnitude_bits[r] ? facts.magnitude_bits[r] : w && w <= 31 ? w : 0;
    };
    switch (in.op) {
    case Op::SRA:
        // Rounding toward minus infinity, a word above -2^m shifts to one of at least -2^(m - sa): one bit more.
        if (in.sa == 0) return of(in.rt);
        return of(in.rt) > in.sa ? static_cast<uint8_t>(of(in.rt) - in.sa + 1) : of(in.rt) ? 1 : 0;
    case Op::ADDU:
    case Op::OR:
        if (in.rt == 0) return of(in.rs);
        if (in.rs == 0) return of(in.rt);
        break;
    case Op::ADDIU:
        if (in.simm() == 0) return of(in.rs);
        break;
    default:
        break;
    }
    return word && word <= 31 ? word : 0;
}

// How many bits the low word of the instruction's general result can have (0: any).
uint8_t result_word_bits(const Instruction& in, const ValueFacts& facts) {
    const uint8_t s = word_bits(facts, in.rs), t = word_bits(facts, in.rt);
    auto narrower = [](uint8_t a, uint8_t b) -> uint8_t { return !a ? b : !b ? a : std::min(a, b); };
    switch (in.op) {
    case Op::ANDI:
        return narrower(static_cast<uint8_t>(std::max(1, bit_length(in.uimm()))), s);
    case Op::AND:
        return narrower(s, t);
    case Op::OR:
    case Op::XOR:
        return s && t ? std::max(s, t) : 0;
    case Op::ADDU:
        if (in.rt == 0) return s;
        if (in.rs == 0) return t;
        return s && t && std::max(s, t) < 31 ? std::max(s, t) + 1 : 0;
    case Op::ADDIU:
        return in.simm() == 0 ? s : 0;
    case Op::SLL:
        return t && t + in.sa <= 32 ? static_cast<uint8_t>(t + in.sa) : 0;
    case Op::SRA:
        // A word below 2^31 shifts as SRL shifts it.
        if (!t || t > 31) return 0;
        return t > in.sa ? static_cast<uint8_t>(t - in.sa) : 1;
    case Op::SRL:
        if (in.sa == 0) return t;
        return narrower(static_cast<uint8_t>(32 - in.sa), t > in.sa ? static_cast<uint8_t>(t - in.sa) : t ? 1 : 0);
    case Op::LBU:
        return 8;
    case Op::LHU:
        return 16;
    case Op::SLT:
    case Op::SLTU:
    case Op::SLTI:
    case Op::SLTIU:
        return 1;
    default:
        return 0;
    }
}

FpuRange range_of(int quantum, int top, int bits) {
    return {static_cast<int16_t>(quantum), static_cast<int16_t>(top),
            static_cast<uint8_t>(std::clamp(bits, 1, 24))};
}

// Nonzero values of the range are floats of exponent 1-254: 2^-126 at least, 2^127 at most.
bool in_float_range(int quantum, int top) {
    return quantum >= -126 && top <= 127;
}

} // namespace

FpuRange float_range(uint32_t bits) {
    const int e = (bits >> 23) & 0xFF;
    if (e == 0 || e == 255) return {};
    const uint32_t m = (bits & 0x7FFFFFu) | 0x800000u;
    const int zeros = __builtin_ctz(m);
    const int quantum = e - 150 + zeros, significant = bit_length(m >> zeros);
    return range_of(quantum, significant == 1 ? quantum : quantum + significant, significant);
}

FpuRange fpu_range(const ValueFacts& facts, int f) {
    return (facts.constant >> f) & 1 ? float_range(facts.constant_bits[f]) : facts.fpu[f];
}

namespace {

// A zero only: no nonzero value, so every bound holds; far enough out that sums of such bounds stay in int16_t.
constexpr int16_t kEmptyLow = 1000, kEmptyHigh = -1000;

FpuBound bound_of(int lo, int hi, int grid, bool nonzero = false, bool sign_clear = false) {
    return {static_cast<int16_t>(lo), static_cast<int16_t>(hi), static_cast<int16_t>(grid), true, nonzero, sign_clear};
}

// Nonzero values at least 2^-126 (nothing flushes) and below 2^128 (a truncated value there has exponent at most
// 254: nothing clamps).
bool bound_in_range(const FpuBound& b) {
    return b.lo >= -126 && b.hi <= 128;
}

FpuBound constant_bound(uint32_t bits) {
    const int e = (bits >> 23) & 0xFF;
    if (e == 255) return {};
    const bool sign_clear = !(bits >> 31);
    if (e == 0) return bound_of(kEmptyLow, kEmptyHigh, kEmptyLow, false, sign_clear);
    const FpuRange r = float_range(bits);
    return bound_of(e - 127, e - 126, r.quantum, true, sign_clear);
}

} // namespace

FpuBound fpu_bound(const ValueFacts& facts, int f) {
    return (facts.constant >> f) & 1 ? constant_bound(facts.constant_bits[f]) : facts.bound[f];
}

namespace {

bool zero_bound(const FpuBound& x) {
    return x.lo >= kEmptyLow / 2 && x.hi <= kEmptyHigh / 2;
}

// A zero only where the bounds say so, and unknown where some nonzero result may clamp or flush.
FpuBound in_range_or_unknown(const FpuBound& r) {
    if (r.lo >= kEmptyLow / 2 && r.hi <= kEmptyHigh / 2)
        return bound_of(kEmptyLow, kEmptyHigh, kEmptyLow, false, r.sign_clear);
    return bound_in_range(r) ? r : FpuBound{};
}

FpuBound product_bound(const FpuBound& a, const FpuBound& b, bool square, bool long_product) {
    // |a b| at least 2^(lo_a + lo_b) and below 2^(hi_a + hi_b); truncated, or one unit short (never a power
    // of two, whose ft has no bit 1), it stays a float at least that: a multiple of 2^(lo - 23). A product
    // that is never short (never_short) is also a multiple of the operands' grids. A zero
    // operand gives a zero.
    const int lo = std::clamp(a.lo + b.lo, -2000, 2000);
    // In range, a product of nonzero values is nonzero; the sign bit is the operands' exclusive or.
    return in_range_or_unknown(bound_of(lo, std::clamp(a.hi + b.hi, -2000, 2000),
                                        long_product ? std::max(a.grid + b.grid, lo - 23) : lo - 23,
                                        a.nonzero && b.nonzero, square || (a.sign_clear && b.sign_clear)));
}

// one_sign: the sum's operands are of one sign, sign_clear that sign's bit.
FpuBound sum_bound(const FpuBound& a, const FpuBound& b, bool one_sign, bool sign_clear) {
    if (one_sign)
        // At least the larger operand (the other, where one is a zero), below twice the larger bound; the
        // adder's result is the truncated exact sum, or the larger operand where it drops the smaller. Nonzero
        // where either is, and of their sign.
        return in_range_or_unknown(bound_of(std::min(a.lo, b.lo), std::max(a.hi, b.hi) + 1, std::min(a.grid, b.grid),
                                            a.nonzero || b.nonzero, sign_clear));
    // A difference may cancel down to the common grid: a nonzero result is a multiple of it.
    const int grid = std::min(a.grid, b.grid);
    return in_range_or_unknown(bound_of(grid, std::max(a.hi, b.hi) + 1, grid));
}

bool near_bounds(const FpuBound& a, const FpuBound& b) {
    if (zero_bound(a) || zero_bound(b)) return true;
    // Nonzero exponents: lo to hi - 1.
    return a.hi - 1 - b.lo <= 24 && b.hi - 1 - a.lo <= 24;
}

// Whether a product with ft as its multiplier is never short (see never_short).
bool long_multiplier(const ValueFacts& facts, int fs, int ft) {
    if (fs == ft) return true;
    if ((facts.constant >> ft) & 1) return (facts.constant_bits[ft] & 2) == 0;
    if ((facts.bit1_clear >> ft) & 1) return true;
    const FpuBound b = facts.bound[ft];
    if (!b.known) return false;
    // A zero only, or nonzero values of exponent at most hi - 1 whose mantissas are multiples of
    // 2^(grid - (hi - 1) + 23), at least 4.
    return zero_bound(b) || b.hi <= b.grid + 22;
}

} // namespace

FpuBound bounded_result(const Instruction& in, const ValueFacts& facts) {
    if (in.op != Op::MUL_S && in.op != Op::ADD_S && in.op != Op::SUB_S) return {};
    const FpuBound a = fpu_bound(facts, in.fs()), b = fpu_bound(facts, in.ft());
    if (!a.known || !b.known) return {};
    if (in.op == Op::MUL_S) return product_bound(a, b, in.fs() == in.ft(), kiro::never_short(in, facts));
    return sum_bound(a, b, same_sign_sum(in, facts), fpu_sign(facts, in.fs()) == 1);
}

bool accumulator_form(const Instruction& in) {
    switch (in.op) {
    case Op::MULA_S:
    case Op::ADDA_S:
    case Op::SUBA_S:
    case Op::MADDA_S:
    case Op::MSUBA_S:
    case Op::MADD_S:
    case Op::MSUB_S:
        return true;
    default:
        return false;
    }
}

AccumulatedBound accumulated_bound(const Instruction& in, const ValueFacts& facts) {
    const bool sub = in.op == Op::SUBA_S || in.op == Op::MSUBA_S || in.op == Op::MSUB_S;
    if (!accumulator_form(in)) return {};
    const FpuBound a = fpu_bound(facts, in.fs()), b = fpu_bound(facts, in.ft());
    if (!a.known || !b.known) return {};
    AccumulatedBound r;
    if (in.op == Op::ADDA_S || in.op == Op::SUBA_S) {
        const int s = fpu_sign(facts, in.fs()), t = fpu_sign(facts, in.ft());
        const bool one_sign = (!sub && in.fs() == in.ft()) || (s != 0 && s == (sub ? -t : t));
        r.result = sum_bound(a, b, one_sign, s == 1);
        r.near = one_sign || near_bounds(a, b);
        return r;
    }
    r.product = true;
    r.long_product = long_multiplier(facts, in.fs(), in.ft());
    FpuBound p = product_bound(a, b, in.fs() == in.ft(), r.long_product);
    if (in.op == Op::MULA_S || !p.known || !facts.acc.known) {
        r.result = in.op == Op::MULA_S ? p : FpuBound{};
        return r;
    }
    // The product's sign: a square's is clear, else the operands' exclusive or where both are known; taken
    // away, the other.
    const int s = fpu_sign(facts, in.fs()), t = fpu_sign(facts, in.ft());
    int ps = in.fs() == in.ft() ? 1 : s * t;
    if (sub) {
        ps = -ps;
        p.sign_clear = false;
    }
    const int as = facts.acc.sign_clear ? 1 : 0;
    const bool one_sign = as != 0 && as == ps;
    r.result = sum_bound(facts.acc, p, one_sign, as == 1);
    r.near = one_sign || near_bounds(facts.acc, p);
    return r;
}

bool never_short(const Instruction& in, const ValueFacts& facts) {
    return in.op == Op::MUL_S && long_multiplier(facts, in.fs(), in.ft());
}

FpuBound proven_bound(const ScanWidth& k) {
    return bound_of(-k.low, k.high, -k.low - 23);
}

bool bound_within(const FpuBound& b, const ScanWidth& k) {
    if (!b.known) return false;
    if (b.lo >= kEmptyLow / 2 && b.hi <= kEmptyHigh / 2) return true;
    return b.lo >= -k.low && b.hi <= k.high;
}

bool near_sum(const Instruction& in, const ValueFacts& facts) {
    if (in.op != Op::ADD_S && in.op != Op::SUB_S) return false;
    const FpuBound a = fpu_bound(facts, in.fs()), b = fpu_bound(facts, in.ft());
    return a.known && b.known && near_bounds(a, b);
}

int fpu_sign(const ValueFacts& facts, int f) {
    if ((facts.constant >> f) & 1) return (facts.constant_bits[f] >> 31) ? -1 : 1;
    if (!facts.fpu_sign[f] && facts.bound[f].known && facts.bound[f].sign_clear) return 1;
    return facts.fpu_sign[f];
}

bool same_sign_sum(const Instruction& in, const ValueFacts& facts) {
    // A value added to itself, whatever its sign.
    if (in.op == Op::ADD_S && in.fs() == in.ft()) return true;
    const int s = fpu_sign(facts, in.fs()), t = fpu_sign(facts, in.ft());
    if (in.op == Op::ADD_S) return s != 0 && s == t;
    if (in.op == Op::SUB_S) return s != 0 && s == -t;
    return false;
}

namespace {

// The sign bit of the instruction's FPU result, where its operands' say it. The console's products and
// quotients (zeros, clamped and flushed results too) take the exclusive or of their operands' signs, a
// square is never negative, and a sum of one sign keeps it.
int result_sign(const Instruction& in, const ValueFacts& facts) {
    const int s = fpu_sign(facts, in.fs()), t = fpu_sign(facts, in.ft());
    switch (in.op) {
    case Op::MUL_S:
    case Op::DIV_S:
        if (in.fs() == in.ft()) return 1;
        return s && t ? s * t : 0;
    case Op::ADD_S:
    case Op::SUB_S:
        return same_sign_sum(in, facts) ? s : 0;
    case Op::SQRT_S:
    case Op::ABS_S:
        return 1;
    case Op::NEG_S:
        return -s;
    case Op::MOV_S:
        return s;
    case Op::CVT_S_W: {
        const int bits = facts.float_word_bits[in.fs()];
        return bits >= 1 && bits <= 31 ? 1 : 0;
    }
    case Op::MTC1: {
        const int bits = word_bits(facts, in.rt);
        return bits >= 1 && bits <= 31 ? 1 : 0;
    }
    default:
        return 0;
    }
}

} // namespace

FpuRange exact_result(const Instruction& in, const ValueFacts& facts) {
    if (in.op == Op::CVT_S_W) {
        const int bits = facts.float_word_bits[in.fs()];
        if (bits >= 1 && bits <= 24) return range_of(0, bits, bits);
        const int magnitude = facts.float_magnitude_bits[in.fs()];
        return magnitude >= 1 && magnitude <= 24 ? range_of(0, magnitude, magnitude) : FpuRange{};
    }
    if (in.op != Op::MUL_S && in.op != Op::ADD_S && in.op != Op::SUB_S) return {};
    const FpuRange a = fpu_range(facts, in.fs()), b = fpu_range(facts, in.ft());
    if (!a.known() || !b.known()) return {};
    if (in.op == Op::MUL_S) {
        // The multiplier's product falls short of the exact one where bit 1 of ft's mantissa is set, which an
        // ft of at most 22 significant bits never has.
        if (b.bits > 22) return {};
        // A power of two (one significant bit) scales the other operand, a float, exactly.
        const int bits = a.bits == 1 ? b.bits : b.bits == 1 ? a.bits : a.bits + b.bits;
        const int quantum = a.quantum + b.quantum, top = a.top + b.top;
        return bits <= 24 && in_float_range(quantum, top) ? range_of(quantum, top, bits) : FpuRange{};
    }
    // A sum of multiples of the finer quantum, at most twice the larger top: at most 24 bits from the quantum
    // to the top leaves it a float, and its operands at most 23 exponents apart, where the console keeps
    // every bit of both.
    const int quantum = std::min(a.quantum, b.quantum), top = std::max(a.top, b.top) + 1;
    return top - quantum <= 24 && in_float_range(quantum, top) ? range_of(quantum, top, top - quantum)
                                                             : FpuRange{};
}

void update_facts(const Instruction& in, ValueFacts& facts) {
    bool member = false;
    run_member_writes(in, member);
    if (!member) {
        facts = {};
        return;
    }
    const OpFacts& f = op_facts(in.op);
    const uint32_t writes = general_registers(in, f.writes) & ~1u;
    const uint32_t float_writes = float_registers(in, f.writes);
    const uint8_t word = result_word_bits(in, facts);
    const uint8_t magnitude = result_magnitude_bits(in, facts, word);
    uint8_t float_magnitude = 0;
    FpuRange range = exact_result(in, facts);
    FpuBound bound = bounded_result(in, facts);
    const int sign = result_sign(in, facts);
    uint8_t float_word = 0;
    bool constant = false;
    uint32_t constant_bits = 0;
    bool bit1_clear = false;
    switch (in.op) {
    case Op::MTC1:
        float_word = word_bits(facts, in.rt);
        float_magnitude = in.rt == 0 ? 1 : facts.magnitude_bits[in.rt];
        break;
    case Op::CVT_S_W:
        // Truncated or not, a converted word is an integer of at most 2^31 in magnitude.
        if (!range.known()) range = range_of(0, 31, 24);
        // An integer: at least 1 where nonzero, at most 2^31.
        bound = bound_of(0, 32, 0);
        break;
    case Op::MOV_S:
        bound = facts.bound[in.fs()];
        range = facts.fpu[in.fs()];
        float_word = facts.float_word_bits[in.fs()];
        float_magnitude = facts.float_magnitude_bits[in.fs()];
        constant = (facts.constant >> in.fs()) & 1;
        constant_bits = facts.constant_bits[in.fs()];
        bit1_clear = (facts.bit1_clear >> in.fs()) & 1;
        break;
    case Op::NEG_S:
    case Op::ABS_S:
        range = fpu_range(facts, in.fs());
        bit1_clear = (facts.bit1_clear >> in.fs()) & 1;
        bound = sign_moved(in, fpu_bound(facts, in.fs()));
        break;
    case Op::DIV_S:
        bound = quotient_bound(in, facts);
        break;
    case Op::SQRT_S:
        bound = root_bound(in, facts);
        break;
    case Op::RSQRT_S:
        bound = reciprocal_root_bound(in, facts);
        break;
    case Op::LWC1:
        if ((facts.proven_bases >> in.rs) & 1) bound = proven_bound(facts.proven_k);
        bit1_clear = (facts.measured_bases >> in.rs) & 1;
        break;
    case Op::MADD_S:
    case Op::MSUB_S:
        bound = accumulated_bound(in, facts).result;
        break;
    case Op::MULA_S:
    case Op::ADDA_S:
    case Op::SUBA_S:
    case Op::MADDA_S:
    case Op::MSUBA_S:
        facts.acc = accumulated_bound(in, facts).result;
        break;
    default:
        break;
    }
    for (int r = 1; r < 32; ++r)
        if ((writes >> r) & 1) {
            facts.word_bits[r] = word;
            facts.magnitude_bits[r] = magnitude;
        }
    for (int r = 0; r < 32; ++r)
        if ((float_writes >> r) & 1) {
            facts.fpu[r] = range;
            facts.float_word_bits[r] = float_word;
            facts.float_magnitude_bits[r] = float_magnitude;
            facts.constant = (facts.constant & ~(1u << r)) | (constant ? 1u << r : 0u);
            facts.constant_bits[r] = constant_bits;
            facts.fpu_sign[r] = static_cast<int8_t>(sign);
            facts.bound[r] = bound;
            facts.bit1_clear = (facts.bit1_clear & ~(1u << r)) | (bit1_clear ? 1u << r : 0u);
        }
}

uint32_t loop_fpu_constants(const ProgramAnalysis& analysis, const GuestFunction& f, uint32_t head, uint32_t end,
                            const std::vector<std::pair<uint32_t, uint32_t>>& more, std::array<uint32_t, 32>& bits) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges = more;
    ranges.emplace_back(head, end);
    uint32_t read = 0, written = 0;
    for (const auto& [from, to] : ranges)
        for (uint32_t a = from; a < to; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in) return 0;
            if (in->op == Op::MUL_S || in->op == Op::ADD_S || in->op == Op::SUB_S || accumulator_form(*in) ||
                in->op == Op::RSQRT_S)
                read |= (1u << in->fs()) | (1u << in->ft());
            // A clamp's limits: what the compare proves on its ways (value_spans.h) and the value moved in.
            if (in->op == Op::C_LT_S || in->op == Op::C_LE_S) read |= (1u << in->fs()) | (1u << in->ft());
            if (in->op == Op::MOV_S) read |= 1u << in->fs();
            written |= float_registers(*in, op_facts(in->op).writes);
        }
    uint32_t known = 0;
    for (int r = 0; r < 32; ++r) {
        if (!((read & ~written) >> r & 1)) continue;
        // The write nearest before the loop, which the way in by falling through would bring; through a MOV.S
        // (gcc copies a constant it keeps elsewhere), the write nearest before that of its source.
        int from = r;
        for (uint32_t a = head; a > f.start;) {
            a -= 4;
            const Instruction* in = analysis.instruction_at(a);
            if (!in || !((float_registers(*in, op_facts(in->op).writes) >> from) & 1)) continue;
            if (in->op == Op::MOV_S && in->fs() != from) {
                from = in->fs();
                continue;
            }
            const auto it = analysis.fpu_constant_writes.find(a);
            if (it != analysis.fpu_constant_writes.end() && float_range(it->second).known()) {
                known |= 1u << r;
                bits[r] = it->second;
            }
            break;
        }
    }
    return known;
}

} // namespace kiro
