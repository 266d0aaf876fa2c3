#pragma once
// Rounds of a probe loop against its own copy with the complete rules: a probe's parameters in memory, its
// inputs and outputs, with operands at the edges of the FPU's rules, pass counts around the group size, inputs
// or outputs past the end of RAM, outputs over the inputs, the host's timers due between passes with and without
// the host writing over the inputs, every checkpoint leaving and the host rounding down. Each word in memory,
// the FPU registers, ACC and FCR31 after the loop must be what the same data gives through RDRAM's mirror at
// 0x20000000, which the checks refuse.
#include "tests/tools/kiro_recomp/loop_words.h"
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace kiro_test {

// A parameter of a calm round from a draw: any small value of few bits.
inline float small_parameter(uint64_t v) {
    return static_cast<float>(static_cast<int>(v % 129) - 64) / static_cast<float>(16 << ((v >> 8) % 3));
}

// A word of exponent 255 or a zero-exponent word other than a zero (which the console takes as a number and as
// zero) one time in three, else otherwise.
inline float edge_or(uint64_t v, float otherwise) {
    const uint32_t mantissa = static_cast<uint32_t>(v >> 8) & 0x7FFFFFu;
    if (v % 3 == 0) return std::bit_cast<float>(0x7F800000u | mantissa | static_cast<uint32_t>(v >> 63) << 31);
    if (v % 3 == 1) return std::bit_cast<float>(1u | mantissa | static_cast<uint32_t>(v >> 63) << 31);
    return otherwise;
}

// A weight of any mantissa in [0.5, 2), either sign: bit 1 set in half of them, so products by it are short
// now and then.
inline float any_mantissa(uint64_t v) {
    const uint32_t bits = (v >> 8 & 1 ? 0x3F000000u : 0x3F800000u) | (v >> 9 & 1 ? 0x80000000u : 0u) |
                          static_cast<uint32_t>(v >> 16 & 0x7FFFFFu);
    float f;
    __builtin_memcpy(&f, &bits, 4);
    return f;
}

struct RoundProbe {
    const char* name;
    std::function<uint32_t(uint32_t)> inputs, outputs; // words, by passes
    std::vector<float (*)(uint64_t)> calm;             // its parameters in calm rounds
    std::vector<const char*> forms;                     // what its text holds
    std::vector<const char*> never = {};                // and what it must not
    // Functions it calls whose calls the reference runs through the runtime (a host function in their slot that
    // runs the module's own), so that calls run in place meet the call's way.
    std::vector<const char*> called = {};
    std::vector<uint32_t> counts = {}; // its rounds' pass counts (none: the table's below)
    uint64_t countdown = 8;            // cycles until the host's timers come due (LoopRoundRun::countdown)
    // Its inputs in calm rounds (none: small values with the edge words among them, some the one before
    // negated), for loops whose copies rest on what the words hold (a measure of their grid).
    float (*calm_input)(uint64_t) = nullptr;
};

// The module's own functions behind the host functions that the reference's slots hold.
inline NativeGuestFunction probe_called[4];
template <int I>
void probe_called_through(uint8_t* rdram, R5900Context* c, PS2Runtime* rt) {
    probe_called[I](rdram, c, rt);
}
inline constexpr NativeGuestFunction kProbeCalledThrough[4] = {probe_called_through<0>, probe_called_through<1>,
                                                               probe_called_through<2>, probe_called_through<3>};

// Called as probe(k, in, out, n); seed: the draws' (with the entry's address).
inline void expect_probe_rounds(Probes& module, const RoundProbe& probe, uint64_t seed) {
    static const std::vector<uint32_t> kCounts = {64, 9, 130, 5, 17, 4, 3, 1, 33, 258};
    const std::vector<uint32_t>& counts = probe.counts.empty() ? kCounts : probe.counts;
    constexpr uint32_t kRounds = 40;
    // No edges (the proven copy may run), rare ones, and many; ordinary exponents narrow or wide. Inputs or
    // outputs whose last two words lie past the end of RAM, or outputs over the inputs.
    const LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .spreads = {0, 0, 0, 12, 12}, .period = 10,
                                 .past_in = 8, .past_out = 9, .over = 6, .overlap = 8, .in = kLoopIn,
                                 .out = kLoopOut};
    ModuleHarness& h = module.h;
    const uint32_t entry = h.function(probe.name);
    ASSERT_TRUE(probe_holds(module, probe.name, probe.forms, probe.never));
    const uint32_t params = static_cast<uint32_t>(probe.calm.size());
    ASSERT_LE(probe.called.size(), 4u);
    std::vector<uint32_t> called;
    for (size_t i = 0; i < probe.called.size(); ++i) {
        called.push_back(h.function(probe.called[i]));
        probe_called[i] = h.slot(called[i]);
    }
    auto through_runtime = [&](bool on) {
        for (size_t i = 0; i < called.size(); ++i) h.slot(called[i]) = on ? kProbeCalledThrough[i] : probe_called[i];
    };
    EdgeWords draw{std::mt19937_64(seed ^ entry)};
    for (uint32_t round = 0; round < kRounds; ++round) {
        const uint32_t passes = counts[round % counts.size()];
        const uint32_t inputs = probe.inputs(passes), outputs = probe.outputs(passes);
        const LoopRound at = loop_round(kSchedule, round, inputs, outputs);
        draw.edges = at.edges;
        draw.spread = at.spread;
        // Most rounds hold small values of few bits, which take the side ways now and then, with the edge
        // words among them; the others values of any size.
        const bool calm = round % 4 != 3;
        auto word = [&] {
            const uint64_t v = draw.next();
            if (!calm || (v & 63) < draw.edges) return draw.word();
            return float_word(small_parameter(v >> 8));
        };
        LoopWords start;
        for (uint32_t i = 0; i < params; ++i)
            start.params.push_back(calm && round % 8 != 5 ? float_word(probe.calm[i](draw.next())) : word());
        // A word now and then the one before negated, or nearly: sums that cancel.
        for (uint32_t i = 0; i < inputs; ++i) {
            const uint64_t v = draw.next();
            if (calm && probe.calm_input) {
                start.inputs.push_back(float_word(probe.calm_input(v)));
                continue;
            }
            start.inputs.push_back(i && v % 4 == 0 ? start.inputs[i - 1] ^ ((v >> 8) % 2 ? 0x80000000u : 0u) ^
                                                         static_cast<uint32_t>((v >> 16) % 4)
                                                   : word());
        }
        for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(word());
        expect_round_runs(h,
                          {.name = probe.name, .round = round, .entry = entry, .passes = passes,
                           .fcr31 = round_fcr31(round), .at = at, .cleared = inputs + 8, .countdown = probe.countdown,
                           .reference = through_runtime},
                          start);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace kiro_test
