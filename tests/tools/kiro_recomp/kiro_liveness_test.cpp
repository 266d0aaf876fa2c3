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

} // namespace
