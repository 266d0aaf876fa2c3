// Dot products of a row with several columns, four lanes at a time in host doubles: wherever the lanes take
// the steps, every sum, the last product and the last operands are the console's (the complete rules, step
// by step, with no flag set); where a step needs the rules' own paths, they decline.
#include "sdk/r5900/kiro_ops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kiro_guest;

// Results are compared as hex text so that a failure shows the bit patterns; 0 and 0x80000000
// differ here although they are equal as floats.
std::string hex(uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// Copies the representation without converting the value: 1.0f becomes 0x3F800000.
uint32_t bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// The rules, lane by lane in the guest's order: the sums, the last lane's last product, and whether any
// step set O or U.
struct Rules {
    // One final sum per lane, in lane order.
    std::vector<uint32_t> sums;
    uint32_t product = 0;
    bool flagged = false;
};
// The reference the lanes are measured against. It finishes one lane over all passes before
// starting the next, so the product left at the end belongs to the last lane's last pass, which is
// what DotLast must report.
Rules rules(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t passes, uint32_t lanes,
            bool a_is_ft) {
    Rules r;
    for (uint32_t l = 0; l < lanes; ++l) {
        uint32_t sum = 0;
        for (uint32_t k = 0; k < passes; ++k) {
            uint32_t flags;
            const uint32_t x = a[k], y = b[k * lanes + l];
            // The second argument is ft. The order is kept because the console's product can
            // depend on which operand is ft, so swapping them may change the low bit.
            r.product = a_is_ft ? fpu_mul_slow(y, x, flags) : fpu_mul_slow(x, y, flags);
            // Flags are gathered after the multiply and again after the add, because both calls
            // write the same variable.
            r.flagged |= flags != 0;
            sum = fpu_add_slow(sum, r.product, flags);
            r.flagged |= flags != 0;
        }
        r.sums.push_back(sum);
    }
    return r;
}

// a[k] and b[k][l] (row-major, lanes words a row) as a case makes them.
using Fill = std::function<void(std::mt19937&, uint32_t passes, uint32_t lanes, std::vector<uint32_t>& a,
                                std::vector<uint32_t>& b)>;

// Keeps a random sign and fraction and sets the exponent from the inclusive range. With -2 and 2
// the biased exponent is 125 to 129, so magnitudes run from 0.25 to just below 8. The range must
// stay within -126 to 127 for the value to be a normal number.
uint32_t random_float(std::mt19937& g, int low_exponent, int high_exponent) {
    const uint32_t e = static_cast<uint32_t>(127 + std::uniform_int_distribution<int>(low_exponent, high_exponent)(g));
    return (g() & 0x807FFFFFu) | (e << 23);
}

// Runs each case in each shape with eight seeds and both operand orders. A case says whether the
// lanes must run, must decline or may do either; whenever they run, their results are compared
// with the reference.
TEST(DotLanes, TakeOnlyStepsWhoseResultsAreTheRules) {
    enum Expect { kRuns, kDeclines, kEither }; // for every shape (kDeclines: of more than one pass)
    struct Case {
        const char* what;
        Expect expect;
        Fill fill;
    };
    const Case cases[] = {
        {"ordinary values like the benchmark's", kRuns,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // Row values are multiples of 1/16 up to 15.9375 and column values multiples of 1/32
             // from -2 to 5.96875. Products are therefore multiples of 1/512, at most 255 * 191 =
             // 48705 of them; 64 passes give at most 3117120, below 2^24, so no step has to round.
             for (uint32_t& v : a)
                 v = bits(float(g() & 0xFF) * 0.0625f);
             for (uint32_t& v : b)
                 v = bits(float((g() >> 8) & 0xFF) * 0.03125f - 2.0f);
         }},
        {"zeros of both signs among them, and zero products first", kRuns,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // About a third of the values become zero, with the sign taken from the generator's
             // top bit.
             for (uint32_t& v : a)
                 v = g() % 3 == 0 ? (g() & 0x80000000u) : bits(float(g() & 0xFF) * 0.0625f);
             for (uint32_t& v : b)
                 v = g() % 3 == 0 ? (g() & 0x80000000u) : bits(float((g() >> 8) & 0xFF) * 0.03125f - 2.0f);
             // A zero in the row's first word makes the first product of every lane a zero, its
             // sign set by the column's value.
             a[0] = 0x80000000u;
         }},
        {"sums that cancel to zero", kRuns,
         [](std::mt19937& g, uint32_t passes, uint32_t lanes, std::vector<uint32_t>& a,
            std::vector<uint32_t>& b) {
             for (uint32_t& v : a)
                 v = 0x3F800000u;
             // Each lane adds x and -x in turn. An even number of passes ends at zero, as with 16;
             // an odd number ends at x, as with 3.
             for (uint32_t l = 0; l < lanes; ++l) {
                 const uint32_t x = random_float(g, -20, 20);
                 for (uint32_t k = 0; k < passes; ++k)
                     b[k * lanes + l] = k % 2 ? x ^ 0x80000000u : x;
             }
         }},
        // 1.0 and 1.5 times values of bit 1 set, and those values times them: the product of an ft of bit 1
        // set is short where it is exact.
        {"ones, halves and one and a half by values of bit 1 set", kRuns,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // (positive, so that no sum cancels far below its terms; 0x3F2AAAAA times 1.5 is exact)
             const uint32_t simple[] = {0x3F800000u, 0x3F000000u, 0x3FC00000u, 0x40400000u, 0};
             // Bit 1 is the one of value 2. 0x3F2AAAAA has it already, and its significand
             // 0xAAAAAA times 1.5 is 0xFFFFFF, which still fits in 24 bits.
             const auto odd = [&] {
                 return g() % 2 ? 0x3F2AAAAAu : (random_float(g, -2, 2) & 0x7FFFFFFFu) | 2u;
             };
             for (uint32_t& v : a)
                 v = g() % 2 ? simple[g() % 5] : odd();
             for (uint32_t& v : b)
                 v = g() % 2 ? simple[g() % 5] : odd();
         }},
        {"operands just below 2^60", kRuns,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // The largest value under the bound. Products stay below 2^120, and as all are
             // positive, 64 of them stay below 2^126, short of overflow.
             for (uint32_t& v : a)
                 v = 0x5D7FFFFFu;
             for (uint32_t& v : b)
                 v = (g() % 2 ? 0x5D7FFFFFu : 0x5D400000u);
         }},
        {"operands of 2^-50", kRuns,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // Products are 2^-100 in magnitude, well above the smallest normal 2^-126. The random
             // signs of the row make the sums pass up and down through zero.
             for (uint32_t& v : a)
                 v = 0x26800000u | (g() & 0x80000000u);
             for (uint32_t& v : b)
                 v = 0x26800000u;
         }},
        {"values of any magnitude the lanes take", kEither,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // Exponents -50 to 59 span the range of the two cases above. Terms may lie far apart,
             // so the lanes may decline; what they do accept still has to match.
             for (uint32_t& v : a)
                 v = random_float(g, -50, 59);
             for (uint32_t& v : b)
                 v = random_float(g, -50, 59);
         }},
        {"a smaller term 25 exponents below, of the other sign", kDeclines,
         [](std::mt19937&, uint32_t passes, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             for (uint32_t& v : a)
                 v = 0x3F800000u;
             for (uint32_t& v : b)
                 v = 0x3F800000u;
             // 0xB3000001 is slightly more than 2^-25 in magnitude and negative. It meets a sum of
             // at least 1.0 in the last pass of the last lane only, so one difficult lane must
             // make the whole call decline. With a single pass there is no earlier sum to stand
             // against, hence the 1.0.
             b[b.size() - 1] = passes > 1 ? 0xB3000001u : 0x3F800000u;
         }},
        {"a denormal operand", kDeclines,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             for (uint32_t& v : a)
                 v = random_float(g, -4, 4);
             for (uint32_t& v : b)
                 v = random_float(g, -4, 4);
             // One denormal in the middle of B is enough; its neighbours are ordinary values.
             b[b.size() / 2] = 0x00000001u;
         }},
        {"an operand of exponent 255", kDeclines,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             for (uint32_t& v : a)
                 v = random_float(g, -4, 4);
             for (uint32_t& v : b)
                 v = random_float(g, -4, 4);
             // The host reads this pattern as infinity, while on the console exponent 255 is an
             // ordinary large number, so host arithmetic cannot stand in for it. Being in the
             // row's last word, it reaches every lane.
             a[a.size() - 1] = 0x7F800000u;
         }},
        // Past the operands' range the products or sums could clamp or flush: the lanes do not go there.
        {"operands just below 2^61", kDeclines,
         [](std::mt19937&, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // Products come close to 2^122, so 64 of them come close to 2^128, the end of the
             // host's single range.
             for (uint32_t& v : a)
                 v = 0x5DFFFFFFu;
             for (uint32_t& v : b)
                 v = 0x5DFFFFFFu;
         }},
        {"operands of 2^-64", kDeclines,
         [](std::mt19937&, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             // The product is 2^-128, below the smallest normal 2^-126.
             for (uint32_t& v : a)
                 v = 0x1F800000u;
             for (uint32_t& v : b)
                 v = 0x1F800000u;
         }},
        {"one operand of 2^60", kDeclines,
         [](std::mt19937& g, uint32_t, uint32_t, std::vector<uint32_t>& a, std::vector<uint32_t>& b) {
             for (uint32_t& v : a)
                 v = random_float(g, -4, 4);
             for (uint32_t& v : b)
                 v = random_float(g, -4, 4);
             // The very next pattern after 0x5D7FFFFF, which must be accepted, so the two cases
             // pin the bound from both sides. It affects only the first pass of the first lane.
             b[0] = 0x5D800000u;
         }},
    };
    struct Shape {
        uint32_t passes, lanes;
    };
    // Lane counts cover full groups of four (4, 16, 64) and leftovers of one (1, 5, 17) and three
    // (3, 63), with 3 having no full group at all. Pass counts are both even and odd.
    const Shape shapes[] = {{1, 1}, {16, 16}, {3, 5}, {7, 63}, {2, 17}, {64, 64}, {64, 4}, {5, 3}};
    for (const bool a_is_ft : {false, true}) {
        for (const Case& c : cases)
            for (const Shape& s : shapes)
                for (uint32_t seed = 0; seed < 8; ++seed) {
                    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(s.passes) + " passes, " +
                                 std::to_string(s.lanes) + " lanes, seed " + std::to_string(seed) +
                                 (a_is_ft ? ", the row's value as ft" : ", the column's value as ft"));
                    // Seeding afresh gives both operand orders the same values, and lets a failure
                    // be repeated from its trace.
                    std::mt19937 g(seed);
                    std::vector<uint32_t> a(s.passes), b(s.passes * s.lanes);
                    c.fill(g, s.passes, s.lanes, a, b);
                    // A row of A with a gap between its words and B's rows with a gap past each: the steps
                    // are the callers' strides.
                    std::vector<uint8_t> a_bytes(8 * s.passes), b_bytes(8 * s.passes * s.lanes + 16);
                    // A's words lie 8 bytes apart and B's rows 8 * lanes bytes apart, half of that
                    // being gap. With 5 lanes, row 1 starts at byte 40 and holds 20 bytes. The
                    // gaps are zero, so a wrong stride would pick up zeros in place of operands.
                    for (uint32_t k = 0; k < s.passes; ++k) {
                        std::memcpy(&a_bytes[8 * k], &a[k], 4);
                        std::memcpy(&b_bytes[8 * s.lanes * k], &b[k * s.lanes], 4 * s.lanes);
                    }
                    // The filler makes a lane that was never written show up as deadbeef in the
                    // comparison.
                    std::vector<uint32_t> sums(kDotMaxLanes, 0xDEADBEEFu);
                    DotLast last;
                    const bool run =
                        a_is_ft ? fpu_dot_lanes<true>(a_bytes.data(), 8, b_bytes.data(), 8 * s.lanes,
                                                      s.passes, s.lanes, sums.data(), last)
                                : fpu_dot_lanes<false>(a_bytes.data(), 8, b_bytes.data(), 8 * s.lanes,
                                                       s.passes, s.lanes, sums.data(), last);
                    const Rules want = rules(a, b, s.passes, s.lanes, a_is_ft);
                    if (c.expect == kRuns) {
                        EXPECT_TRUE(run);
                    }
                    // For a single pass no decision is demanded, but if the lanes run, the results
                    // below are still checked.
                    if (c.expect == kDeclines && s.passes > 1) {
                        EXPECT_FALSE(run);
                    }
                    // After a decline the sums and last are not looked at: nothing is expected of
                    // their contents.
                    if (!run) continue;
                    // The lanes return no flags, so accepting a step that sets one would lose it
                    // for the caller.
                    EXPECT_FALSE(want.flagged) << "the lanes took a step that sets O or U";
                    for (uint32_t l = 0; l < s.lanes; ++l)
                        EXPECT_EQ(hex(want.sums[l]), hex(sums[l])) << "lane " << l;
                    // The last lane's last pass is where the guest's order ends, so these four
                    // must be the state a lane-by-lane run would leave: the final sum and product,
                    // the row's last word and the last word of B.
                    EXPECT_EQ(hex(want.sums.back()), hex(last.sum));
                    EXPECT_EQ(hex(want.product), hex(last.product));
                    EXPECT_EQ(hex(a.back()), hex(last.a));
                    EXPECT_EQ(hex(b.back()), hex(last.b));
                }
    }
}

TEST(DotLanes, DeclineNestsPastTheirBounds) {
    // Zero operands are ones the lanes accept, so a refusal below can only come from the counts.
    // The buffers have room for one pass and one lane beyond the bounds.
    std::vector<uint8_t> a(4 * (kDotMaxPasses + 1), 0), b(4 * (kDotMaxPasses + 1) * (kDotMaxLanes + 1), 0);
    std::vector<uint32_t> sums(kDotMaxLanes + 1);
    DotLast last;
    // Both bounds are inclusive, and the largest passes and lanes are accepted together.
    EXPECT_TRUE(fpu_dot_lanes<false>(a.data(), 4, b.data(), 4 * kDotMaxLanes, kDotMaxPasses, kDotMaxLanes,
                                     sums.data(), last));
    // One count is exceeded at a time, with the other at 1, so each limit is tested by itself.
    EXPECT_FALSE(fpu_dot_lanes<false>(a.data(), 4, b.data(), 4 * kDotMaxLanes, kDotMaxPasses + 1, 1,
                                      sums.data(), last));
    EXPECT_FALSE(fpu_dot_lanes<false>(a.data(), 4, b.data(), 4 * kDotMaxLanes, 1, kDotMaxLanes + 1,
                                      sums.data(), last));
    // An empty nest is declined too, whether it has no passes or no lanes.
    EXPECT_FALSE(fpu_dot_lanes<false>(a.data(), 4, b.data(), 4, 0, 1, sums.data(), last));
    EXPECT_FALSE(fpu_dot_lanes<false>(a.data(), 4, b.data(), 4, 1, 0, sums.data(), last));
}

} // namespace
