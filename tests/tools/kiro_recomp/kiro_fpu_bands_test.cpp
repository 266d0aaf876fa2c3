// A loop whose data the proof bounds best in a band off centre (a divisor carried from pass to pass, made of
// products of the inputs, whose quotient the next pass multiplies by an input): its way in tests a range of
// separate ends, 2^-L to 2^H with H below L, since only a narrower high end bounds the quotient's least
// magnitude. Over rounds whose words lie at each end of the band, just past one, or far past it (which the way
// in must refuse: products past the range then clamp or flush), memory, the registers and FCR31 after the loop
// are the loop's own copy's. Past them, rounds whose first divisor, which the way in tests in its register, lies
// past the high end (within the low end's width), with the first pass's words at the low end: b_divisor's
// product of them and the quotient then flushes.
#include "tests/tools/kiro_recomp/probe_rounds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The ends of the way in's range in a text: its first word test of separate ends, fpu_word_proven<L, H>, else
// its first scan of them (none: 0, 0).
std::pair<int, int> band_of(const std::string& text) {
    const std::string form = "fpu_word_proven<";
    for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
        const size_t comma = text.find(',', at), close = text.find('>', at);
        if (comma < close) return {std::stoi(text.substr(at + form.size())), std::stoi(text.substr(comma + 1))};
    }
    // Else the scan's: loop_words_...<L, lo, hi, step, H>, whose high end is its fifth argument.
    for (size_t at = text.find("loop_words_"); at != std::string::npos; at = text.find("loop_words_", at + 1)) {
        const size_t open = text.find('<', at), close = text.find('>', at);
        if (open > close || text.find('(', at) < open) continue;
        std::vector<int> args;
        for (size_t p = open; p < close; p = text.find(',', p + 1)) args.push_back(std::stoi(text.substr(p + 1)));
        if (args.size() == 5) return {args[0], args[4]};
    }
    return {0, 0};
}

void expect_band_rounds(kiro_test::Probes& module, const char* name) {
    SCOPED_TRACE(name);
    std::string text;
    ASSERT_TRUE(kiro_test::probe_holds(module, name, {"fpu_div_bounded(", "<< 1) != 0u"}, {}, &text));
    const auto [low, high] = band_of(text);
    ASSERT_GT(low, high) << name << "'s way in tests no range of separate ends";
    // The scan of the inputs takes both ends too.
    ASSERT_NE(std::string::npos, text.find(", " + std::to_string(high) + ">(rdram")) << name << " scans one end only";

    kiro_test::ModuleHarness& h = module.h;
    const uint32_t entry = h.function(name);
    std::mt19937_64 next(0x9E3779B97F4A7C15ull ^ entry);
    // The least exponent let in and the one below it, the largest and the one above it.
    const uint32_t least = static_cast<uint32_t>(127 - low), most = static_cast<uint32_t>(126 + high);
    const kiro_test::LoopSchedule schedule{.period = 10, .past_in = 8, .past_out = 9, .over = 6, .overlap = 8,
                                           .in = kiro_test::kLoopIn, .out = kiro_test::kLoopOut};
    auto word = [&](uint32_t exponent, uint64_t v) {
        return (static_cast<uint32_t>(v >> 63) << 31) | exponent << 23 | (static_cast<uint32_t>(v >> 20) & 0x7FFFFF);
    };
    for (uint32_t round = 0; round < 56; ++round) {
        const uint32_t passes = 8 + round % 7 * 9;
        const kiro_test::LoopRound at = kiro_test::loop_round(schedule, round, 4 * passes, passes);
        // By round % 4: every word inside (the ends among them); a word just past the low end, and a pass's x
        // far below it after a divisor above 2^8 (their product flushes); one just past the high end, and a
        // pass's x at the low end after a divisor of two factors halfway past the high end (the same); inside.
        // The last eight: the first divisor past the high end.
        const uint32_t kind = round < 48 ? round % 4 : 4;
        kiro_test::LoopWords start;
        // The first divisor: of few bits, or at an end.
        const uint64_t d = next();
        start.params.push_back(d % 4 ? kiro_test::float_word(1.0f + static_cast<float>(d % 7)) : word(d % 8 ? least : most, d));
        for (uint32_t i = 0; i < 4 * passes; ++i) {
            const uint64_t v = next();
            uint32_t w = kiro_test::float_word(kiro_test::small_parameter(v >> 8));
            if (v % 8 == 0) w = word((v >> 3) % 2 ? most : least, v);
            start.inputs.push_back(w);
        }
        if (kind == 1 || kind == 2) {
            const uint64_t v = next();
            const uint32_t i = static_cast<uint32_t>((v >> 8) % start.inputs.size());
            start.inputs[i] = word(kind == 1 ? least - 1 : most + 1, v);
            // A pass's x and y make the next divisor; the next pass's x multiplies its quotient.
            const uint32_t p = static_cast<uint32_t>((v >> 24) % (passes - 1)), big = kind == 1 ? 127 + 10 : most + (low - high) / 2;
            start.inputs[4 * p] = word(big, v) & 0x7FFFFFFFu;
            start.inputs[4 * p + 1] = word(big, next()) & 0x7FFFFFFFu;
            start.inputs[4 * p + 4] = word(kind == 1 ? 8 : least, next());
        }
        if (kind == 4) {
            // Just below 2^low, or anywhere past the high end; the first pass's x and y at the low end.
            const uint64_t v = next();
            const uint32_t span = static_cast<uint32_t>(low - high);
            start.params[0] = word(v % 2 ? 126 + static_cast<uint32_t>(low) : most + 1 + static_cast<uint32_t>((v >> 8) % span), v);
            start.inputs[0] = word(least, next());
            start.inputs[1] = word(least, next());
        }
        for (uint32_t i = 0; i < passes; ++i) start.outputs.push_back(static_cast<uint32_t>(next()));
        kiro_test::expect_round_runs(h,
                                     {.name = name, .round = round, .entry = entry, .passes = passes,
                                      .fcr31 = kiro_test::round_fcr31(round), .at = at, .cleared = 4 * passes + 8,
                                      .detail = kind == 1   ? ", words past the low end"
                                                : kind == 2 ? ", words past the high end"
                                                : kind == 4 ? ", a first divisor past the high end"
                                                            : ", words at the ends"},
                                     start);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(FpuBands, WordsAtAndPastABandsEndsGiveTheLoopsResults) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    for (const char* name : {"p_divisor", "b_divisor"}) {
        expect_band_rounds(module, name);
        if (::testing::Test::HasFailure()) return;
    }
}

} // namespace
