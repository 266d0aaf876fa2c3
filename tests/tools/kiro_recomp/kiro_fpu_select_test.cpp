// FPU compares that choose between register values (branches over moves, forward or to a side block that
// jumps back, likely or not, and clamps of two bounds) in both copies of recompiled guest loops against the
// console's rules one operation at a time: the chosen bits, FCR31 after the compare, and what side blocks
// that also count or store leave.
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tests/tools/kiro_recomp/probe_module.h"
#include "sdk/r5900/kiro_ops.h"
#include "tools/kiro_recomp/code_emitter.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/recomp_config.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kiro_guest;

// Guest addresses of the operands and the results. A round reads 64 * 3 words (0x300 bytes) and
// writes 64 * 6 words (0x600 bytes), so the two ranges stay well apart. kMirror is added to both
// to reach the same memory by another address.
constexpr uint32_t kIn = 0x01000000, kOut = 0x01100000, kMirror = 0x20000000, kUnwritten = 0xEEEEEEEEu;
// kCondition is the FCR31 bit a compare sets or clears. Word 3 of a pass keeps only the bits in
// kStored and always has those of kSet: with the condition as the only flag it is 0x00800000 |
// 0x01000001 = 0x01800001.
constexpr uint32_t kCondition = 1u << 23, kStored = 0x0083C078u, kSet = 0x01000001u;

std::string hex(uint32_t v) {
    char b[12];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

// One pass's six words as the steps one by one leave them, FCR31 and v1 carried across passes.
struct Pass {
    uint32_t fcr31 = 0, count = 0;
    using Shape = void (*)(Pass&, uint32_t a, uint32_t b, uint32_t c, std::array<uint32_t, 6>& words);
    // The order matters: the add's flags go in first, then the shape's compares change the
    // condition, and only then are FCR31 and the count taken into words 3 and 4. A shape may
    // therefore change words 0, 1, 2 and 5, while anything it put in 3 or 4 would be overwritten.
    std::array<uint32_t, 6> run(Shape shape, uint32_t a, uint32_t b, uint32_t c) {
        uint32_t flags;
        fpu_add_slow(a, b, flags);
        // The sum itself is dropped. The bits of kFpuOverUnder come from this add alone; the other
        // bits carry over from earlier passes.
        fcr31 = (fcr31 & ~kFpuOverUnder) | flags;
        std::array<uint32_t, 6> w = {a, b, c, 0, 0, kUnwritten};
        shape(*this, a, b, c, w);
        w[3] = (fcr31 & kStored) | kSet;
        w[4] = count;
        return w;
    }
    bool compare(bool v) {
        // Each compare replaces the condition, so after two of them in one pass the later one's
        // result is what word 3 shows.
        fcr31 = v ? fcr31 | kCondition : fcr31 & ~kCondition;
        return v;
    }
};

// Operands that often compare equal or as zeros: signed zeros, denormals (zeros to the compares), exponent 255
// (a number), neighbours, and ordinary values.
uint32_t draw(std::mt19937_64& next) {
    static constexpr uint32_t kPool[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x3F800000u,
                                         0x3F800001u, 0xBF800000u, 0x7F800000u, 0x7FFFFFFFu, 0xFFFFFFFFu,
                                         0x7F7FFFFFu, 0x00800000u};
    const uint64_t v = next();
    if (v & 1) return kPool[(v >> 8) % (sizeof kPool / sizeof kPool[0])];
    // Half of these words lose bits 23 to 29, which leaves an exponent of 0 or 128: a zero or
    // denormal, or a magnitude from 2 up to 4. For example 0x7F812345 becomes 0x40012345.
    return static_cast<uint32_t>(v >> 32) & ((v >> 4) & 1 ? 0xFFFFFFFFu : 0xC07FFFFFu);
}

TEST(FpuSelect, ChoicesByACompareFollowTheRules) {
    kiro_test::Probes module;
    ASSERT_TRUE(module.h.ok()) << module.h.error();
    ASSERT_TRUE(module.loaded) << module.error;
    kiro_test::ModuleHarness& h = module.h;
    const kiro::ProgramAnalysis& analysis = module.analysis;
    kiro::CodeEmitter& emitter = module.emitter;
    struct Probe {
        const char* name;
        Pass::Shape shape;
    };
    using W = std::array<uint32_t, 6>;
    // Words 0 to 2 start as a, b and c, so a shape writes only what its choice changes.
    const Probe probes[] = {
        {"f_select_lt",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t, W& w) { w[0] = p.compare(fpu_lt(a, b)) ? a : b; }},
        {"f_select_le_false",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t, W& w) {
             w[2] = a;
             if (p.compare(fpu_le(a, b))) w[0] = b, w[1] = a;
         }},
        {"f_select_eq_likely",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t c, W& w) {
             if (p.compare(fpu_eq(a, c))) w[0] = c;
             else w[0] = b, w[2] = a;
         }},
        {"f_select_lt_slot",
         [](Pass& p, uint32_t, uint32_t b, uint32_t c, W& w) {
             if (!p.compare(fpu_lt(b, c))) w[1] = c;
         }},
        {"f_select_swap",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t, W& w) {
             // Equal operands swap too, which shows in the bits when they are zeros of opposite
             // sign.
             if (p.compare(fpu_le(b, a))) w[0] = b, w[1] = a;
         }},
        {"f_select_counts",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t, W& w) {
             if (!p.compare(fpu_lt(a, b))) w[0] = b, ++p.count;
         }},
        {"f_select_stores",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t c, W& w) {
             // Word 5 is written on this way only; otherwise it must still hold kUnwritten.
             if (!p.compare(fpu_lt(a, b))) w[0] = b, w[5] = c;
         }},
        {"f_select_rotated",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t, W& w) {
             if (p.compare(fpu_lt(a, b))) w[0] = b;
         }},
        {"f_select_clamp",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t c, W& w) {
             // The second compare runs only when the first fails. With b = 2 and c = 3, a = 1
             // gives 2 after one compare, a = 4 gives 3 after two, and a = 2.5 stays as it is with
             // the condition clear.
             if (p.compare(fpu_lt(a, b))) w[0] = b;
             else if (p.compare(fpu_lt(c, a))) w[0] = c;
         }},
        {"f_select_clamp_ahead",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t c, W& w) {
             w[1] = c;
             if (p.compare(fpu_lt(a, b))) w[0] = b;
             else w[0] = p.compare(fpu_lt(c, a)) ? c : a;
         }},
        {"f_select_rotated_counts",
         [](Pass& p, uint32_t a, uint32_t b, uint32_t, W& w) {
             if (p.compare(fpu_lt(a, b))) w[0] = b, ++p.count;
         }},
    };
    constexpr uint32_t kEntries = 64, kRounds = 24;
    for (const Probe& probe : probes) {
        const uint32_t entry = h.symbol(probe.name);
        const kiro::GuestFunction* f = analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << probe.name;
        const std::string text = emitter.emit(*f).text;
        EXPECT_NE(std::string::npos, text.find("F_")) << probe.name << " has no checked copy";
        std::mt19937_64 next(0x9E3779B97F4A7C15ull ^ entry);
        for (uint32_t round = 0; round < kRounds; ++round) {
            std::vector<uint32_t> operands(3 * kEntries);
            for (uint32_t& o : operands) o = draw(next);
            for (uint32_t i = 0; i < operands.size(); ++i) h.write32(kIn + 4 * i, operands[i]);
            // One model serves a whole round: its FCR31 and count start at zero and run on through
            // all 64 entries.
            Pass model;
            std::vector<uint32_t> want;
            for (uint32_t i = 0; i < kEntries; ++i) {
                const W w = model.run(probe.shape, operands[3 * i], operands[3 * i + 1], operands[3 * i + 2]);
                want.insert(want.end(), w.begin(), w.end());
            }
            for (const uint32_t base : {0u, kMirror}) {
                // In every fourth round the deadline is 0, already reached when the loop starts;
                // in the others it is the largest value.
                const uint64_t deadline = round % 4 == 3 ? 0 : ~uint64_t(0);
                SCOPED_TRACE(std::string(probe.name) + (base ? ", its own copy" : ", the checked copy") +
                             (deadline ? "" : ", resumed") + ", round " + std::to_string(round));
                // Both runs write the same memory, so without this the second could pass on the
                // words the first left.
                for (uint32_t i = 0; i < want.size(); ++i) h.write32(kOut + 4 * i, kUnwritten);
                h.block().deadline = deadline;
                // Matches the model's start; otherwise the second run would begin with the flags
                // of the first.
                h.ctx().fcr31 = 0;
                h.exceptions.clear();
                h.call(entry, {base + kIn, base + kOut, kEntries});
                EXPECT_TRUE(h.exceptions.empty());
                // Results are read at kOut for both bases and compared as bits, so that zeros of
                // either sign and exponent 255 count as different words. Index 20, say, is word 2
                // of entry 3, whose operands begin at 9.
                for (uint32_t i = 0; i < want.size(); ++i)
                    EXPECT_EQ(hex(want[i]), hex(h.read32(kOut + 4 * i)))
                        << "word " << i % 6 << " of entry " << i / 6 << ": " << hex(operands[3 * (i / 6)]) << " "
                        << hex(operands[3 * (i / 6) + 1]) << " " << hex(operands[3 * (i / 6) + 2]);
                EXPECT_EQ(hex(model.fcr31), hex(h.ctx().fcr31)) << "FCR31 after the loop";
            }
        }
    }
}

} // namespace
