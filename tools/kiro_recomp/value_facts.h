// What the recompiler knows of register values along straight code, beyond their forms: words of few bits,
// and FPU values whose every product or sum the host's doubles give exactly. An operation of such values
// that stays in the float range needs no truncation, no test and no slow path.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/scan_width.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace kiro {

// A value that is 0 or a multiple of 2^quantum at most 2^top in magnitude, of at most `bits` significant
// bits (0: nothing known).
struct FpuRange {
    int16_t quantum = 0, top = 0;
    uint8_t bits = 0;
    bool known() const { return bits != 0; }
};

// A value that is a zero (any zero exponent) or a float of magnitude 2^lo to 2^hi (exclusive) and a multiple
// of 2^grid (a zero only: lo far above hi, so that every bound holds). Exponent 255 never: hi is at most 128
// (but in a loop proof's states, where a loose quotient holds 129 until a compare narrows it).
// nonzero: never a zero; sign_clear: its sign bit is clear (+0 or a positive value).
struct FpuBound {
    int16_t lo = 0, hi = 0, grid = 0;
    bool known = false;
    bool nonzero = false, sign_clear = false;
};

struct ValueFacts {
    std::array<uint8_t, 32> word_bits{};       // rn's low word is below 2^word_bits[n] (0: unknown)
    std::array<uint8_t, 32> float_word_bits{}; // the same of fn's bits, moved there by MTC1
    // rn's low word as a signed integer has a magnitude below 2^magnitude_bits[n] (0: unknown), and the same of
    // fn's bits moved there by MTC1: such a word of at most 24 converts exactly, whatever its sign.
    std::array<uint8_t, 32> magnitude_bits{};
    std::array<uint8_t, 32> float_magnitude_bits{};
    std::array<FpuRange, 32> fpu{};
    // An access off rn is written as rdram + rm plus the difference, m = offset_from[n] (0: none): rm, which a
    // loop's check found inside RDRAM and no pass writes, then gives the host one base it keeps across passes.
    std::array<uint8_t, 32> offset_from{};
    uint32_t constant = 0;                      // FPU registers whose bits are known (constant_bits)
    std::array<uint32_t, 32> constant_bits{};
    std::array<int8_t, 32> fpu_sign{};          // fn's sign bit: 1 clear, -1 set, 0 unknown
    std::array<FpuBound, 32> bound{};
    // In a loop copy whose loads are proven (loop_ranges.h): LWC1 off these bases gives a word that is an
    // exact zero or a float of magnitude 2^-proven_k.low to 2^proven_k.high.
    uint32_t proven_bases = 0;
    ScanWidth proven_k;
    // The LWC1 here loads back a word the pass stored that is an exact zero or a float in range
    // (LoopProof::exact_reloads).
    bool exact_reload = false;
    // In a proven copy whose way in found every word of some tables with mantissa bit 1 clear: the LWC1 here off
    // these bases gives such a word, and bit1_clear holds the FPU registers that hold one.
    uint32_t measured_bases = 0, bit1_clear = 0;
    // The sum here is one whose operands that way in also found near (measured_sums.h).
    bool measured_near = false;
    // The sum here is one of a table of sums (LoopProof::table_sum_writers), whose words often start as zeros.
    bool zeroed_sum = false;
    // FPU registers the copy holds as host floats (loop_zN), summed under round toward zero (zero_rounding.h).
    uint32_t zero_sums = 0;
    // The instruction runs with the host rounding toward zero (in such a copy's passes): its bounded products
    // and sums take the host's float forms.
    bool round_zero = false;
    // The MUL.S here shares its ft with another product of its straight run (shared_multipliers.h).
    bool shared_multiplier = false;
    // The DIV.S, SQRT.S or sum of one sign here has only readers that take its result in float registers
    // (float_readers.h).
    bool read_as_float = false;
    // ACC's bound, where a proven copy's bounds reach it (loop_ranges.h); unknown elsewhere.
    FpuBound acc{};
    // In a proven copy's lane groups: the test of this instruction's result that their forms rest on
    // (lane_facts.h); unknown: none.
    FpuBound lane_test{};
};

// The range of an FPU register: its own, or that of its known constant.
FpuRange fpu_range(const ValueFacts& facts, int f);
// The range of a float of these bits; unknown for zero exponents and exponent 255.
FpuRange float_range(uint32_t bits);
// The exact result of CVT.S.W, MUL.S, ADD.S or SUB.S when the host's double is exact and a normal float
// (or zero); unknown otherwise, and for every other operation.
FpuRange exact_result(const Instruction& in, const ValueFacts& facts);

// The bound of an FPU register: its own, or that of its known constant.
FpuBound fpu_bound(const ValueFacts& facts, int f);
// The bound of the result of MUL.S, ADD.S or SUB.S of bounded operands where every nonzero result is then
// proven to lie in [2^-126, 2^128) (no clamp, no flush, no flag); unknown otherwise.
FpuBound bounded_result(const Instruction& in, const ValueFacts& facts);

// The ACC forms (MULA, ADDA, SUBA, MADDA, MSUBA, MADD.S, MSUB.S) are a product and a sum, each as MUL.S and
// ADD.S or SUB.S take them. result: the bound of what the form writes (ACC, or fd for MADD.S and MSUB.S) where
// its product and its sum stay in range (no clamp, no flush, no flag); unknown otherwise. long_product: its
// product is never short; near: its sum's nonzero operands lie at most 24 exponents apart or are of one sign.
struct AccumulatedBound {
    FpuBound result;
    bool product = false, long_product = false, near = false;
};
AccumulatedBound accumulated_bound(const Instruction& in, const ValueFacts& facts);
bool accumulator_form(const Instruction& in);

// Whether MUL.S is never one unit short (fpu_product_short): a square, or an ft whose every value has mantissa
// bit 1 clear (a known constant's bits say so; a bound's values below 2^hi and multiples of 2^grid with
// hi <= grid + 22 have at most 22 significant bits; a word the way in found so, bit1_clear), or a zero.
bool never_short(const Instruction& in, const ValueFacts& facts);

// The bound of a word proven to be an exact zero or a float of magnitude 2^-k.low to 2^k.high (exclusive).
FpuBound proven_bound(const ScanWidth& k);
// Whether the bound of the register is proven for a range test of k: its nonzero values lie in
// [2^-k.low, 2^k.high) (what it holds, stored, passes that test again; zeros are exact only where the bound
// says so).
bool bound_within(const FpuBound& b, const ScanWidth& k);
// Whether ADD.S or SUB.S of bounded operands has nonzero operands at most 24 exponents apart (or a zero
// operand): the double sum is then exact.
bool near_sum(const Instruction& in, const ValueFacts& facts);

// The sign bit of an FPU register as fpu_sign has it, or that of its known constant.
int fpu_sign(const ValueFacts& facts, int f);
// Whether ADD.S adds, or SUB.S takes away, values whose sign bits make it a sum of one sign.
bool same_sign_sum(const Instruction& in, const ValueFacts& facts);

// The facts after the instruction, one that a straight run may hold (the rest forget everything).
void update_facts(const Instruction& in, ValueFacts& facts);

// FPU registers that a loop's body [head, end) and the blocks its checked copy also holds (more, [start, end)
// each) read in products and sums, compares and moves and never write, with the bits
// that the write nearest before the loop gives each where that is an LWC1 of read-only data or an MTC1 of a
// constant the straight code before it builds (fpu_constant_writes). A guess: the loop checks it on the way
// into its checked copy.
uint32_t loop_fpu_constants(const ProgramAnalysis& analysis, const GuestFunction& f, uint32_t head, uint32_t end,
                            const std::vector<std::pair<uint32_t, uint32_t>>& more, std::array<uint32_t, 32>& bits);

} // namespace kiro
