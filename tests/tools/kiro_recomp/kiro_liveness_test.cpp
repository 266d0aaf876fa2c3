// Register liveness at loop heads of small guest loops, and the loops resuming after a checkpoint that
// wrote back only what their heads read.
#include "tests/tools/kiro_recomp/module_harness.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/recomp_config.h"
#include "tools/kiro_recomp/register_liveness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const kiro::ElfSymbol* find_symbol(const kiro::ElfImage& elf, const std::string& name) {
    for (const kiro::ElfSymbol& s : elf.symbols())
        if (s.name == name) return &s;
    return nullptr;
}

TEST(RegisterLiveness, LoopHeadsOfGuestLoops) {
    kiro::ElfImage elf;
    std::string error;
    ASSERT_TRUE(elf.load_file(KIRO_PROBES_ELF, error)) << error;
    const kiro::ProgramAnalysis analysis = kiro::analyze_program(elf, kiro::RecompConfig{});
    constexpr uint64_t kHiLo = 1, kF0 = 1ull << 32;
    struct Case {
        const char* function;
        uint32_t head; // offset of the loop head
        uint64_t dead; // the registers not read from the head on
    };
    const Case cases[] = {
        {"lv_mult_temp", 4, kHiLo | 1u << 8},      // written before any read
        {"lv_load", 4, 1u << 8},                   // a fault reads no register its load overwrites
        {"lv_fault_walk", 8, 1u << 10},            // dead before the load, again after the loop
        {"lv_likely_slot", 8, 0},                  // the slot is skipped when the loop ends
        {"lv_partial", 8, 1u << 9},                // movz and mthi overwrite nothing whole; mflo t1 does
        {"lv_slot_kill", 4, kF0 | uint64_t(1) << 10}, // killed in the slot and again after the loop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        const kiro::ElfSymbol* s = find_symbol(elf, c.function);
        ASSERT_NE(nullptr, s);
        const kiro::GuestFunction* f = analysis.function_containing(s->value);
        ASSERT_NE(nullptr, f);
        const std::vector<uint64_t> live = kiro::live_registers(analysis, *f);
        const uint32_t at = s->value + c.head - f->start;
        ASSERT_LT(at / 4, live.size());
        EXPECT_EQ(c.dead, ~live[at / 4]) << std::hex << live[at / 4];
        // Where the function leaves, everything is read.
        EXPECT_EQ(kiro::kEveryRegister, live.back());
    }
}

TEST(RegisterLiveness, LoopsResumeWithTheRegistersTheirHeadsRead) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    struct Case {
        const char* function;
        uint64_t a0, a1, result;
    };
    const Case cases[] = {
        {"lv_mult_temp", 100, 3, 15150},
        {"lv_likely_slot", 100, 77, 5050},
        {"lv_likely_slot", 1, 77, 78},
        {"lv_slot_kill", 100, 0, 5050},
    };
    for (const Case& c : cases)
        for (uint64_t deadline : {uint64_t(0), ~uint64_t(0)}) { // 0: every back edge leaves and resumes
            SCOPED_TRACE(std::string(c.function) + " " + std::to_string(deadline));
            h.block().deadline = deadline;
            const uint64_t before = h.dispatches;
            EXPECT_EQ(c.result, h.call(c.function, {c.a0, c.a1}));
            if (deadline == 0 && c.a0 > 64) EXPECT_GT(h.dispatches, before) << "the loop left and resumed";
        }
}

// A fault leaves with the registers live at the faulting load and those the runtime reads of a fault, as
// they were at it, wherever the loop held them; the loop's own results stay as they were.
TEST(RegisterLiveness, AFaultKeepsWhatIsLiveAtItAndWhatTheRuntimeReads) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    constexpr uint32_t kIn = 0x01000000, kStack = 0x01E00000, kGp = 0x00345678;
    const uint32_t load = h.symbol("lv_fault_walk") + 8;
    struct Case {
        uint32_t last;   // the chain's last pointer: 0 ends it, an odd one faults
        uint64_t result; // without a fault
    };
    const Case cases[] = {{0, 3 + 2 * uint64_t(kIn) + 19 + 35 + 3}, {kIn + 49, 0}};
    for (const Case& c : cases)
        for (uint64_t deadline : {uint64_t(0), ~uint64_t(0)}) { // 0: every back edge leaves and resumes
            SCOPED_TRACE(std::to_string(c.last) + " " + std::to_string(deadline));
            h.write32(kIn, kIn + 16);
            h.write32(kIn + 16, kIn + 32);
            h.write32(kIn + 32, c.last);
            h.block().deadline = deadline;
            h.exceptions.clear();
            h.ctx().r[28].ud[0] = kGp;
            h.ctx().r[29].ud[0] = kStack;
            const uint64_t v0 = h.call("lv_fault_walk", {0, kIn});
            EXPECT_EQ(kGp, h.ctx().r[28].ud[0]);
            EXPECT_EQ(kStack, h.ctx().r[29].ud[0]);
            EXPECT_EQ(0u, h.ctx().r[31].ud[0]);
            if (!c.last) {
                EXPECT_TRUE(h.exceptions.empty());
                EXPECT_EQ(c.result, v0);
                continue;
            }
            EXPECT_EQ(std::vector<uint32_t>{4}, h.exceptions);
            EXPECT_EQ(load, h.ctx().cop0_epc);
            EXPECT_EQ(3u, v0) << "passes";
            EXPECT_EQ(3 * uint64_t(kIn) + 19 + 35 + 52, h.ctx().r[9].ud[0]) << "the sum";
            EXPECT_EQ(kIn + 49, h.ctx().r[5].ud[0]) << "the base";
        }
}

// A loop inside another keeps the outer loop's registers where it leaves: at a fault, and at every
// checkpoint inside it that leaves and resumes it, the context holds them as they are there, the live ones
// and t6, which the inner loop never reads, with the last row's sum. (Between rows t6 is dead at the outer
// loop's head, whose checkpoint writes back only what the head reads: a row that the outer loop resumed
// holds what the context had.)
TEST(RegisterLiveness, ALoopInsideAnotherLeavesWithTheOuterLoopsRegisters) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    constexpr uint32_t kTable = 0x01000000, kValues = 0x01100000;
    constexpr uint64_t kBefore = 0x5555; // t6 before the first row
    struct Case {
        const char* name;
        const char* function;
        uint32_t words, rows, stride;         // stride: bytes from one row to the next
        uint32_t odd_row = ~0u, odd_pass = 0; // ln_row_links: an odd address there
    };
    const Case cases[] = {
        {"rows", "ln_rows", 40, 6, 160},
        {"rows with gaps", "ln_rows", 7, 30, 64},
        {"one-word rows", "ln_rows", 1, 70, 4},
        {"a misaligned row", "ln_rows", 8, 5, 34},
        {"linked rows", "ln_row_links", 40, 6, 160},
        {"a fault in a middle row", "ln_row_links", 40, 6, 160, 3, 17},
        {"a fault at a row's first word", "ln_row_links", 40, 6, 160, 2, 0},
        {"a fault at the last word", "ln_row_links", 40, 6, 160, 5, 39},
        {"a misaligned linked row", "ln_row_links", 8, 5, 36 + 2},
    };
    for (const Case& c : cases)
        for (uint64_t deadline : {~uint64_t(0), uint64_t(0)}) { // 0: every checkpoint leaves and resumes
            SCOPED_TRACE(std::string(c.name) + (deadline ? "" : ", resumed"));
            const bool links = std::string(c.function) == "ln_row_links";
            const uint32_t entry = h.symbol(c.function), inner = entry + 20, outer = entry + 8;
            // What the console does, row by row: each row's sum, and where a fault stops it.
            std::vector<uint64_t> sums;
            uint32_t fault_row = ~0u, fault_pass = 0, fault_at = 0;
            uint64_t partial = 0;
            for (uint32_t r = 0; r < c.rows && fault_row == ~0u; ++r) {
                uint64_t sum = 0;
                for (uint32_t p = 0; p < c.words; ++p) {
                    const uint32_t at = kTable + r * c.stride + 4 * p, index = r * c.words + p;
                    uint32_t value = 7 * index + 3;
                    if (links) {
                        const uint32_t address = kValues + 4 * index + (r == c.odd_row && p == c.odd_pass ? 2 : 0);
                        if (at % 4 == 0) h.write32(at, address);
                        if (address % 4 == 0) h.write32(address, value);
                        if (at % 4 != 0 || address % 4 != 0) {
                            fault_at = at % 4 != 0 ? entry + 20 : entry + 24;
                        }
                    } else if (at % 4 == 0) {
                        h.write32(at, value);
                    } else {
                        fault_at = entry + 20;
                    }
                    if (fault_at) {
                        fault_row = r;
                        fault_pass = p;
                        partial = sum;
                        break;
                    }
                    sum = uint32_t(sum + value);
                }
                if (fault_row == ~0u) sums.push_back(sum);
            }
            auto total = [&](uint32_t rows) {
                uint32_t t = 0;
                for (uint32_t r = 0; r < rows; ++r)
                    t += uint32_t(sums[r]);
                return uint64_t(int64_t(int32_t(t)));
            };
            uint32_t resumed_row = ~0u; // the row the outer loop last resumed at, with t6 as it resumed
            uint64_t resumed_t6 = 0;
            auto last_sum = [&](uint32_t row) {
                if (row == resumed_row) return resumed_t6;
                return row ? uint64_t(int64_t(int32_t(sums[row - 1]))) : kBefore;
            };
            // The outer loop's registers at a place in row r.
            auto expect_outer = [&](const R5900Context& x, uint32_t r, bool inside) {
                EXPECT_EQ(total(r), x.r[2].ud[0]) << "v0: the rows before";
                EXPECT_EQ(4u * c.words, x.r[4].ud[0]) << "a0";
                EXPECT_EQ(kTable + r * c.stride, x.r[5].ud[0]) << "a1: the row";
                EXPECT_EQ(c.rows - r, x.r[6].ud[0]) << "a2: the rows left";
                EXPECT_EQ(c.stride, x.r[7].ud[0]) << "a3";
                if (inside) {
                    EXPECT_EQ(last_sum(r), x.r[14].ud[0]) << "t6: the last row's sum";
                }
            };
            h.block().deadline = deadline;
            h.exceptions.clear();
            h.resumptions.clear();
            h.keep_resumptions = true;
            h.ctx().r[14].ud[0] = kBefore;
            const uint64_t v0 = h.call(entry, {c.words, kTable, c.rows, c.stride});
            h.keep_resumptions = false;
            uint32_t inside = 0;
            for (const R5900Context& x : h.resumptions) {
                ASSERT_TRUE(x.pc == inner || x.pc == outer) << std::hex << x.pc;
                const uint32_t r = c.rows - x.r[6].uw[0];
                SCOPED_TRACE("resumed in row " + std::to_string(r) + (x.pc == inner ? ", inside" : ""));
                expect_outer(x, r, x.pc == inner);
                inside += x.pc == inner;
                if (x.pc == outer) {
                    resumed_row = r;
                    resumed_t6 = x.r[14].ud[0];
                }
            }
            if (!deadline && c.words > 1 && c.words * c.rows > 64 && fault_row == ~0u) {
                EXPECT_GT(inside, 0u) << "the inner loop left and resumed";
            }
            if (fault_row == ~0u) {
                EXPECT_TRUE(h.exceptions.empty());
                EXPECT_EQ(uint64_t(int64_t(int32_t(uint32_t(total(c.rows)) + uint32_t(sums.back())))), v0);
                continue;
            }
            EXPECT_EQ(std::vector<uint32_t>{4}, h.exceptions);
            EXPECT_EQ(fault_at, h.ctx().cop0_epc);
            expect_outer(h.ctx(), fault_row, true);
            EXPECT_EQ(kTable + fault_row * c.stride + 4 * fault_pass, h.ctx().r[8].ud[0]) << "t0: this word";
            EXPECT_EQ(uint64_t(int64_t(int32_t(uint32_t(partial)))), h.ctx().r[12].ud[0]) << "t4: the row so far";
        }
}

} // namespace
