/*
 * Checks the IOP core's state code: reset, exception entry, the event test and event scheduling.
 * Each test sets registers, calls one entry point and reads the registers back. They share the
 * global iopRegs, and the last also cpuRegs, so reset_iop runs again for each table case. Slot
 * handlers report through one global list, which the order test clears first.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/ee/state/R5900.h"

#include <vector>

namespace {

TEST(IopState, ResetGivesTheBootState) {
    ASSERT_TRUE(iop_test::reset_iop());
    iopRegs.pendingEvents = 5;
    IopCpuReset();
    EXPECT_EQ(iopRegs.pc, 0xBFC00000u);
    EXPECT_EQ(iopRegs.cop0[IopCop0Status], 0x00400000u);
    EXPECT_EQ(iopRegs.cop0[IopCop0PRid], 0x1Fu);
    EXPECT_EQ(iopRegs.nextEventCycle, 4u);
    EXPECT_EQ(iopRegs.eeCyclesLeft, -1);
    EXPECT_EQ(iopRegs.pendingEvents, 0u);
    EXPECT_EQ(iopClockHz, kIopClockHz);
}

struct ExceptionCase {
    u32 status;
    bool delay;
    u32 vector, epc, cause_bd, status_after;
};
// Entry shifts the low six Status bits left by two, so 0x05 becomes 0x14, and bit 22 selects the
// 0xBFC00180 vector. In a delay slot EPC is pc - 4, the branch.
TEST(IopState, ExceptionEntersItsVector) {
    const ExceptionCase cases[] = {
        {0x00000001, false, 0x80000080, 0x2000, 0, 0x00000004},
        {0x00400001, false, 0xBFC00180, 0x2000, 0, 0x00400004},
        {0x00000005, true, 0x80000080, 0x1FFC, 0x80000000, 0x00000014},
    };
    for (const ExceptionCase& c : cases) {
        ASSERT_TRUE(iop_test::reset_iop());
        iopRegs.cop0[IopCop0Status] = c.status;
        // The whole code field starts set, so 0x20 (code 8 shifted by two) proves the old code is
        // replaced.
        iopRegs.cop0[IopCop0Cause] = 0x7C;
        iopRegs.pc = 0x2000;
        IopException(kIopExcSyscall, c.delay);
        EXPECT_EQ(iopRegs.pc, c.vector);
        EXPECT_EQ(iopRegs.cop0[IopCop0Epc], c.epc);
        EXPECT_EQ(iopRegs.cop0[IopCop0Cause], 0x20u | c.cause_bd);
        EXPECT_EQ(iopRegs.cop0[IopCop0Status], c.status_after);
    }
}

// 0x600 is taken with bit 0 clear while 0x400 is not, so this is no plain test of bits 0 and 10.
TEST(IopState, EventTestTakesTheInterruptByTheStatusMask) {
    const struct {
        u32 status;
        bool taken;
    } cases[] = {{0x00000600, true}, {0x00000400, false}, {0x00000401, true}, {0x00000001, false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(iop_test::reset_iop());
        iopRegs.cop0[IopCop0Status] = c.status;
        iopRegs.pc = 0x3000;
        IopHwWrite32(kIopIStat, 1);
        IopHwWrite32(kIopIMask, 1);
        IopHwWrite32(kIopICtrl, 1);
        IopTestEvents();
        EXPECT_EQ(iopRegs.pc, c.taken ? 0x80000080u : 0x3000u) << std::hex << c.status;
        if (c.taken) {
            EXPECT_EQ(iopRegs.cop0[IopCop0Epc], 0x3000u);
        }
    }
}

std::vector<int> g_order;
template <int N>
void record(u32, u32) {
    g_order.push_back(N);
}

TEST(IopState, DueSlotsRunInTheTestOrder) {
    ASSERT_TRUE(iop_test::reset_iop());
    iopNeighbours.slot_handler[IopEventCdvd] = record<1>;
    iopNeighbours.slot_handler[IopEventSif0] = record<2>;
    iopNeighbours.slot_handler[IopEventSif2] = record<0>;
    iopNeighbours.slot_handler[IopEventUsb] = record<12>;
    g_order.clear();
    // Scheduled in an order unlike the expected one, so the result cannot come from insertion
    // order.
    for (IopEventId n : {IopEventUsb, IopEventCdvd, IopEventSif2, IopEventSif0}) IopScheduleEvent(n, 0);
    IopScheduleEvent(IopEventDev9, 1000);
    IopTestEvents();
    EXPECT_EQ(g_order, (std::vector<int>{2, 0, 1, 12}));
    EXPECT_EQ(iopRegs.pendingEvents, 1u << IopEventDev9);
    EXPECT_LE(iopRegs.nextEventCycle - iopRegs.cycle, 384u) << "never more than 384 cycles ahead";
}

// A delta of 100 is 800 EE cycles, less the 500 left gives 300; 50 gives 400, within the 500, so
// the EE's date stays.
TEST(IopState, SchedulingAsksTheEeForAnEarlierTest) {
    const struct {
        s32 delta;
        u64 ee_next;
    } cases[] = {{100, 300}, {50, 100000}};
    for (const auto& c : cases) {
        ASSERT_TRUE(iop_test::reset_iop());
        iopRegs.nextEventCycle = 1'000'000;
        iopRegs.eeCyclesLeft = 500;
        cpuRegs.cycle = 0;
        cpuRegs.nextEventCycle = 100000;
        IopScheduleEvent(IopEventCdvd, c.delta);
        EXPECT_EQ(cpuRegs.nextEventCycle, c.ee_next) << c.delta;
        EXPECT_EQ(IopEventElapsedPlusDelta(IopEventCdvd), c.delta);
    }
}

} // namespace
