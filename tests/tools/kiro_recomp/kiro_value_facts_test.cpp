// What the recompiler proves of FPU values: the bounds under which a product or a sum can neither clamp nor
// flush, at their edges.
#include "common/r5900/r5900_decoder.h"
#include "tools/kiro_recomp/value_facts.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// fd = fs op ft in single precision (COP1, format S): op 0 ADD.S, 1 SUB.S, 2 MUL.S.
kiro::Instruction cop1_s(uint32_t op, int fd, int fs, int ft) {
    const uint32_t word = 0x11u << 26 | 0x10u << 21 | uint32_t(ft) << 16 | uint32_t(fs) << 11 | uint32_t(fd) << 6 | op;
    return kiro::decode_instruction(0x00100000, word);
}

kiro::ValueFacts constants(uint32_t f1, uint32_t f2) {
    kiro::ValueFacts facts;
    facts.constant = 0b110;
    facts.constant_bits[1] = f1;
    facts.constant_bits[2] = f2;
    return facts;
}

TEST(FpuBounds, ProductsAndSumsAreBoundedOnlyWhereNoResultCanClampOrFlush) {
    constexpr uint32_t kAdd = 0, kSub = 1, kMul = 2;
    struct Case {
        const char* what;
        uint32_t op, f1, f2;
        bool bounded;
    };
    const Case cases[] = {
        {"2^-63 squared is the smallest normal", kMul, 0x20000000, 0x20000000, true},
        {"2^-64 times 2^-63 may flush", kMul, 0x1F800000, 0x20000000, false},
        {"just below 2^64 times just below 2^64 stays below 2^128", kMul, 0x5F7FFFFF, 0x5F7FFFFF, true},
        {"just below 2^64 times 2^64 may clamp", kMul, 0x5F7FFFFF, 0x5F800000, false},
        {"a zero times the largest value is a zero", kMul, 0x80000000, 0x7F7FFFFF, true},
        {"exponent 255 is never bounded", kMul, 0x7F800000, 0x3F800000, false},
        {"a sum of one sign below 2^127 twice", kAdd, 0x7E800000, 0x7E800000, true},
        {"a sum of one sign that may reach 2^128", kAdd, 0x7F000000, 0x3F800000, false},
        {"a difference that cancels to the smallest normal's grid", kSub, 0x0C000000, 0x0C000001, true},
        {"a difference whose grid lies below the smallest normal", kSub, 0x0B800000, 0x0B800001, false},
        {"a sum of signs that may cancel below 2^-126", kAdd, 0x0B800000, 0x8B800001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.bounded, kiro::bounded_result(cop1_s(c.op, 3, 1, 2), constants(c.f1, c.f2)).known);
    }
}

// Bounds follow a chain: a converted word (an integer below 2^31) scaled by constants stays bounded, and a
// product of such results past the range does not.
TEST(FpuBounds, ChainsOfConvertedWordsKeepTheirBounds) {
    kiro::ValueFacts facts = constants(0x3D800000, 0x4F000000); // 2^-4, 2^31
    // CVT.S.W f4, f5 (format W, function 0x20)
    kiro::update_facts(kiro::decode_instruction(0x00100000, 0x11u << 26 | 0x14u << 21 | 5u << 11 | 4u << 6 | 0x20),
                       facts);
    ASSERT_TRUE(kiro::fpu_bound(facts, 4).known);
    const kiro::Instruction scale = cop1_s(2, 6, 4, 1), sum = cop1_s(0, 7, 6, 1), big = cop1_s(2, 8, 7, 2);
    EXPECT_TRUE(kiro::bounded_result(scale, facts).known);
    kiro::update_facts(scale, facts);
    EXPECT_TRUE(kiro::bounded_result(sum, facts).known);
    kiro::update_facts(sum, facts);
    EXPECT_TRUE(kiro::bounded_result(big, facts).known);
    kiro::update_facts(big, facts);
    // Below 2^60: its square stays below 2^120, the square of that may pass 2^128.
    const kiro::Instruction square = cop1_s(2, 8, 8, 8);
    EXPECT_TRUE(kiro::bounded_result(square, facts).known);
    kiro::update_facts(square, facts);
    EXPECT_FALSE(kiro::bounded_result(cop1_s(2, 8, 8, 8), facts).known);
}

// Proven words (zeros or floats of magnitude 2^-k to 2^k) from a loop's loads: which sums of them and of their
// products have nonzero operands at most 24 exponents apart, so that their double sum is exact, at the edge.
TEST(FpuBounds, SumsOfProvenWordsAreNearOnlyWithinTwentyFourExponents) {
    struct Case {
        const char* what;
        int k;
        bool product; // the first operand is the product of two proven words
        bool near;
    };
    const Case cases[] = {
        {"2^-12 to 2^12: at most 23 apart", 12, false, true},
        {"2^-13 to 2^13: up to 25 apart", 13, false, false},
        {"a product of 2^-8 to 2^8 words with one of them: at most 23 apart", 8, true, true},
        {"a product of 2^-9 to 2^9 words with one of them: up to 26 apart", 9, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kiro::ValueFacts facts;
        for (int f : {1, 2, 4}) facts.bound[f] = kiro::proven_bound(kiro::ScanWidth::both(c.k));
        if (c.product) {
            const kiro::Instruction mul = cop1_s(2, 1, 2, 4);
            ASSERT_TRUE(kiro::bounded_result(mul, facts).known);
            kiro::update_facts(mul, facts);
        }
        EXPECT_EQ(c.near, kiro::near_sum(cop1_s(0, 3, 1, 2), facts));
        EXPECT_EQ(c.near, kiro::near_sum(cop1_s(1, 3, 2, 1), facts));
        // A zero leaves the other as it is.
        facts.bound[5] = {1000, -1000, 1000, true};
        EXPECT_TRUE(kiro::near_sum(cop1_s(0, 3, 1, 5), facts));
    }
    EXPECT_TRUE(kiro::bound_within(kiro::proven_bound(kiro::ScanWidth::both(20)), kiro::ScanWidth::both(20)));
    EXPECT_FALSE(kiro::bound_within(kiro::proven_bound(kiro::ScanWidth::both(21)), kiro::ScanWidth::both(20)));
    // Each end apart: a band within another holds at both, one past either end at neither.
    const kiro::ScanWidth band{12, 8};
    EXPECT_TRUE(kiro::bound_within(kiro::proven_bound(band), band));
    EXPECT_TRUE(kiro::bound_within(kiro::proven_bound(kiro::ScanWidth::both(8)), band));
    EXPECT_FALSE(kiro::bound_within(kiro::proven_bound({13, 8}), band));
    EXPECT_FALSE(kiro::bound_within(kiro::proven_bound({12, 9}), band));
    EXPECT_FALSE(kiro::bound_within(kiro::proven_bound(kiro::ScanWidth::both(12)), band));
    const kiro::FpuBound b = kiro::proven_bound(band);
    EXPECT_EQ(-12, b.lo);
    EXPECT_EQ(8, b.hi);
    EXPECT_EQ(-12 - 23, b.grid);
}

} // namespace
