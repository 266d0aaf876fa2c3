// What the console does where compilers never go, translated and run: branches in delay slots, the control
// registers of the coprocessors and their masks, the shift-amount register and the performance counters.
#include "module_harness.h"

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
        {"t_bds_beql_beq", 4 | 16, 4 | 8, 1 | 2, 1 | 2},  // a likely first branch skips the second
        {"t_bds_beq_beql", 4 | 16, 8, 1 | 16, 2},          // a likely second one skips the first target
        {"t_bds_beql_bnel", 8, 4 | 16, 1 | 2, 1 | 2},
        {"t_bds_j_beq", 4 | 16, 4 | 8, 4 | 16, 4 | 8},
        {"t_bds_beq_j", 4 | 16, 4 | 16, 1 | 16, 1 | 16},
        {"t_bds_beq_jr", 4 | 16, 4 | 16, 1 | 16, 1 | 16},
        {"t_bds_beq_bc1t", 4 | 16, 4 | 8, 1 | 16, 1 | 2},
        {"t_bds_beq_bc1tl", 4 | 16, 8, 1 | 16, 2},
        {"t_bds_beq_bc1f", 4 | 8, 4 | 16, 1 | 2, 1 | 16},
        {"t_bds_beq_bal", 4 | 16 | 2, 4 | 16 | 2, 1 | 16 | 2, 1 | 16 | 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.first_taken_00, h().call(c.name, {0, 0})) << c.name << " both taken";
        EXPECT_EQ(c.first_taken_01, h().call(c.name, {0, 1})) << c.name << " first taken";
        EXPECT_EQ(c.first_skipped_10, h().call(c.name, {1, 0})) << c.name << " second taken";
        EXPECT_EQ(c.first_skipped_11, h().call(c.name, {1, 1})) << c.name << " neither";
    }
    EXPECT_TRUE(h().exceptions.empty());
}

} // namespace
