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

#include <functional>
#include <string>
#include <vector>

namespace kiro_test {

// A parameter of a calm round from a draw: any small value of few bits.
inline float small_parameter(uint64_t v) {
    return static_cast<float>(static_cast<int>(v % 129) - 64) / static_cast<float>(16 << ((v >> 8) % 3));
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
    constexpr uint32_t kMirror = 0x20000000, kParams = 0x01400000, kIn = 0x01410000, kOut = 0x01420000;
    constexpr uint32_t kRamEnd = ModuleHarness::kRamSize;
    constexpr uint32_t kSet = 0x01000001u; // FCR31's bits that always read as set
    constexpr uint32_t kCounts[] = {64, 9, 130, 5, 17, 4, 3, 1, 33, 258};
    constexpr uint32_t kRounds = 40;
    // No edges (the proven copy may run), rare ones, and many; ordinary exponents narrow or wide. Inputs or
    // outputs whose last two words lie past the end of RAM, or outputs over the inputs.
    const LoopSchedule kSchedule{.edges = {0, 1, 4, 24}, .spreads = {0, 0, 0, 12, 12}, .period = 10,
                                 .past_in = 8, .past_out = 9, .over = 6, .overlap = 8, .in = kIn, .out = kOut};
    auto as_word = [](float f) {
        uint32_t w;
        __builtin_memcpy(&w, &f, 4);
        return w;
    };
    ModuleHarness& h = module.h;
    const uint32_t entry = h.symbol(probe.name);
    const kiro::GuestFunction* f = module.analysis.function_containing(entry);
    ASSERT_NE(nullptr, f) << probe.name;
    const std::string text = module.emitter.emit(*f).text;
    for (const char* form : probe.forms)
        ASSERT_NE(std::string::npos, text.find(form)) << probe.name << " has no " << form;
    for (const char* form : probe.never)
        ASSERT_EQ(std::string::npos, text.find(form)) << probe.name << " has " << form;
    const uint32_t params = static_cast<uint32_t>(probe.calm.size());
    ASSERT_LE(probe.called.size(), 4u);
    std::vector<uint32_t> called;
    for (size_t i = 0; i < probe.called.size(); ++i) {
        called.push_back(h.symbol(probe.called[i]));
        probe_called[i] = h.slot(called[i]);
    }
    auto through_runtime = [&](bool on) {
        for (size_t i = 0; i < called.size(); ++i) h.slot(called[i]) = on ? kProbeCalledThrough[i] : probe_called[i];
    };
    EdgeWords draw{std::mt19937_64(seed ^ entry)};
    for (uint32_t round = 0; round < kRounds; ++round) {
        const uint32_t passes = kCounts[round % (sizeof kCounts / sizeof kCounts[0])];
        const uint32_t inputs = probe.inputs(passes), outputs = probe.outputs(passes);
        const LoopRound at = loop_round(kSchedule, round, inputs, outputs);
        draw.edges = at.edges;
        draw.spread = at.spread;
        const uint32_t layout = at.layout, in_at = at.in_at, out_at = at.out_at;
        // Most rounds hold small values of few bits, which take the side ways now and then, with the edge
        // words among them; the others values of any size.
        const bool calm = round % 4 != 3;
        auto word = [&] {
            const uint64_t v = draw.next();
            if (!calm || (v & 63) < draw.edges) return draw.word();
            return as_word(small_parameter(v >> 8));
        };
        LoopWords start;
        for (uint32_t i = 0; i < params; ++i)
            start.params.push_back(calm && round % 8 != 5 ? as_word(probe.calm[i](draw.next())) : word());
        // A word now and then the one before negated, or nearly: sums that cancel.
        for (uint32_t i = 0; i < inputs; ++i) {
            const uint64_t v = draw.next();
            start.inputs.push_back(i && v % 4 == 0 ? start.inputs[i - 1] ^ ((v >> 8) % 2 ? 0x80000000u : 0u) ^
                                                         static_cast<uint32_t>((v >> 16) % 4)
                                                   : word());
        }
        for (uint32_t i = 0; i < outputs; ++i) start.outputs.push_back(word());
        const uint32_t fcr31 = kSet | (round % 3 == 1 ? 0xC078u : round % 3 == 2 ? 0x0078u : 0u);

        auto run = [&](uint32_t base, uint64_t deadline, bool timers, bool writes, bool down) {
            auto put = [&](uint32_t a, uint32_t v) {
                if (a < kRamEnd) h.write32(a, v);
            };
            auto get = [&](uint32_t a) { return a < kRamEnd ? h.read32(a) : 0u; };
            for (uint32_t i = 0; i < params; ++i) put(kParams + 4 * i, start.params[i]);
            for (uint32_t i = 0; i < inputs + 8; ++i) put(kIn + 4 * i, 0);
            for (uint32_t i = 0; i < inputs; ++i) put(in_at + 4 * i, start.inputs[i]);
            for (uint32_t i = 0; i < outputs; ++i)
                if (layout != 3 || out_at + 4 * i >= in_at + 4 * inputs) put(out_at + 4 * i, start.outputs[i]);
            start_loop_run(h, fcr31, deadline, timers ? 8 : ~uint64_t(0));
            through_runtime(base == kMirror);
            // The host writes the largest value over the last inputs, which later passes load.
            if (timers && writes)
                h.on_timer_update = [&] {
                    for (uint32_t i = inputs - inputs / 4; i < inputs; ++i) put(in_at + 4 * i, 0x7F7FFFFFu);
                };
            call_rounding(h, entry, {base + kParams, base + in_at, base + out_at, passes}, down);
            end_loop_run(h, timers && passes >= 64);
            through_runtime(false);
            return read_loop_words(h, get, kParams, params, in_at, inputs, out_at, outputs);
        };
        const LoopWords want = run(kMirror, ~uint64_t(0), false, false, false);
        const LoopWords want_writes = run(kMirror, ~uint64_t(0), true, true, false);
        expect_loop_runs(std::string(probe.name) + ", round " + std::to_string(round) + ", " + std::to_string(passes) +
                             " passes" + layout_text(layout),
                         want, want_writes, [&](const LoopRunWay& way) {
                             const bool writes = way.timers && !way.quiet;
                             return run(0, way.deadline, way.timers, writes, way.down);
                         });
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace kiro_test
