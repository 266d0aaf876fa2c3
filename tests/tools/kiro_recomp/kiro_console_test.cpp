// What the console does where compilers never go, translated and run: branches in delay slots, the control
// registers of the coprocessors and their masks, the shift-amount register and the performance counters.
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kiro_test::ModuleHarness;

class ConsoleRules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { harness_ = new ModuleHarness(KIRO_PROBES_MODULE, KIRO_PROBES_ELF); }
    static void TearDownTestSuite() {
        delete harness_;
        harness_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(harness_->ok()) << harness_->error();
        h().exceptions.clear();
    }
    static ModuleHarness& h() { return *harness_; }
    static ModuleHarness* harness_;
};
ModuleHarness* ConsoleRules::harness_ = nullptr;

// The first branch is taken when a0 is 0, the second when a1 is 0 (bc1f and bnel: when a1 is 1). The bits
// say what ran: 1 the second branch's own slot, 2 the instruction after that, 4 the first target, 8 the
// instruction after it, 16 the second target. Taken, the first branch runs the second in its slot, which
// runs the first target's instruction in its own slot and then goes to the second target.
TEST_F(ConsoleRules, ABranchInADelaySlotRunsAsTheConsoleRunsIt) {
    struct Case {
        const char* name;
        uint64_t first_taken_00, first_taken_01, first_skipped_10, first_skipped_11;
    };
    const Case cases[] = {
        {"t_bds_beq_beq", 4 | 16, 4 | 8, 1 | 16, 1 | 2},
        {"t_bds_beql_beq", 4 | 16, 4 | 8, 1 | 2, 1 | 2}, // a likely first branch skips the second
        {"t_bds_beq_beql", 4 | 16, 8, 1 | 16, 2},        // a likely second one skips the first target
        {"t_bds_beql_bnel", 8, 4 | 16, 1 | 2, 1 | 2},
        {"t_bds_j_beq", 4 | 16, 4 | 8, 4 | 16, 4 | 8},
        {"t_bds_beq_j", 4 | 16, 4 | 16, 1 | 16, 1 | 16},
        {"t_bds_beq_jr", 4 | 16, 4 | 16, 1 | 16, 1 | 16},
        {"t_bds_beq_bc1t", 4 | 16, 4 | 8, 1 | 16, 1 | 2},
        {"t_bds_beq_bc1tl", 4 | 16, 8, 1 | 16, 2},
        {"t_bds_beq_bc1f", 4 | 8, 4 | 16, 1 | 2, 1 | 16},
        // A taken COP1 branch: the branch in its slot goes on as a branch of its own (its slot, bit 1, then
        // its target), or, not taken, to the COP1 branch's target.
        {"t_bds_bc1t_beq", 1 | 16, 4 | 8, 1 | 16, 1 | 2},
        {"t_bds_bc1tl_beq", 1 | 16, 4 | 8, 1 | 2, 1 | 2},
        {"t_bds_bc1f_beq", 1 | 16, 1 | 2, 1 | 16, 4 | 8},
        {"t_bds_bc1t_bc1t", 1 | 16, 1 | 16, 1 | 2, 1 | 2}, // both on a0's condition
        {"t_bds_bc1t_bc1f", 4 | 8, 4 | 8, 1 | 16, 1 | 16},
        {"t_bds_bc1t_j", 1 | 16, 1 | 16, 1 | 16, 1 | 16},
        {"t_bds_bc1tl_bc1t", 1 | 16, 1 | 16, 1 | 2, 1 | 2},
        {"t_bds_bc1t_bc1tl", 1 | 16, 1 | 16, 2, 2}, // a likely one not taken skips its own slot
        {"t_bds_beq_bal", 4 | 16 | 2, 4 | 16 | 2, 1 | 16 | 2, 1 | 16 | 2},
        {"t_bds_jr_beq", 4 | 16, 4 | 8, 4 | 16, 4 | 8}, // a jr first: always taken, its target's first bit 4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.first_taken_00, h().call(c.name, {0, 0})) << c.name << " both taken";
        EXPECT_EQ(c.first_taken_01, h().call(c.name, {0, 1})) << c.name << " first taken";
        EXPECT_EQ(c.first_skipped_10, h().call(c.name, {1, 0})) << c.name << " second taken";
        EXPECT_EQ(c.first_skipped_11, h().call(c.name, {1, 1})) << c.name << " neither";
    }
    EXPECT_TRUE(h().exceptions.empty());
}

// With the first two branches taken, the third (at the first target) runs in the second one's slot: the
// second target's instruction runs in the third one's slot, then control goes to the third target, or on
// from the second target when the third is not taken (past it when the third is likely).
TEST_F(ConsoleRules, ABranchAtTheFirstTargetRunsInTheSecondOnesSlot) {
    struct Case {
        const char* name;
        uint32_t a0, a1, a2;
        uint64_t expect;
    };
    const Case cases[] = {
        {"t_bds3_beq", 0, 0, 0, 16 | 128},    {"t_bds3_beq", 0, 0, 1, 16 | 64},
        {"t_bds3_beq", 0, 1, 0, 8 | 128},     {"t_bds3_beq", 0, 1, 1, 8 | 32},
        {"t_bds3_beq", 1, 0, 0, 1 | 16 | 64}, {"t_bds3_beq", 1, 1, 0, 1 | 2},
        {"t_bds3_beql", 0, 0, 0, 16 | 128},   {"t_bds3_beql", 0, 0, 1, 64},
        {"t_bds3_beql", 0, 1, 1, 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, h().call(c.name, {c.a0, c.a1, c.a2}))
            << c.name << " " << c.a0 << " " << c.a1 << " " << c.a2;
    EXPECT_TRUE(h().exceptions.empty());
}

// Six branches, each in the one before's slot: branch k is taken when bit k-1 of a0 is clear. With the
// first k taken, the (k+1)-th runs in the k-th one's slot, its own slot at the (k-1)-th target.
TEST_F(ConsoleRules, EveryBranchOfALongChainRunsInTheSlotBeforeIt) {
    struct Case {
        uint64_t a0, plain, likely; // likely: the fifth and sixth are beql
    };
    const Case cases[] = {
        {0, 1024 | 4096 | 8192, 1024 | 4096 | 8192}, // the fifth target's instruction, then the sixth target
        {32, 1024 | 2048, 2048},                     // the sixth not taken: on at the fifth target
        {16, 256 | 4096 | 8192, 256 | 512},          // the fifth not taken: the sixth runs as a plain branch
        {48, 256 | 512, 256 | 512},
        {8, 64 | 1024 | 2048, 64 | 1024 | 2048}, // the fourth not taken: on at the third target, the fifth
        {4, 16 | 256 | 4096 | 8192, 16 | 256 | 4096 | 8192},
        {2, 4 | 64 | 1024 | 2048, 4 | 64 | 1024 | 2048},
        {1, 1 | 16 | 256 | 4096 | 8192, 1 | 16 | 256 | 4096 | 8192},
        {3, 1 | 2, 1 | 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.plain, h().call("t_bds6_beq", {c.a0})) << c.a0;
        EXPECT_EQ(c.likely, h().call("t_bds6_beql", {c.a0})) << c.a0;
    }
    EXPECT_TRUE(h().exceptions.empty());
}

// A chain that comes back to an earlier level goes round again, as the console runs it, until a branch in
// it is not taken.
TEST_F(ConsoleRules, AChainOfBranchesThatComesBackToItselfGoesRound) {
    struct Case {
        uint64_t a0, a1, expect;
    };
    const Case cases[] = {{0, 0, 64}, {0, 1, 4 | 8 | 16}, {1, 0, 1 | 64}, {1, 1, 1 | 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expect, h().call("t_bds_cycle", {c.a0, c.a1})) << c.a0 << " " << c.a1;
        const uint32_t ra = c.a0 == 0 ? h().symbol("t_bds_cycle") + 0x40 + 8 : 0xFFFFFFFFu;
        EXPECT_EQ(ra, h().ctx().r[31].uw[0]) << "the link of the branch at 3";
    }
    EXPECT_TRUE(h().exceptions.empty());
}

// A register jump with a branch in its slot, to a target from a table or built by arithmetic: taken, the
// target's instruction runs in the branch's slot and the branch target follows; not taken, the jump goes on
// at the target, past its first instruction for a likely branch.
TEST_F(ConsoleRules, ARegisterJumpWithABranchInItsSlotRunsItsTargetsInstruction) {
    struct Case {
        const char* name;
        uint64_t a0, a1, expect;
    };
    const Case cases[] = {
        {"t_bds_jr_table_beq", 0, 0, 4 | 64},   {"t_bds_jr_table_beq", 0, 1, 4 | 8},
        {"t_bds_jr_table_beq", 1, 0, 16 | 64},  {"t_bds_jr_table_beq", 1, 1, 16 | 32},
        {"t_bds_jr_table_beql", 0, 0, 4 | 64},  {"t_bds_jr_table_beql", 0, 1, 8},
        {"t_bds_jr_table_beql", 1, 0, 16 | 64}, {"t_bds_jr_table_beql", 1, 1, 32},
        {"t_bds_jr_built_beq", 0, 0, 4 | 64},   {"t_bds_jr_built_beq", 0, 1, 4 | 8},
        {"t_bds_jr_built_beql", 0, 0, 4 | 64},  {"t_bds_jr_built_beql", 0, 1, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, h().call(c.name, {c.a0, c.a1})) << c.name << " " << c.a0 << " " << c.a1;
    EXPECT_TRUE(h().exceptions.empty());
}

// A branch at a register jump's target, the jump's slot holding a branch: with that one taken, the target's
// branch runs in its slot, with its own slot at the slot branch's target, and control then goes to the
// target branch's target (a third branch there goes on the same way). Not taken, the target's branch runs as
// any branch.
TEST_F(ConsoleRules, ABranchAtARegisterJumpsTargetRunsInTheSlotOfTheBranchBeforeIt) {
    struct Case {
        const char* name;
        uint64_t a0, a1, a2, a3, expect;
    };
    const Case cases[] = {
        {"t_bds_jr_at_beq_beq", 0, 0, 0, 0, 8 | 64 | 128},   {"t_bds_jr_at_beq_beq", 0, 0, 1, 0, 8 | 16 | 32},
        {"t_bds_jr_at_beq_beq", 0, 1, 0, 0, 2 | 64 | 128},   {"t_bds_jr_at_beq_beq", 0, 1, 1, 0, 2 | 4},
        {"t_bds_jr_at_beq_beql", 0, 0, 0, 0, 8 | 64 | 128},  {"t_bds_jr_at_beq_beql", 0, 0, 1, 0, 16 | 32},
        {"t_bds_jr_at_beq_beql", 0, 1, 0, 0, 2 | 64 | 128},  {"t_bds_jr_at_beq_beql", 0, 1, 1, 0, 4},
        {"t_bds_jr_at_beql_beq", 0, 0, 0, 0, 8 | 64 | 128},  {"t_bds_jr_at_beql_beq", 0, 0, 1, 0, 8 | 16 | 32},
        {"t_bds_jr_at_beql_beq", 0, 1, 0, 0, 2 | 4},         {"t_bds_jr_at_beq_j", 0, 0, 0, 0, 8 | 64 | 128},
        {"t_bds_jr_at_beq_j", 0, 1, 0, 0, 2 | 64 | 128},     {"t_bds_jr_at_beq_jr", 0, 0, 0, 0, 8 | 64 | 128},
        {"t_bds_jr_at_beq_jr", 0, 1, 0, 0, 2 | 64 | 128},    {"t_bds_jr_at_beq_beq_beq", 0, 0, 0, 0, 64 | 256 | 512},
        {"t_bds_jr_at_beq_beq_beq", 0, 0, 0, 1, 64 | 128},   {"t_bds_jr_at_beq_beq_beq", 0, 0, 1, 0, 16 | 256 | 512},
        {"t_bds_jr_at_beq_beq_beq", 0, 0, 1, 1, 16 | 32},    {"t_bds_jr_at_beq_beq_beq", 0, 1, 0, 0, 2 | 64 | 128},
        {"t_bds_jr_at_table", 0, 0, 0, 0, 8 | 64 | 128},     {"t_bds_jr_at_table", 0, 0, 1, 0, 8 | 16 | 32},
        {"t_bds_jr_at_table", 0, 1, 0, 0, 2 | 64 | 128},     {"t_bds_jr_at_table", 0, 1, 1, 0, 2 | 4},
        {"t_bds_jr_at_table", 1, 0, 0, 0, 64 | 8 | 16 | 32}, {"t_bds_jr_at_table", 1, 1, 0, 0, 64 | 128},
        // A taken COP1 branch, in the jump's slot or at its target: the branch in its slot goes on as a branch
        // of its own, its slot the instruction after it, or, not taken, to the COP1 branch's target.
        {"t_bds_jr_at_bc1t_beq", 0, 0, 0, 0, 2 | 64 | 128},          {"t_bds_jr_at_bc1t_beq", 0, 0, 1, 0, 8 | 16 | 32},
        {"t_bds_jr_at_bc1t_beq", 0, 1, 0, 0, 2 | 64 | 128},          {"t_bds_jr_at_bc1t_beq", 0, 1, 1, 0, 2 | 4},
        {"t_bds_jr_at_beq_bc1t_beq", 0, 0, 0, 0, 16 | 256 | 512},    {"t_bds_jr_at_beq_bc1t_beq", 0, 0, 0, 1, 64 | 128},
        {"t_bds_jr_at_beq_bc1t_beq", 0, 0, 1, 0, 16 | 256 | 512},    {"t_bds_jr_at_beq_bc1t_beq", 0, 0, 1, 1, 16 | 32},
        {"t_bds_jr_at_beq_bc1t_beq", 0, 1, 0, 0, 2 | 64 | 128},      {"t_bds_jr_at_beq_bc1t_beq", 0, 1, 1, 0, 2 | 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, h().call(c.name, {c.a0, c.a1, c.a2, c.a3}))
            << c.name << " " << c.a0 << " " << c.a1 << " " << c.a2 << " " << c.a3;
    EXPECT_TRUE(h().exceptions.empty());
}

// A register jump in a taken branch's slot, whose own slot (the first target) holds a branch: that branch
// runs there with its slot at the jump's target, then control goes to its own target.
TEST_F(ConsoleRules, ABranchInTheSlotOfARegisterJumpInsideAChainRunsWithItsSlotAtTheJumpTarget) {
    struct Case {
        const char* name;
        uint64_t a0, a1, expect;
    };
    const Case cases[] = {
        {"t_bds_in_jr_beq", 0, 0, 32 | 8 | 16},  {"t_bds_in_jr_beq", 0, 1, 32 | 64},
        {"t_bds_in_jr_beq", 1, 0, 1 | 32 | 64},  {"t_bds_in_jr_beql", 0, 0, 32 | 8 | 16},
        {"t_bds_in_jr_beql", 0, 1, 64},          {"t_bds_in_jr_beql", 1, 1, 1 | 32 | 64},
        {"t_bds_in_jr_j", 0, 0, 32 | 8 | 16},    {"t_bds_in_jr_j", 1, 0, 1 | 32 | 64},
        {"t_bds_in_jr_jr", 0, 0, 32 | 8 | 16},   {"t_bds_in_jr_jr", 1, 0, 1 | 32 | 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, h().call(c.name, {c.a0, c.a1})) << c.name << " " << c.a0 << " " << c.a1;
    EXPECT_TRUE(h().exceptions.empty());
}

TEST_F(ConsoleRules, FpuControlRegistersDecodeTheirTopBitAndMaskFcr31) {
    const uint32_t view = (0xFFFFFFFFu & 0x0083C078u) | 0x01000001u;
    struct Case {
        const char* name;
        uint32_t write, expect;
    };
    const Case cases[] = {
        {"t_fcr_31_31", 0xFFFFFFFF, view},
        {"t_fcr_31_31", 0, 0x01000001},
        {"t_fcr_31_31", 0x00800000, 0x01800001},
        {"t_fcr_31_0", 0xFFFFFFFF, 0x2E30},
        {"t_fcr_31_5", 0xFFFFFFFF, 0x2E30}, // 1-15 read as FCR0
        {"t_fcr_31_16", 0xFFFFFFFF, view},
        {"t_fcr_31_25", 0x00000078, 0x01000079}, // 16-31 as FCR31
        {"t_fcr_0_0", 0xFFFFFFFF, 0x2E30},
        {"t_fcr_16_31", 0xFFFFFFFF, 0x01000079}, // only 31 is written
    };
    for (const Case& c : cases)
        EXPECT_EQ(uint64_t(int64_t(int32_t(c.expect))), h().call(c.name, {c.write}))
            << c.name << " " << std::hex << c.write;
}

TEST_F(ConsoleRules, TheShiftAmountIsAByteCountOfFourBits) {
    const uint64_t hi = 0xFEDCBA9876543210ull, lo = 0x0123456789ABCDEFull;
    struct Case {
        const char* name;
        uint64_t value, sa, funnel; // the value set, what mfsa reads, the low doubleword of qfsrv
    };
    const Case cases[] = {
        {"t_mtsa", 0x13, 3, (lo >> 24) | (lo << 40)},
        {"t_mtsa", 0xFFFFFFFF, 15, (lo >> 56) | (hi << 8)},
        {"t_mtsa", 0x10, 0, lo},
        {"t_mtsab_0", 0x18, 8, lo},
        {"t_mtsab_5", 0x13, 6, (lo >> 48) | (lo << 16)},
        {"t_mtsah_0", 0xF, 14, (lo >> 48) | (hi << 16)},
        {"t_mtsah_2", 0x5, 14, (lo >> 48) | (hi << 16)},
        {"t_mtsah_0", 0x4, 8, lo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sa, h().call(c.name, {c.value, 0})) << c.name << " " << c.value;
        EXPECT_EQ(c.funnel, h().call(c.name, {c.value, 1, hi, lo})) << c.name << " " << c.value;
    }
}

TEST_F(ConsoleRules, Vu0ControlRegistersKeepOnlyTheirBits) {
    R5900Context& c = h().ctx();
    c.vu0_mac = 0x1234;
    c.vu0_tpc = 0x56;
    c.vpu_stat = 0x101;
    c.vu0_status = 0x025;
    struct Case {
        const char* name;
        uint32_t write, expect;
    };
    const Case cases[] = {
        {"t_vcr_vi5", 0x12345678, 0x5678},    {"t_vcr_mac", 0xFFFF, 0x1234}, // read-only
        {"t_vcr_status", 0xFFFFF000, 0x025},  {"t_vcr_status", 0xFFFF, 0xFE5}, // sticky bits only
        {"t_vcr_clip", 0xFFFFFFFF, 0xFFFFFF}, {"t_vcr_r", 0xFFFFFFFF, 0x7FFFFF},
        {"t_vcr_i", 0xBF800000, 0xBF800000},  {"t_vcr_tpc", 0x1FF, 0x56},         // read-only
        {"t_vcr_cmsar0", 0x12345678, 0x5678}, {"t_vcr_fbrst", 0xFFFFFFFF, 0xC0C}, // resets act only
        {"t_vcr_vpu_stat", 0, 0x101},                                             // read-only
    };
    for (const Case& k : cases)
        EXPECT_EQ(uint64_t(int64_t(int32_t(k.expect))), h().call(k.name, {k.write})) << k.name;
    EXPECT_EQ(0x3F800000u | 0x7FFFFFu, c.vu0_r[3]) << "R keeps the exponent of 1.0 in every lane";
    c.vu0_r[0] = 0x3F812345;
    EXPECT_EQ(0xAAAAAAAA00012345ull, h().call("t_cfc2_r_keeps_upper", {0xAAAAAAAABBBBBBBBull}));
    EXPECT_EQ(0x208u / 8, h().call("t_tpc_after_vcallms", {})) << "TPC counts instructions from the start";
}

TEST_F(ConsoleRules, QuadwordMovesKeepVf0Constant) {
    constexpr uint32_t kAt = 0x01000000;
    const uint32_t quad[4] = {1, 2, 3, 4};
    std::memcpy(h().ram() + kAt, quad, 16);
    const float vf0[4] = {0, 0, 0, 1};
    std::memcpy(h().ctx().vf[0], vf0, 16);
    EXPECT_EQ(0u, h().call("t_vf_moves", {kAt}));
    EXPECT_EQ(0, std::memcmp(h().ram() + kAt + 16, quad, 16)) << "all 128 bits went through a GPR";
    EXPECT_EQ(0, std::memcmp(h().ram() + kAt + 32, vf0, 16));
}

TEST_F(ConsoleRules, PerformanceCountersCountOnlyWhileEnabled) {
    constexpr uint32_t kCte = 1u << 31, kExl0 = 1u << 1, kK0 = 1u << 2, kU0 = 1u << 4, kK1 = 1u << 12;
    const auto event0 = [](uint32_t e) { return e << 5; };
    const auto event1 = [](uint32_t e) { return e << 15; };
    struct Case {
        const char* what;
        uint32_t pccr;
        bool counts0, counts1;
    };
    const Case cases[] = {
        {"cycles in kernel mode on both", kCte | kK0 | event0(1) | kK1 | event1(1), true, true},
        {"counter 0 only", kCte | kK0 | event0(1) | event1(1), true, false},
        {"the master enable clear", kK0 | event0(1) | kK1 | event1(1), false, false},
        {"user mode only, running in kernel mode", kCte | kU0 | event0(1), false, false},
        {"exception level only, outside it", kCte | kExl0 | event0(1), false, false},
        {"no event", kCte | kK0 | event0(16) | kK1 | event1(0), false, false},
        {"instructions completed", kCte | kK0 | event0(12), true, false},
        {"cycles and non-delay-slot instructions", kCte | kK0 | event0(13) | kK1 | event1(1), true, true},
        {"single issue and instructions completed", kCte | kK0 | event0(2) | kK1 | event1(12), true, true},
        {"cache misses: the runtime has no caches", kCte | kK0 | event0(6) | kK1 | event1(6), false, false},
        {"branches and loads: not counted", kCte | kK0 | event0(3) | kK1 | event1(3), false, false},
        {"loads and COP1 instructions: not counted", kCte | kK0 | event0(15) | kK1 | event1(14), false,
         false},
        {"dual issue never happens", kCte | kK1 | event1(2), false, false},
    };
    for (const Case& c : cases) {
        h().ctx().cop0_status = 0x00010001; // kernel mode, no exception level
        const uint64_t pcr0 = h().call("t_perf_count", {c.pccr, 2000});
        const uint64_t pcr1 = h().ctx().r[3].ud[0];
        EXPECT_EQ(c.counts0, pcr0 > 100) << c.what << ": " << pcr0;
        EXPECT_EQ(c.counts1, pcr1 > 100) << c.what << ": " << pcr1;
        if (!c.counts0) {
            EXPECT_EQ(0u, pcr0) << c.what;
        }
        if (!c.counts1) {
            EXPECT_EQ(0u, pcr1) << c.what;
        }
    }
    // The control keeps only its fields: the enables, events and CTE.
    for (const uint32_t v : {0xFFFFFFFFu, 0x00000401u, 0x7FF00000u, 0x800FFBFEu, 0x80000000u})
        EXPECT_EQ(v & 0x800FFBFEu, static_cast<uint32_t>(h().call("t_perf_control", {v}))) << std::hex << v;
    h().call("t_perf_control", {0});
    EXPECT_EQ(1234u, h().call("t_perf_hold", {1234, 2000})) << "disabled, the counters keep their values";
    EXPECT_EQ(1234u, h().ctx().r[3].ud[0]);
}

TEST_F(ConsoleRules, Cop0BranchesFollowTheDmaCondition) {
    struct Case {
        uint32_t pcr, stat, expect; // 1: bc0t branched, 2: bc0f branched
    };
    const Case cases[] = {
        {0, 0, 1},              // no channel selected
        {0x3FF, 0x3FF, 1},      // every selected channel done
        {0x005, 0x004, 2},      // channel 0 selected and not done
        {0x001, 0x3FFF0001, 1}, // the mask bits of D_STAT do not count
        {0x400, 0, 1},          // only channels 0-9 count
    };
    for (const Case& c : cases) {
        h().dmac_registers[0x10 / 4] = c.stat;
        h().dmac_registers[0x20 / 4] = c.pcr;
        EXPECT_EQ(c.expect, h().call("t_bc0", {})) << std::hex << c.pcr << " " << c.stat;
    }
    h().dmac_registers = {};
}

TEST_F(ConsoleRules, FunctionsNamedLikeSdkHandlersCallTheHostByName) {
    struct Case {
        const char* function;
        const char* asked; // the handler asked for; null: none
        uint64_t v0;       // 0x4A4D from the host's handler, 7 from the function's own code
    };
    const Case cases[] = {
        {"rand", "rand", 0x4A4D},
        {"_srand", "srand", 7},        // one leading underscore as the host looks names up; it has none yet
        {"strlen", nullptr, 7},        // a static function's name is its file's own
        {"CreateSema", nullptr, 0x5C}, // a kernel call traps, as a game that replaced it expects
    };
    for (const Case& c : cases) {
        h().named_calls.clear();
        EXPECT_EQ(c.v0, h().call(c.function, {})) << c.function;
        const std::vector<std::string> asked =
            c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{};
        EXPECT_EQ(asked, h().named_calls) << c.function;
    }
}

// The runtime watches the executable segments as code and reports every wide write into them; the generated
// code sends exactly those writes to it, also into data that shares the segment with the code.
TEST_F(ConsoleRules, WritesIntoCodeRegionsReachTheRuntimeWhateverTheirWidth) {
    const uint32_t data = h().symbol("console_rodata"), code = (h().symbol("t_store_sq") + 16) & ~15u;
    constexpr uint32_t kPlain = 0x01000000;
    struct Case {
        const char* store;
        uint32_t at;
        bool reported;
    };
    const Case cases[] = {
        {"t_store_sw", data, true},      {"t_store_sd", data, true},      {"t_store_sq", data, true},
        {"t_store_swl", data + 1, true}, {"t_store_sw", code, true},      {"t_store_sd", code + 8, true},
        {"t_store_sb", data + 3, false}, {"t_store_sh", data + 2, false}, {"t_store_sb", code, false},
        {"t_store_sw", kPlain, false},   {"t_store_sq", kPlain, false},
    };
    for (const Case& c : cases) {
        h().slow_writes.clear();
        h().call(c.store, {c.at, 0x11223344});
        const uint32_t aligned = c.store == std::string("t_store_swl") ? c.at & ~3u : c.at;
        EXPECT_EQ(c.reported ? std::vector<uint32_t>{aligned} : std::vector<uint32_t>{}, h().slow_writes)
            << c.store << " at " << std::hex << c.at;
    }
    EXPECT_TRUE(h().exceptions.empty());
}

TEST_F(ConsoleRules, MultiplyAddGivesTheLargestValueWhereTheProductOrAccOverflowed) {
    constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kThree = 0x40400000, kFour = 0x40800000;
    constexpr uint32_t kBig = 0x7F800000, kNegBig = 0xFF800000; // +-2^128: numbers on the console
    constexpr uint32_t kMax = 0x7FFFFFFF, kNegMax = 0xFFFFFFFF;
    struct Case {
        const char* name;
        uint32_t a, b, acc_a, acc_b, expect;
        const char* what;
    };
    const Case cases[] = {
        {"t_madd_s", kTwo, kThree, kOne, kOne, 0x40E00000, "1 + 2 * 3"},
        {"t_msub_s", kTwo, kThree, kOne, kOne, 0xC0A00000, "1 - 2 * 3"},
        {"t_madd_s", kBig, kFour, kNegMax, kOne, kMax, "a product past the largest value, whatever ACC"},
        {"t_msub_s", kBig, kFour, kMax, kOne, kNegMax, "taken away, the sign turns"},
        {"t_madd_s", kNegBig, kOne, kBig, kFour, kMax, "ACC overflowed: its sign's largest value"},
        {"t_madd_s", kNegBig, kOne, kMax, kOne, 0x7F7FFFFE, "ACC at the largest value, not past it"},
        {"t_madda_then_madd", kBig, kFour, kOne, kOne, kMax, "madda's overflow stays with ACC"},
        {"t_madda_then_madd", kTwo, kThree, kBig, kFour, kMax, "madda on an overflowed ACC"},
        {"t_madda_then_madd", kTwo, kThree, kOne, kOne, 0x41000000, "1 + 6 + 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, uint32_t(h().call(c.name, {c.a, c.b, c.acc_a, c.acc_b}))) << c.what;
}

TEST_F(ConsoleRules, DivisionAndRootsSetTheInvalidAndDivideFlags) {
    constexpr uint32_t kSet = 0x01000001, kI = 0x20040, kD = 0x10020;
    struct Case {
        const char* name;
        uint32_t a, b, result, fcr31;
    };
    const Case cases[] = {
        {"t_div_flags", 0x3F800000, 0x00000000, 0x7FFFFFFF, kSet | kD},   // 1 / 0
        {"t_div_flags", 0xBF800000, 0x00000000, 0xFFFFFFFF, kSet | kD},   // -1 / 0
        {"t_div_flags", 0x00000000, 0x80000000, 0xFFFFFFFF, kSet | kI},   // 0 / -0
        {"t_div_flags", 0x3F800000, 0x40000000, 0x3F000000, kSet},        // 1 / 2
        {"t_sqrt_flags", 0, 0xC0800000, 0x40000000, kSet | kI},           // sqrt(-4)
        {"t_sqrt_flags", 0, 0x80000000, 0x00000000, kSet},                // sqrt(-0)
        {"t_rsqrt_flags", 0x3F800000, 0x00000000, 0x7FFFFFFF, kSet | kD}, // 1 / sqrt(0)
        {"t_rsqrt_flags", 0x00000000, 0x00000000, 0x7FFFFFFF, kSet | kI}, // 0 / sqrt(0)
        {"t_rsqrt_flags", 0x3F800000, 0xC0800000, 0x3F000000, kSet | kI}, // 1 / sqrt(-4)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, uint32_t(h().call(c.name, {c.a, c.b})))
            << c.name << " " << std::hex << c.a << " " << c.b;
        EXPECT_EQ(c.fcr31, h().ctx().r[3].uw[0]) << c.name << " " << std::hex << c.a << " " << c.b;
    }
    h().call("t_div_twice_flags", {0x3F800000, 0, 0x3F800000, 0x40000000});
    EXPECT_EQ(kSet | 0x20u, h().ctx().r[3].uw[0]) << "D cleared by the next division, SD kept";
}

TEST_F(ConsoleRules, TheAdderAndTheMultiplierSetTheOverflowAndUnderflowFlags) {
    constexpr uint32_t kSet = 0x01000001, kO = 0x8010, kU = 0x4008, kSo = 0x10, kSu = 0x8;
    constexpr uint32_t kOne = 0x3F800000, kTwo = 0x40000000, kBig = 0x7F800000, kMax = 0x7FFFFFFF;
    struct Case {
        const char* name;
        uint32_t a0, a1, a2, a3, result, fcr31;
        const char* what;
    };
    const Case cases[] = {
        {"t_add_flags", kOne, kOne, 0, 0, kTwo, kSet, "1 + 1"},
        {"t_add_flags", kMax, kMax, 0, 0, kMax, kSet | kO, "a sum past the largest value clamps"},
        {"t_add_flags", 0x00800001, 0x80800000, 0, 0, 0, kSet | kU, "a sum below the smallest normal"},
        {"t_add_flags", kOne, 0xBF800000, 0, 0, 0, kSet, "an exact zero is no underflow"},
        {"t_mul_flags", kBig, kTwo, 0, 0, kMax, kSet | kO, "2^128 * 2"},
        {"t_mul_flags", 0x00800000, 0x3F000000, 0, 0, 0, kSet | kU, "2^-126 / 2 flushes"},
        {"t_mul_flags", 0x00000001, kBig, 0, 0, 0, kSet, "a denormal operand is zero"},
        {"t_mul_then_add_flags", kBig, kTwo, kOne, 0, kTwo, kSet | kSo, "the next sum clears O, SO stays"},
        {"t_madd_flags", kBig, 0x40800000, kOne, kOne, kMax, kSet | kO, "the product overflows"},
        {"t_madd_flags", kOne, kOne, kBig, 0x40800000, kMax, kSet | kO, "ACC overflowed"},
        {"t_madd_flags", 0x00800000, 0x3F000000, kOne, kOne, kOne, kSet | kSu,
         "a product that flushes leaves SU; the sum clears U"},
        {"t_madd_flags", 0x80800000, kOne, 0x00800001, kOne, 0, kSet | kU, "the sum flushes"},
        {"t_add_then_abs_flags", kMax, 0xBF800000, 0, 0, kOne, kSet | kSo, "abs clears O"},
        {"t_add_then_div_flags", kMax, kTwo, 0, 0, kOne, kSet | kO, "div leaves O"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, uint32_t(h().call(c.name, {c.a0, c.a1, c.a2, c.a3}))) << c.what;
        EXPECT_EQ(c.fcr31, h().ctx().r[3].uw[0]) << c.what;
    }
}

} // namespace
