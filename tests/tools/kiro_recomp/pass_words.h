#pragma once
// Rounds of a probe loop whose words a case draws by their place in the pass and the pass's number, called as
// f(params, in, out, passes) against its own copy through RDRAM's mirror (expect_round_runs).
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace kiro_test {

// A value of magnitude [2^e, 2^(e+1)) with `bits` bits below its leading one, of either sign.
inline uint32_t binade_word(uint64_t v, int e, int bits) {
    const float m = 1.0f + static_cast<float>((v >> 8) % (1u << bits)) / static_cast<float>(1u << bits);
    return float_word(std::ldexp((v >> 40) & 1 ? -m : m, e));
}

struct PassCase {
    const char* name;
    const char* detail;           // the failure text's, past the pass count
    uint32_t in_words, out_words; // per pass
    std::vector<float> params;
    std::vector<const char*> forms; // what the function's text must hold
    // The input word at `slot` of pass `pass`, from a draw.
    std::function<uint32_t(uint32_t slot, uint32_t pass, uint64_t v)> word;
};

// `rounds` rounds of pass counts by turns from `counts`, FCR31 as round_fcr31 has it, inputs at kLoopIn and
// outputs at kLoopOut.
inline void expect_pass_rounds(Probes& module, const PassCase& c, uint64_t seed, const std::vector<uint32_t>& counts,
                               uint32_t rounds) {
    const uint32_t entry = module.h.symbol(c.name);
    ASSERT_TRUE(probe_holds(module, c.name, c.forms));
    const LoopSchedule schedule{.in = kLoopIn, .out = kLoopOut};
    std::mt19937_64 draw(seed ^ entry);
    for (uint32_t round = 0; round < rounds; ++round) {
        const uint32_t passes = counts[round % counts.size()];
        const uint32_t inputs = c.in_words * passes, outputs = c.out_words * passes;
        LoopWords start;
        for (float p : c.params) start.params.push_back(float_word(p));
        for (uint32_t i = 0; i < inputs; ++i) start.inputs.push_back(c.word(i % c.in_words, i / c.in_words, draw()));
        for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(0xEEEEEEEEu);
        expect_round_runs(module.h,
                          {.name = c.name, .round = round, .entry = entry, .passes = passes,
                           .fcr31 = round_fcr31(round), .at = loop_round(schedule, round, inputs, outputs),
                           .detail = c.detail},
                          start);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace kiro_test
