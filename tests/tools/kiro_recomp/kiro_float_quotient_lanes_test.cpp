// DIV.S's float lanes against the scalar divide: each case alone in lane 0 of a group under the float lanes'
// rounding toward zero; where the group would commit, the lane's bits are fpu_div's. Cases: zero divisors and
// dividends of both signs, quotients that round to the largest value or past it, quotients about the smallest
// normal, operands of any exponent, and mantissas whose quotient lies close to a halfway point.
// Built with the game module's code generation flags, as the modules run these forms.
#include "sdk/r5900/kiro_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace kiro_guest;

#if KIRO_PASS_LANES
TEST(FloatQuotientLanes, QuotientsAreTheConsolesOrDecline) {
    std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0x3F800000, 0x00000000}, {0x80000000, 0x00000000}, {0x00000000, 0x80000000}, {0x00000000, 0x3F800000},
        {0x80000000, 0x3F800000}, {0x7F7FFFFF, 0x3F800000}, {0x7F7FFFFF, 0x3F7FFFFF}, {0x7F7FFFFF, 0x3F000000},
        {0x7F7FFFFF, 0x7F7FFFFF}, {0x00800000, 0x3F800000}, {0x00800000, 0x3F800001}, {0x00800000, 0x40000000},
        {0x00FFFFFF, 0x3FFFFFFF}, {0x3F800000, 0x7F7FFFFF}, {0x3F800000, 0x3F800001}, {0x3F800001, 0x3F800000},
        {0x40400000, 0x3F800001}, {0xBF800000, 0x40400000}, {0x3F800000, 0xC0400000}, {0x0D800000, 0x3F800000},
    };
    std::mt19937_64 next(0x2545F4914F6CDD1Dull);
    for (int i = 0; i < 400000; ++i) {
        const uint64_t v = next();
        const uint32_t e = (v & 3) == 0 ? static_cast<uint32_t>(1 + (v >> 2) % 254) : 100 + static_cast<uint32_t>((v >> 2) % 56);
        // (Only canonical words enter the lanes: exponents 1 to 254.)
        const uint32_t near = std::min(254u, std::max(1u, e + static_cast<uint32_t>((v >> 12) % 41) - 20));
        const uint32_t f = (v >> 40) % 4 == 0 ? static_cast<uint32_t>(1 + (v >> 12) % 254) : near;
        const uint32_t ma = (v >> 50) % 8 == 0 ? 0 : static_cast<uint32_t>(v >> 20) & 0x7FFFFF;
        const uint32_t mb = (v >> 53) % 8 == 0 ? 0 : static_cast<uint32_t>(v >> 30) & 0x7FFFFF;
        cases.emplace_back(static_cast<uint32_t>(v >> 63) << 31 | e << 23 | ma,
                           static_cast<uint32_t>((v >> 62) & 1) << 31 | f << 23 | mb);
    }
    uint32_t taken = 0, marked = 0;
    const uint32_t mode = lane_floats::lane_round_zero_enter();
    for (const auto& [a, b] : cases) {
        lane_floats::LaneQ bad = {};
        lane_floats::LaneRange range;
        const lane_floats::LaneD x = lane_as<lane_floats::LaneD>(LaneW{a, 0x3F800000u, 0x3F800000u, 0x3F800000u});
        const lane_floats::LaneD y = lane_as<lane_floats::LaneD>(LaneW{b, 0x3F800000u, 0x3F800000u, 0x3F800000u});
        const LaneW t = lane_floats::lane_bits(lane_floats::lane_div(x, y, lane_floats::LaneQ{-1, 0, 0, 0}, bad, range));
        if (bad[0]) {
            ++marked;
            continue;
        }
        ++taken;
        lane_floats::lane_round_zero_leave(mode);
        const uint32_t want = fpu_div(a, b);
        lane_floats::lane_round_zero_enter();
        ASSERT_EQ(want, t[0]) << std::hex << a << " / " << b << ": " << want << " wanted, " << t[0];
    }
    lane_floats::lane_round_zero_leave(mode);
    EXPECT_GT(taken, cases.size() / 2);
    EXPECT_GT(marked, 0u);
}
#endif

} // namespace
