// Loops whose checked copy runs four passes side by side against the loop's own copy, pass by pass, on the
// same operands: every result word, the registers the loop leaves and FCR31 must agree bit for bit. The
// operands are mostly ordinary values, so that whole groups commit, with values at the fast paths' edges
// among them (zeros, denormals, exponents 1-3 and 252-255, the largest value, short and exact products,
// equal compares), so that groups fall back to the passes one by one in every position; some rounds run with
// the host rounding down.
#include "sdk/r5900/kiro_ops.h"
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kiro_guest;

constexpr uint32_t kIn = 0x01000000, kOut = 0x01100000, kMirror = 0x20000000, kUnwritten = 0xEEEEEEEEu;

std::string hex(uint32_t v) {
    char b[12];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

uint32_t draw(std::mt19937_64& next, uint32_t edges) {
    static constexpr uint32_t kEdges[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u,
                                          0x80800001u, 0x01000003u, 0x01FFFFFFu, 0x7E000000u, 0x7E7FFFFFu,
                                          0x7F7FFFFFu, 0xFF7FFFFEu, 0x7F800000u, 0x7FFFFFFFu, 0xFF800001u,
                                          0x3F800002u, 0x3FC00002u, 0x40400000u, 0xBF800000u, 0x3F800000u,
                                          0x0C000000u, 0x33800000u, 0x4B000000u, 0xCB7FFFFFu};
    const uint64_t v = next();
    if (v % edges == 0) return kEdges[(v >> 8) % (sizeof kEdges / sizeof kEdges[0])];
    // Ordinary: exponents 120-135 of either sign, full mantissas or a few top bits.
    const uint32_t mantissa = (v >> 40) & 1 ? static_cast<uint32_t>(v >> 16) & 0x7FFFFFu
                                            : static_cast<uint32_t>(v >> 16) & 0x7E0000u;
    return static_cast<uint32_t>((v >> 63) << 31) | ((120u + ((v >> 10) & 15)) << 23) | mantissa;
}

struct Probe {
    const char* name;
    uint32_t in, out; // words per pass
    bool lanes;       // whether the checked copy runs groups
    bool in_place;    // results in the operands
};

TEST(FpuLanes, GroupsOfPassesGiveWhatThePassesOneByOneGive) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const Probe probes[] = {
        {"f_lanes_arith", 3, 4, true, false},   {"f_lanes_clamp", 3, 2, true, false},
        {"f_lanes_likely", 3, 4, true, false},  {"f_lanes_in_place", 2, 0, true, true},
        {"f_lanes_chain", 1, 0, false, true},   {"f_lanes_to_end", 2, 2, true, false},
        {"f_lanes_sums", 1, 1, true, false},    {"f_lanes_sum_seen", 1, 1, false, false},
        {"f_lanes_records", 4, 2, true, false},
    };
    constexpr uint32_t kRounds = 64;
    constexpr uint32_t kFcr31[] = {0u, kFpuOverUnder | 0x78u, 0x00800000u | 0x0000C078u | 0x00030000u};
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = module.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = module.emitter.emit(*f).text;
        EXPECT_EQ(probe.lanes, text.find("lane_fits(") != std::string::npos)
            << probe.name << (probe.lanes ? " runs no groups" : " runs groups");
        std::mt19937_64 next(0xD1B54A32D192ED03ull ^ entry);
        for (uint32_t round = 0; round < kRounds; ++round) {
            // Counts around the group size and past it; edges rare, common or everywhere.
            static constexpr uint32_t kCounts[] = {61, 5, 8, 9, 64, 3, 130, 17};
            const uint32_t passes = kCounts[round % 8];
            const uint32_t edges = round % 3 == 0 ? 256 : round % 3 == 1 ? 24 : 3;
            std::vector<uint32_t> in(2 + (probe.in_place ? probe.in + 1 : probe.in) * passes + 4);
            // A word often repeats the one before, so that differences cancel and compares come out equal.
            for (uint32_t i = 0; i < in.size(); ++i)
                in[i] = i && next() % 4 == 0 ? in[i - 1] : draw(next, edges);
            if (round % 5 == 1) in[0] = draw(next, 1); // a bound at the edges
            // Some rounds write the results over the operands' next words: the groups must see that.
            const bool overlap = !probe.in_place && round % 5 == 4;
            const uint32_t out_at = overlap ? kIn + 8 + 4 : kOut;
            const uint32_t out_words = (probe.out ? probe.out * passes : 0) + 8;
            // The results' words hold operands too (a probe may read them), or stay as the loop leaves them.
            std::vector<uint32_t> out(out_words + 8, kUnwritten);
            if (round % 2)
                for (uint32_t& w : out)
                    w = draw(next, edges);
            const uint32_t in_words = static_cast<uint32_t>(in.size()) + (overlap ? out_words + 8 : 0);
            std::vector<std::vector<uint32_t>> results;
            std::vector<uint32_t> fcr31s;
            for (const uint32_t base : {0u, kMirror}) {
                for (uint32_t i = 0; i < in.size(); ++i)
                    h.write32(kIn + 4 * i, in[i]);
                for (uint32_t i = 0; i < out.size(); ++i)
                    h.write32(kOut + 4 * i, out[i]);
                for (uint32_t i = static_cast<uint32_t>(in.size()); i < in_words; ++i)
                    h.write32(kIn + 4 * i, kUnwritten);
                h.block().deadline = round % 4 == 3 ? 0 : ~uint64_t(0);
                h.ctx().fcr31 = kFcr31[round % 3];
                h.exceptions.clear();
                // Some rounds with the host rounding down, whose zero sums are -0: the console's are not.
                const int rounding = std::fegetround();
                if (round % 7 == 6) std::fesetround(FE_DOWNWARD);
                h.call(entry, {base + kIn, base + out_at, passes});
                std::fesetround(rounding);
                EXPECT_TRUE(h.exceptions.empty()) << probe.name;
                std::vector<uint32_t> words;
                for (uint32_t i = 0; i < in_words; ++i)
                    words.push_back(h.read32(kIn + 4 * i));
                for (uint32_t i = 0; i < out_words + 8; ++i)
                    words.push_back(h.read32(kOut + 4 * i));
                results.push_back(words);
                fcr31s.push_back(h.ctx().fcr31);
            }
            SCOPED_TRACE(std::string(probe.name) + ", round " + std::to_string(round) + ", " +
                         std::to_string(passes) + " passes");
            ASSERT_EQ(results[0].size(), results[1].size());
            for (size_t i = 0; i < results[0].size(); ++i)
                EXPECT_EQ(hex(results[1][i]), hex(results[0][i]))
                    << (i < in_words ? "operand word " + std::to_string(i)
                                     : "result word " + std::to_string(i - in_words));
            EXPECT_EQ(hex(fcr31s[1]), hex(fcr31s[0])) << "FCR31 after the loop";
        }
    }
}

} // namespace
