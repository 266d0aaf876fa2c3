// Loops whose accesses step with their counter: one check on the way in covers every pass, and wherever it
// cannot, each access takes its own path, so the slow paths see the same accesses and a fault the same
// instruction.
#include "tests/tools/kiro_recomp/probe_module.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kSrc = 0x01000000, kDst = 0x01100000, kCount = 0x01200000;
constexpr uint32_t kRamEnd = kiro_test::ModuleHarness::kRamSize, kScratch = 0x70000000;

bool in_ram(uint32_t a) {
    return a + 4 <= kRamEnd;
}

using kiro_test::Probes;

TEST(LoopChecks, StepsOverTheRegionsAndTheirEdges) {
    kiro_test::ModuleHarness harness(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(harness.ok()) << harness.error();
    auto h = [&]() -> kiro_test::ModuleHarness& { return harness; };
    auto read_word = [&](uint32_t a) {
        uint32_t v = 0;
        if ((a & 0xFFFFC000u) == kScratch) std::memcpy(&v, harness.scratchpad() + (a & 0x3FFF), 4);
        else if (in_ram(a)) v = harness.read32(a);
        return v;
    };
    struct Case {
        const char* name;
        const char* function;
        uint32_t dst, src, words;       // lc_fill_down: dst is the top, the value is src
        std::vector<uint32_t> slow;     // the stores that took the host entries
        uint32_t exception = 0;
    };
    const uint32_t at_end = kRamEnd - 4 * 16;
    const Case cases[] = {
        {"in RAM", "lc_copy", kDst, kSrc, 16, {}},
        {"into the scratchpad", "lc_copy", kScratch + 0x100, kSrc, 4,
         {kScratch + 0x100, kScratch + 0x104, kScratch + 0x108, kScratch + 0x10C}},
        {"up to the end of RAM", "lc_copy", at_end, kSrc, 16, {}},
        {"one word past it", "lc_copy", at_end + 4, kSrc, 16, {kRamEnd}},
        {"up to the top of RAM's mirror at 0x20000000", "lc_copy", 0x20000000 + at_end, kSrc, 4,
         {0x20000000 + at_end, 0x20000000 + at_end + 4, 0x20000000 + at_end + 8, 0x20000000 + at_end + 12}},
        {"words, in RAM", "lc_copy_words", kDst, kSrc, 16, {}},
        {"words, up to the end of RAM", "lc_copy_words", at_end, kSrc, 16, {}},
        {"words, one word past it", "lc_copy_words", at_end + 4, kSrc, 16, {kRamEnd}},
        {"words, up to the top of RAM's mirror at 0x20000000", "lc_copy_words", 0x20000000 + at_end, kSrc, 4,
         {0x20000000 + at_end, 0x20000000 + at_end + 4, 0x20000000 + at_end + 8, 0x20000000 + at_end + 12}},
        {"a misaligned source", "lc_copy", kDst, kSrc + 2, 4, {}, 4},
        {"late step, in RAM", "lc_copy_late", kDst, kSrc, 16, {}},
        {"late step, one word past the end", "lc_copy_late", at_end + 4, kSrc, 16, {kRamEnd}},
        {"down, in RAM", "lc_fill_down", kDst + 64, 0xA5A5A5A5, 16, {}},
        {"down, below the program's code", "lc_fill_down", 0x80010, 0xA5A5A5A5, 4,
         {0x8000C, 0x80008, 0x80004, 0x80000}},
    };
    for (const Case& c : cases)
        for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) { // 0: every back edge leaves and resumes
            SCOPED_TRACE(std::string(c.name) + (deadline ? "" : ", resumed"));
            const bool down = std::string(c.function) == "lc_fill_down";
            const uint32_t low = down ? c.dst - 4 * c.words : c.dst;
            for (uint32_t i = 0; i < c.words + 2; ++i) {
                h().write32(kSrc + 4 * i, 0x1000 + i);
                if (in_ram(low - 4 + 4 * i)) h().write32(low - 4 + 4 * i, 0xEEEE);
            }
            h().block().deadline = deadline;
            h().exceptions.clear();
            h().slow_writes.clear();
            const uint32_t passes = std::string(c.function) == "lc_copy_late" ? c.words - 1 : c.words;
            const uint64_t v0 = down ? h().call(c.function, {c.dst, c.src, low})
                                     : h().call(c.function, {c.dst, c.src, c.src + 4 * passes, kCount});
            std::vector<uint32_t> slow;
            for (uint32_t a : h().slow_writes)
                if (a != kCount) slow.push_back(a);
            EXPECT_EQ(c.slow, slow);
            if (c.exception) {
                EXPECT_EQ(std::vector<uint32_t>{c.exception}, h().exceptions);
                EXPECT_EQ(h().symbol(c.function) + 4, h().ctx().cop0_epc);
                EXPECT_EQ(c.src, h().ctx().r[5].ud[0]) << "the source";
                EXPECT_EQ(0xEEEEu, read_word(c.dst)) << "nothing stored";
                continue;
            }
            EXPECT_TRUE(h().exceptions.empty());
            // The bases end where the last pass left them, as sign-extended words.
            auto word = [](uint32_t v) { return uint64_t(int64_t(int32_t(v))); };
            if (std::string(c.function) != "lc_copy_late" && !down) {
                EXPECT_EQ(c.words, v0);
            }
            if (down) {
                EXPECT_EQ(word(low), v0);
                EXPECT_EQ(word(low), h().ctx().r[4].ud[0]) << "a0";
            } else {
                EXPECT_EQ(word(c.dst + 4 * c.words), h().ctx().r[4].ud[0]) << "a0";
                EXPECT_EQ(word(c.src + 4 * c.words), h().ctx().r[5].ud[0]) << "a1";
            }
            for (uint32_t i = 0; i < c.words; ++i) {
                if (in_ram(low + 4 * i) || (low & 0xFFFFC000u) == kScratch) {
                    EXPECT_EQ(down ? c.src : 0x1000 + i, read_word(low + 4 * i)) << i;
                }
            }
            if (in_ram(low - 4)) {
                EXPECT_EQ(0xEEEEu, read_word(low - 4)) << "the word below";
            }
            if (in_ram(low + 4 * c.words)) {
                EXPECT_EQ(0xEEEEu, read_word(low + 4 * c.words)) << "the word above";
            }
        }
}

// gcc's rotated loop with a second way back: a raised word goes on past the back branch in a copy of the pass's
// first part, which jumps back into the body. That way enters the checked copy through a check of its own (the
// head's, on the registers less the steps they took), so a destination that runs past RDRAM still takes the
// host entry at the same word, with every raised or plain pass before and after it, resumed or not. The checked
// copy holds its own copy of that block only where each of its stores lies inside what the check covers.
TEST(LoopChecks, AWayBackIntoTheBodyIsCheckedAsTheHeadIs) {
    Probes probes;
    ASSERT_TRUE(probes.h.ok()) << probes.h.error();
    ASSERT_TRUE(probes.loaded) << probes.error;
    kiro_test::ModuleHarness& h = probes.h;
    auto word = [](uint32_t v) { return uint64_t(int64_t(int32_t(v))); };
    const uint32_t at_end = kRamEnd - 4 * 16;
    struct Case {
        const char* name;
        uint32_t dst, words;
        uint32_t raised_every; // 0: none; 1: every word; k: every k-th from the first
    };
    const Case cases[] = {
        {"none raised", kDst, 40, 0},
        {"all raised", kDst, 40, 1},
        {"every other", kDst, 41, 2},
        {"every third", kDst, 40, 3},
        {"one word", kDst, 1, 1},
        {"up to the end of RAM, every fourth", at_end, 16, 4},
        {"one word past it, every other", at_end + 4, 16, 2},
        {"one word past it, all raised", at_end + 4, 16, 1},
        {"three words past it, none raised", at_end + 12, 16, 0},
        {"up to 64 words before the end, every fourth", at_end - 64, 16, 4},
    };
    const int32_t low = 100;
    for (const char* function : {"lc_raise_copy", "lc_raise_copy_far"}) {
        const bool far = std::string(function) == "lc_raise_copy_far";
        const uint32_t entry = h.symbol(function);
        const kiro::GuestFunction* f = probes.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << function;
        // Only where the checked copy holds its own copy of the block: the far form's mark lies outside the check.
        EXPECT_EQ(!far, probes.emitter.emit(*f).text.find("goto M_") != std::string::npos) << "a checked way back";
        for (const Case& c : cases)
            for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) { // 0: every back edge leaves and resumes
                SCOPED_TRACE(std::string(function) + ", " + c.name + (deadline ? "" : ", resumed"));
                // The console's stores in their order: a raised word's mark (far form), then the word.
                std::vector<std::pair<uint32_t, uint32_t>> stores;
                uint64_t raised = 0;
                for (uint32_t i = 0; i < c.words; ++i) {
                    const bool raise = c.raised_every && i % c.raised_every == 0;
                    const int32_t v = raise ? low - 7 - int32_t(i) : low + int32_t(i) * 3;
                    h.write32(kSrc + 4 * i, uint32_t(v));
                    raised += raise;
                    if (raise && far) stores.push_back({c.dst + 4 * (i + 16), uint32_t(low)});
                    stores.push_back({c.dst + 4 * i, uint32_t(raise ? low : v)});
                }
                std::vector<uint32_t> slow;
                std::vector<uint32_t> expect(c.words + 17, 0xEEEE);
                for (const auto& [a, v] : stores) {
                    if (!in_ram(a)) slow.push_back(a);
                    expect[(a - c.dst) / 4] = v;
                }
                for (uint32_t i = 0; i < c.words + 18; ++i)
                    if (in_ram(c.dst - 4 + 4 * i)) h.write32(c.dst - 4 + 4 * i, 0xEEEE);
                h.block().deadline = deadline;
                h.exceptions.clear();
                h.slow_writes.clear();
                EXPECT_EQ(raised, h.call(entry, {c.dst, kSrc, kSrc + 4 * c.words, uint32_t(low)}));
                EXPECT_TRUE(h.exceptions.empty());
                EXPECT_EQ(slow, h.slow_writes);
                EXPECT_EQ(word(c.dst + 4 * c.words), h.ctx().r[4].ud[0]) << "a0";
                EXPECT_EQ(word(kSrc + 4 * c.words), h.ctx().r[5].ud[0]) << "a1";
                for (uint32_t i = 0; i < c.words + 17; ++i)
                    if (in_ram(c.dst + 4 * i)) {
                        EXPECT_EQ(expect[i], h.read32(c.dst + 4 * i)) << i;
                    }
                EXPECT_EQ(0xEEEEu, h.read32(c.dst - 4)) << "the word below";
            }
    }
}

// A counter that comes in as a whole register: the checked copy counts the passes only of a sign-extended
// word; one with high bits set compares as its 64 bits (SLT against a2, BGTZ against zero), here ending the
// loop after its first pass.
TEST(LoopChecks, ACounterThatIsNoWordComparesWhole) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    struct Case {
        const char* function;
        uint64_t a1, a2;
        uint32_t passes;
    };
    const Case cases[] = {
        {"lc_sum_below_late", kSrc, kSrc + 64, 17},
        {"lc_sum_below_late", 0x100000000ull | kSrc, kSrc + 64, 1},
        {"lc_sum_below_late", 0x8000000000000000ull | kSrc, kSrc + 64, 17},
        {"lc_sum_while_above", kSrc, 40, 41},
        {"lc_sum_while_above", kSrc, 0xFFFFFFFF00000028ull, 1},
        {"lc_sum_while_above", kSrc, 0x100000000ull, 2}, // then -1
    };
    for (uint32_t i = 0; i < 64; ++i)
        h.write32(kSrc + 4 * i, 0x100 + 3 * i);
    for (const Case& c : cases)
        for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
            SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.a1) + " " + std::to_string(c.a2) +
                         (deadline ? "" : ", resumed"));
            h.block().deadline = deadline;
            uint64_t sum = 0;
            for (uint32_t i = 0; i < c.passes; ++i)
                sum += 0x100 + 3 * i;
            EXPECT_EQ(sum, h.call(c.function, {0, c.a1, c.a2}));
            EXPECT_EQ(kSrc + 4 * c.passes, h.ctx().r[5].ud[0]) << "a1";
        }
}

// A store through a table base plus a masked index: the index's range is checked with the table once. The
// base comes as the caller's register and as a 32-bit result, whose sum with the index the checked copy
// keeps untruncated.
TEST(LoopChecks, IndexedStoresCoverTheWholeIndexRange) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    constexpr uint32_t kPasses = 20;
    struct Case {
        const char* name;
        uint32_t table;
        uint32_t exception;
    };
    const Case cases[] = {
        {"in RAM", kDst, 0},
        {"up to the end of RAM", kRamEnd - 64, 0},
        {"one word past it", kRamEnd - 60, 0},
        {"half past the end of RAM", kRamEnd - 32, 0},
        {"a misaligned table", kDst + 2, 5},
    };
    const std::pair<const char*, uint32_t> loops[] = {
        {"lc_scatter", 24}, {"lc_scatter_word", 28}, {"lc_scatter_words", 32}};
    for (const auto& [loop, store_at] : loops)
    for (const Case& c : cases)
        for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
            SCOPED_TRACE(std::string(loop) + ", " + c.name + (deadline ? "" : ", resumed"));
            uint32_t expect[16] = {};
            std::vector<uint32_t> slow;
            for (uint32_t i = 0; i < kPasses; ++i) {
                h.write32(kSrc + 4 * i, 0x2000 + i);
                const uint32_t at = c.table + 4 * ((7 * i) & 15);
                expect[(7 * i) & 15] = 0x2000 + i;
                if (!in_ram(at)) slow.push_back(at);
            }
            for (uint32_t i = 0; i < 16; ++i)
                if (in_ram(c.table + 4 * i)) h.write32(c.table + 4 * i, 0);
            h.block().deadline = deadline;
            h.exceptions.clear();
            h.slow_writes.clear();
            const uint64_t v0 = h.call(loop, {c.table, kSrc, kSrc + 4 * kPasses});
            if (c.exception) {
                EXPECT_EQ(std::vector<uint32_t>{c.exception}, h.exceptions);
                EXPECT_EQ(h.symbol(loop) + store_at, h.ctx().cop0_epc);
                EXPECT_EQ(std::vector<uint32_t>{c.table}, h.slow_writes);
                EXPECT_EQ(c.table, h.ctx().r[9].ud[0]) << "t1: the first pass's address";
                EXPECT_EQ(kSrc + 4, h.ctx().r[5].ud[0]) << "a1: stepped before the store";
                continue;
            }
            EXPECT_TRUE(h.exceptions.empty());
            EXPECT_EQ(7 * kPasses, static_cast<uint32_t>(v0));
            EXPECT_EQ(c.table + 4 * ((7 * (kPasses - 1)) & 15), h.ctx().r[9].ud[0]) << "t1: the last address";
            EXPECT_EQ(kSrc + 4 * kPasses, h.ctx().r[5].ud[0]) << "a1";
            EXPECT_EQ(slow, h.slow_writes);
            for (uint32_t i = 0; i < 16; ++i) {
                if (in_ram(c.table + 4 * i)) {
                    EXPECT_EQ(expect[i], h.read32(c.table + 4 * i)) << i;
                }
            }
        }
}

// An index that each pass masks for the next (in the back branch's slot) and a base summed from either of two
// tables with it: the way in checks the first pass's index, so an index out of the mask's range (far past
// RDRAM too) runs the loop's own copy, with the same sums.
TEST(LoopChecks, IndicesCarriedFromPassToPassAreCheckedOnTheWayIn) {
    Probes probes;
    ASSERT_TRUE(probes.h.ok()) << probes.h.error();
    ASSERT_TRUE(probes.loaded) << probes.error;
    kiro_test::ModuleHarness& h = probes.h;
    const uint32_t entry = h.symbol("lc_gather_carried");
    const kiro::GuestFunction* f = probes.analysis.function_containing(entry);
    ASSERT_NE(nullptr, f);
    EXPECT_NE(std::string::npos, probes.emitter.emit(*f).text.find("loop_carried<0, 15, 1u>"));
    for (uint32_t i = 0; i < 64; ++i) {
        h.write32(kSrc + 4 * i, 0x100 + i);
        h.write32(kDst + 4 * i, 0x10000 * (i + 1));
    }
    struct Case {
        const char* name;
        uint32_t first, b; // the first pass's index, the second table
    };
    const Case cases[] = {
        {"in range", 5, kDst},      {"the mask's last", 15, kDst},       {"past the mask", 40, kDst},
        {"past RDRAM", 0x00800000, kDst}, {"the second table past RDRAM's end", 3, kRamEnd - 32},
    };
    for (const Case& c : cases)
        for (uint32_t passes : {1u, 2u, 17u})
            for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(passes) + " passes" +
                             (deadline ? "" : ", resumed"));
                // What the console gives (the runtime reads 0 past RDRAM).
                uint32_t v0 = 0;
                for (uint32_t p = 0, index = c.first; p < passes; ++p) {
                    for (const uint32_t table : {kSrc, c.b}) {
                        const uint32_t a = table + 4 * index;
                        v0 += in_ram(a) ? h.read32(a) : 0u;
                    }
                    index = (c.first + 7 * (p + 1)) & 15;
                }
                h.block().deadline = deadline;
                h.exceptions.clear();
                const uint64_t got = h.call(entry, {kSrc, c.b, passes, c.first});
                EXPECT_TRUE(h.exceptions.empty());
                EXPECT_EQ(uint64_t(int64_t(int32_t(v0))), got);
            }
}

// A base that lies below the word it reaches (a base stepping down before a load above it, an index that
// starts below the word) must not go below 0 in the checked copy, whose host address starts from the base's
// word: where it would, the loop runs its own copy. One that steps below 0 after its last access in the pass
// is no word of few bits there: a sum off it wraps as the console's does. Either way the sums and the
// registers at the loop's end are the console's.
TEST(LoopChecks, BasesBelowTheWordsTheyReachNeverWrap) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    auto word_at = [&](uint32_t a) { return in_ram(a) ? h.read32(a) : 0u; };
    auto word = [](uint32_t v) { return uint64_t(int64_t(int32_t(v))); };
    struct Case {
        const char* name;
        const char* function;
        uint32_t a0, a2; // lc_sum_down, lc_down_pairs: the top and the last base; lc_gather_below: the table
                         // and the passes
        uint32_t a1 = 0; // lc_down_pairs: the index
    };
    const Case cases[] = {
        {"down to base 0", "lc_sum_down", 4 * 40, 0},
        {"down to a base below 0", "lc_sum_down", 4 * 40, uint32_t(-4)},
        {"down to a base below 0, one pass", "lc_sum_down", 0, uint32_t(-4)},
        {"down, high in RAM", "lc_sum_down", kRamEnd - 8, kRamEnd - 8 - 4 * 30},
        {"a word, down to base 0", "lc_sum_down_word", 4 * 40, 0},
        {"a word, down to a base below 0", "lc_sum_down_word", 4 * 40, uint32_t(-4)},
        {"pairs down to base 0", "lc_down_pairs", 4 * 40, 0, 0xC},
        {"pairs down to a base below 0", "lc_down_pairs", 4 * 40, uint32_t(-4), 0xC},
        {"pairs down to a base below 0, index 0", "lc_down_pairs", 4 * 40, uint32_t(-4), 0},
        {"a table in RAM", "lc_gather_below", 0x100, 40},
        {"a table at 0", "lc_gather_below", 0, 40},
        {"a table up to the end of RAM", "lc_gather_below", kRamEnd - 64, 40},
        {"a table one word past it", "lc_gather_below", kRamEnd - 60, 40},
    };
    for (uint32_t i = 0; i < 64; ++i) {
        h.write32(4 * i, 0x3000 + 0x11 * i);
        h.write32(kRamEnd - 4 - 4 * i, 0x7000 + 0x13 * i);
    }
    for (const Case& c : cases)
        for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
            SCOPED_TRACE(std::string(c.function) + ", " + c.name + (deadline ? "" : ", resumed"));
            const bool down = std::string(c.function).rfind("lc_sum_down", 0) == 0;
            const bool pairs = std::string(c.function) == "lc_down_pairs";
            // What the console gives, pass by pass.
            uint32_t v0 = 0, t0 = 0, t1 = 0, a0 = c.a0, passes = 0;
            if (down) {
                do {
                    a0 -= 4;
                    t0 = word_at(a0 + 8);
                    v0 += t0;
                } while (a0 != c.a2);
            } else if (pairs) {
                do {
                    t0 = word_at(a0 + 8);
                    a0 -= 4;
                    t1 = a0 + (c.a1 & 0xC);
                    v0 += t0 + word_at(t1 + 8) + word_at(t1 + 12);
                } while (a0 != c.a2);
            } else {
                for (; passes < c.a2; ++passes) {
                    t1 = c.a0 + 4 * ((7 * passes) & 15) - 4;
                    t0 = word_at(t1 + 4);
                    v0 += t0;
                }
            }
            h.block().deadline = deadline;
            h.exceptions.clear();
            EXPECT_EQ(word(v0), h.call(c.function, {word(c.a0), c.a1, word(c.a2)}));
            EXPECT_TRUE(h.exceptions.empty());
            EXPECT_EQ(word(t0), h.ctx().r[8].ud[0]) << "t0: the last word";
            if (down || pairs) {
                EXPECT_EQ(word(a0), h.ctx().r[4].ud[0]) << "a0: the last base";
            } else {
                EXPECT_EQ(word(t1), h.ctx().r[9].ud[0]) << "t1: the last base";
                EXPECT_EQ(word(7 * passes), h.ctx().r[10].ud[0]) << "t2";
                EXPECT_EQ(0u, h.ctx().r[6].ud[0]) << "a2";
            }
        }
}

// Loops with an if/else inside, tested by BGTZL, by an SLTU flag, at the top with a second exit or with a
// return inside: their checked copy covers the source and destination for all passes, while the store
// through an address known only per pass keeps its own check, so a fault comes at that store in the pass it
// belongs to, with the registers of that pass. A rare path past the return that skips the count's step
// leaves the pass count unknown: there the source and destination keep their checks too.
TEST(LoopChecks, LoopsWithBranchesOtherTestsAndExitsFaultInTheirOwnPass) {
    Probes probes;
    ASSERT_TRUE(probes.h.ok()) << probes.h.error();
    ASSERT_TRUE(probes.loaded) << probes.error;
    kiro_test::ModuleHarness& h = probes.h;
    const kiro::ProgramAnalysis& analysis = probes.analysis;
    kiro::CodeEmitter& emitter = probes.emitter;
    struct Shape {
        const char* function;
        bool counts_down;   // a2 is the number of words, not the source's end
        uint32_t store_at;  // offset of the store through the per-pass address
        bool source_first;  // the source steps before that store
        bool zero_leaves;   // a zero word ends the loop
        uint32_t head_at;   // offset of the checked copy's head
        uint32_t held_at;   // offset of a block past the body that the copy holds (0: none)
        bool marked_uncounted = false; // a marked word's pass does not count toward a2
    };
    const Shape shapes[] = {
        {"lf_if_else", false, 40, true, false, 4, 0},
        {"lf_count_down", true, 28, false, false, 4, 0},
        {"lf_below", false, 28, true, false, 4, 0},
        {"lf_top_exit", false, 44, true, true, 4, 0},
        {"lf_return_inside", false, 40, true, true, 4, 0},
        // A side block before the load that only branches reach: the check behind its label.
        {"lf_side_before_head", false, 52, true, false, 12, 0},
        {"lf_side_store", false, 28, true, true, 12, 0},
        {"lf_side_shared", false, 40, true, true, 24, 0},
        {"lf_detour", false, 52, true, false, 4, 52},
        // The block skips the count's step: a copy that took the step as every pass's would check too few.
        {"lf_detour_count", true, 56, true, false, 4, 56, true},
    };
    // Passes that do not count read up to kMore words past kWords (as many as a case marks).
    constexpr uint32_t kTable = 0x01400000, kWords = 40, kMore = 3;
    constexpr uint32_t kMarked = 0x81300000; // a marked word: its own address, through the host entries
    struct Case {
        const char* name;
        uint32_t dst;
        std::vector<std::pair<uint32_t, uint32_t>> words; // pass, word in place of the plain one
    };
    const uint32_t at_end = kRamEnd - 4 * kWords;
    const Case cases[] = {
        {"in RAM", kDst, {}},
        {"marked words at the first, a middle and the last pass", kDst,
         {{0, kMarked}, {20, kMarked + 16}, {kWords - 1, kMarked + 32}}},
        {"a fault at the first pass", kDst, {{0, kMarked + 2}}},
        {"a fault at a middle pass", kDst, {{20, kMarked + 2}}},
        {"a fault at the last pass", kDst, {{kWords - 1, kMarked + 6}}},
        {"up to the end of RAM", at_end, {}},
        {"marked words, up to the end of RAM", at_end, {{0, kMarked}, {20, kMarked + 16}, {kWords - 1, kMarked + 32}}},
        {"one word past it", at_end + 4, {}},
        {"a zero word", kDst, {{9, 0}}},
    };
    for (const Shape& shape : shapes) {
        const uint32_t entry = h.symbol(shape.function);
        const kiro::GuestFunction* f = analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << shape.function;
        char head[32];
        std::snprintf(head, sizeof head, "goto F_%08X;", entry + shape.head_at);
        const std::string text = emitter.emit(*f).text;
        EXPECT_NE(std::string::npos, text.find(head)) << shape.function << ": no checked copy";
        if (shape.held_at) {
            char held[32];
            std::snprintf(held, sizeof held, "F_%08X:;", entry + shape.held_at);
            EXPECT_NE(std::string::npos, text.find(held)) << shape.function << ": the copy leaves for the block";
        }
        for (const Case& c : cases)
            for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
                SCOPED_TRACE(std::string(shape.function) + ", " + c.name + (deadline ? "" : ", resumed"));
                uint32_t words[kWords + kMore];
                for (uint32_t i = 0; i < kWords + kMore; ++i)
                    words[i] = 0x1000 + 12 * i;
                bool zero = false;
                for (const auto& [pass, word] : c.words) {
                    words[pass] = word;
                    zero |= word == 0;
                }
                if (zero && !shape.zero_leaves) continue;
                for (uint32_t i = 0; i < kWords + kMore; ++i) {
                    h.write32(kSrc + 4 * i, words[i]);
                    if (in_ram(c.dst + 4 * i)) h.write32(c.dst + 4 * i, 0xEEEE);
                }
                // What the console does: pass by pass, the store through the word's address, then the copy.
                std::vector<uint32_t> slow;
                uint32_t passes = 0, counted = 0;
                bool faults = false;
                for (; (shape.marked_uncounted ? counted : passes) < kWords; ++passes) {
                    const uint32_t w = words[passes];
                    if (!shape.marked_uncounted || !(w & 0x80000000u)) ++counted;
                    if (shape.zero_leaves && w == 0) break;
                    const uint32_t at = w & 0x80000000u ? w : kTable + (w & 0x3C);
                    if (!in_ram(at)) slow.push_back(at); // the host entries see a faulting store too
                    if (at & 3) {
                        faults = true;
                        break;
                    }
                    if (!in_ram(c.dst + 4 * passes)) slow.push_back(c.dst + 4 * passes);
                }
                h.block().deadline = deadline;
                h.exceptions.clear();
                h.slow_writes.clear();
                const uint64_t v0 = h.call(entry, {c.dst, kSrc, shape.counts_down ? kWords : kSrc + 4 * kWords, kTable});
                EXPECT_EQ(slow, h.slow_writes);
                if (faults) {
                    EXPECT_EQ(std::vector<uint32_t>{5}, h.exceptions);
                    EXPECT_EQ(entry + shape.store_at, h.ctx().cop0_epc);
                    EXPECT_EQ(passes, h.ctx().r[2].ud[0]) << "v0: the passes that stored";
                    EXPECT_EQ(c.dst + 4 * passes, h.ctx().r[4].ud[0]) << "a0: this pass's destination";
                    EXPECT_EQ(kSrc + 4 * (passes + (shape.source_first ? 1 : 0)), h.ctx().r[5].ud[0])
                        << "a1: this pass's source";
                } else {
                    EXPECT_TRUE(h.exceptions.empty());
                    EXPECT_EQ(passes, v0);
                }
                for (uint32_t i = 0; i < kWords + kMore; ++i)
                    if (in_ram(c.dst + 4 * i)) {
                        EXPECT_EQ(i < passes ? words[i] : 0xEEEEu, h.read32(c.dst + 4 * i)) << i;
                    }
            }
    }
}

// A counted copy that never reaches the host between checkpoints runs its passes in 32-bit locals of its own
// (the host compiler may vectorise them): every register it writes has its last pass's value afterwards,
// whatever the pass count, also when the loop leaves at a checkpoint and resumes; a register that takes a
// 64-bit value in the body keeps the copy on its 64-bit locals. A source that starts just below 2^32 fails the
// check and wraps round to RDRAM's first words in the loop's own copy, as on the console.
TEST(LoopChecks, QuietCountedCopiesGiveEveryRegisterItsLastValue) {
    Probes probes;
    ASSERT_TRUE(probes.h.ok()) << probes.h.error();
    ASSERT_TRUE(probes.loaded) << probes.error;
    kiro_test::ModuleHarness& h = probes.h;
    struct Shape {
        const char* function;
        uint32_t size; // bytes a pass reads
        bool word_locals;
        bool cleared; // t0-t2 are cleared after the loop
    };
    const Shape shapes[] = {
        {"lc_sum_quads", 16, true, false},
        {"lc_sum_quads_dead", 16, true, true},
        {"lc_add_doubles", 8, false, false},
    };
    constexpr uint32_t kMost = 2500;
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 4 * kMost; ++i) {
        seed = seed * 1664525u + 1013904223u;
        h.write32(kSrc + 4 * i, seed ^ (seed >> 11));
    }
    for (const Shape& shape : shapes) {
        const uint32_t entry = h.symbol(shape.function);
        const kiro::GuestFunction* f = probes.analysis.function_containing(entry);
        ASSERT_NE(nullptr, f) << shape.function;
        EXPECT_EQ(shape.word_locals, probes.emitter.emit(*f).text.find("loop_again") != std::string::npos)
            << shape.function;
        for (const uint32_t from : {kSrc, uint32_t(-48)})
        for (uint32_t passes : {1u, 2u, 3u, 7u, 8u, 9u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 1000u, kMost})
            for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) {
                SCOPED_TRACE(std::string(shape.function) + ", " + std::to_string(passes) + " passes from " +
                             std::to_string(from) + (deadline ? "" : ", resumed"));
                // What the console gives: v0, and the last pass's t0-t2 (the runtime reads 0 past RDRAM).
                uint64_t v0 = 0, t0 = 0, t1 = 0, t2 = 0;
                for (uint32_t p = 0; p < passes; ++p) {
                    auto word = [&](uint32_t i) {
                        const uint32_t a = from + shape.size * p + 4 * i;
                        return in_ram(a) ? h.read32(a) : 0u;
                    };
                    if (shape.size == 8) {
                        t0 = word(0) | uint64_t(word(1)) << 32;
                        v0 += t0;
                    } else {
                        t0 = word(0);
                        t2 = uint32_t(word(3) << 2);
                        t1 = uint32_t(word(0) ^ word(1) ^ (word(2) >> 3) ^ t2);
                        v0 = uint32_t(v0 + t1);
                    }
                }
                auto sign = [&](uint64_t v) { return shape.size == 8 ? v : uint64_t(int64_t(int32_t(v))); };
                auto word = [](uint32_t v) { return uint64_t(int64_t(int32_t(v))); };
                h.block().deadline = deadline;
                h.ctx().r[9].ud[0] = h.ctx().r[10].ud[0] = 0x5555;
                EXPECT_EQ(sign(v0), h.call(entry, {0, word(from), word(from + shape.size * passes)}));
                EXPECT_EQ(word(from + shape.size * passes), h.ctx().r[5].ud[0]) << "a1";
                if (shape.cleared) t0 = t1 = t2 = 0;
                EXPECT_EQ(sign(t0), h.ctx().r[8].ud[0]) << "t0";
                if (shape.size == 16) {
                    EXPECT_EQ(sign(t1), h.ctx().r[9].ud[0]) << "t1";
                    EXPECT_EQ(sign(t2), h.ctx().r[10].ud[0]) << "t2";
                }
            }
    }
}

// gcc's matrix-product nest runs whole where its lanes are neighbouring words (the operand order and which
// base loads first do not matter); lanes 8 bytes apart keep the plain loops. (What either way computes is
// FpuRuns.DotProductNestsFollowTheRulesLaneByLane's.)
TEST(LoopChecks, DotProductNestsRunWholeWhereTheirLanesAreNeighbours) {
    Probes probes;
    ASSERT_TRUE(probes.h.ok()) << probes.h.error();
    ASSERT_TRUE(probes.loaded) << probes.error;
    const std::pair<const char*, bool> shapes[] = {
        {"f_dot_nest", true}, {"f_dot_nest_apart", true}, {"f_dot_nests", true}, {"f_dot_nest_wide", false}};
    for (const auto& [function, whole] : shapes) {
        const kiro::GuestFunction* f = probes.analysis.function_containing(probes.h.symbol(function));
        ASSERT_NE(nullptr, f) << function;
        EXPECT_EQ(whole, probes.emitter.emit(*f).text.find("fpu_dot_nest<") != std::string::npos) << function;
    }
}

} // namespace
