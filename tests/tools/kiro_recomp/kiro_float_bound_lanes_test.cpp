// The float lanes' test of a later group's load against its recorded bound, against the double lanes' test: for
// records of fixed-point words (fine and coarse grids, from the lowest exponents to the highest, a zero only,
// bit 1 set or clear) widened or not, every word of a table of edges (zeros, the smallest normals and
// denormals, exponent 255, the bound's own ends and one step past them, one bit finer than its grid) and of
// random words, each in every lane: the same bound, and a lane is bad in one exactly where it is in the other,
// under round toward zero as the groups run and under the host's own mode.
// Built with the game module's code generation flags, as the modules run these forms.
#include "sdk/r5900/kiro_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <random>
#include <vector>

namespace {

using namespace kiro_guest;

#if KIRO_PASS_LANES
uint32_t word_of(int sign, int exponent, uint32_t mantissa) {
    return static_cast<uint32_t>(sign) << 31 | static_cast<uint32_t>(exponent) << 23 | (mantissa & 0x7FFFFFu);
}

// The record of four lanes' words.
LaneRecord record_of(const std::vector<uint32_t>& words) {
    LaneRecord r;
    for (size_t i = 0; i < words.size(); i += 4)
        lane_record(LaneW{words[i], words[(i + 1) % words.size()], words[(i + 2) % words.size()],
                          words[(i + 3) % words.size()]},
                    r);
    return r;
}

// Words to test against a record of grid g and top h (exponents): the ends, one step past them, the grid's
// half, and the edges of the FPU's rules.
std::vector<uint32_t> edge_words(int g, int h, std::mt19937_64& next) {
    std::vector<uint32_t> w = {0x00000000u, 0x80000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u, 0x80800000u,
                               0x00800001u, 0x7F800000u, 0xFF800000u, 0x7FFFFFFFu, 0x7FC00000u, 0x7F7FFFFFu,
                               0x3F800000u, 0xBF800000u, 0x3F800001u, 0x3F800002u, 0x4B000000u, 0x5F800000u};
    for (int e : {g - 1, g, g + 1, h - 2, h - 1, h, h + 1})
        if (e >= -127 && e <= 128)
            for (int sign = 0; sign < 2; ++sign) {
                const int biased = e + 127;
                if (biased < 0 || biased > 255) continue;
                // The power itself, the largest mantissa, the grid's step and half of it in that binade.
                const int place = g - e + 23; // the grid's bit in this binade's mantissa
                w.push_back(word_of(sign, biased, 0));
                w.push_back(word_of(sign, biased, 0x7FFFFFu));
                if (place >= 0 && place < 23) w.push_back(word_of(sign, biased, 1u << place));
                if (place >= 1 && place <= 23) w.push_back(word_of(sign, biased, 1u << (place - 1)));
                if (place >= 2 && place <= 23) w.push_back(word_of(sign, biased, 3u << (place - 2)));
            }
    for (int i = 0; i < 64; ++i) {
        const uint64_t v = next();
        const int e = g + static_cast<int>((v >> 8) % static_cast<uint64_t>(h - g + 4)) - 2 + 127;
        if (e < 0 || e > 255) continue;
        const int keep = static_cast<int>((v >> 16) % 24);
        w.push_back(word_of(static_cast<int>(v & 1), e, static_cast<uint32_t>(v >> 32) & (0x7FFFFFu << keep)));
        w.push_back(static_cast<uint32_t>(v >> 24));
    }
    return w;
}

TEST(FloatBoundLanes, LoadTestsAgreeWithTheDoubleLanes) {
    std::mt19937_64 next(0x2545F4914F6CDD1Dull);
    uint32_t passed = 0, failed = 0, bounds = 0;
    for (int round = 0; round < 2; ++round) {
        const uint32_t mode = round == 0 ? lane_floats::lane_round_zero_enter() : 0;
        // Records: fixed-point words of grid g below 2^h; a zero only; words of the lowest and highest exponents.
        struct Record {
            int g, h;
            std::vector<uint32_t> words;
        };
        std::vector<Record> records;
        for (const auto& [g, h] : std::vector<std::pair<int, int>>{{-8, 4}, {-126, -100}, {-30, 20}, {0, 1}, {-2, 22},
                                                                   {100, 128}, {-126, -66}, {-20, 40}, {5, 6},
                                                                   {-23, 1}, {-24, 1}})
            for (int bit1 = 0; bit1 < 2; ++bit1) {
                Record r{g, h, {}};
                for (int i = 0; i < 16; ++i) {
                    const uint64_t v = next();
                    const int e = g + static_cast<int>(v % static_cast<uint64_t>(h - g)) + 127;
                    const int place = std::max(0, g - (e - 127) + 23);
                    uint32_t m = place > 23 ? 0 : static_cast<uint32_t>(v >> 20) & (0x7FFFFFu & (~0u << place));
                    if (place <= 23 && place < 23) m |= 1u << place; // the grid's own bit in one word at least
                    m = bit1 ? m | 2u : m & ~2u;
                    r.words.push_back(e >= 1 && e <= 254 ? word_of(static_cast<int>(v >> 63), e, m) : 0u);
                }
                records.push_back(r);
            }
        records.push_back({0, 1, {0u, 0x80000000u, 0u, 0u}});
        records.push_back({-126, 128, {0x00800000u, 0x7F7FFFFFu, 0x80800000u, 0xFF7FFFFFu}});
        records.push_back({0, 1, {0x00000001u, 0x3F800000u, 0u, 0u}});
        records.push_back({0, 1, {0x7F800000u, 0x3F800000u, 0u, 0u}});
        for (const Record& r : records)
            for (int wider : {0, 3}) {
                const LaneRecord rec = record_of(r.words);
                double scale = 0, top = 0;
                uint32_t bit1 = 0, fbit1 = 0, grid_bits = 0, top_bits = 0;
                bool ok = true, fok = true;
                const LaneBound b = lane_bound_assumed(rec, wider, scale, top, bit1, ok);
                const LaneBound fb = lane_floats::lane_bound_assumed(rec, wider, grid_bits, top_bits, fbit1, fok);
                ASSERT_EQ(ok, fok);
                ASSERT_EQ(bit1, fbit1);
                ASSERT_EQ(b.known, fb.known);
                ASSERT_TRUE(!b.known || (b.lo == fb.lo && b.hi == fb.hi && b.grid == fb.grid));
                if (!ok) continue;
                ++bounds;
                for (const uint32_t w : edge_words(b.grid, b.hi, next))
                    for (int lane = 0; lane < 4; ++lane) {
                        LaneW words = {0u, 0u, 0u, 0u};
                        words[lane] = w;
                        LaneQ bad = {};
                        lane_floats::LaneQ fbad = {};
                        lane_within(words, lane_enter_proven(words), scale, top, bit1, kLaneAll, bad);
                        lane_floats::lane_within(words, lane_floats::lane_enter_proven(words), grid_bits, top_bits,
                                                 fbit1, lane_floats::kLaneAll, fbad);
                        for (int k = 0; k < 4; ++k)
                            ASSERT_EQ(bad[k] != 0, fbad[k] != 0)
                                << std::hex << "word 0x" << w << " lane " << k << " of grid " << std::dec << b.grid
                                << " top " << b.hi << " bit 1 " << bit1 << " round " << round;
                        (bad[lane] ? failed : passed) += 1;
                    }
            }
        if (round == 0) lane_floats::lane_round_zero_leave(mode);
    }
    // Both outcomes were tested, over many bounds.
    EXPECT_GT(passed, 1000u);
    EXPECT_GT(failed, 1000u);
    EXPECT_GT(bounds, 20u);
}
#endif

} // namespace
