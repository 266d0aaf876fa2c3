#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/memory/guest_exception.h"
#include "runtime/sdk/kernel_tables.h"

namespace {

uint32_t word(const std::string& rdram, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, rdram.data() + offset, 4);
    return v;
}

TEST(KernelTables, SyscallVectorsAreMirroredAndRewritten) {
    std::string rdram(0x80000, '\0');
    auto* r = reinterpret_cast<uint8_t*>(rdram.data());
    KernelTables t;
    t.setGuestSyscallHandler(r, 0x3C, 0x00123400);
    EXPECT_EQ(word(rdram, 0x12070), 0x00123400u);
    uint32_t address = 0;
    EXPECT_TRUE(t.findGuestSyscallHandler(0x3C, address));
    EXPECT_EQ(address, 0x00123400u);

    std::memset(r + 0x12070, 0xEE, 4); // the guest scribbles over it
    t.installKernelWords(r);
    EXPECT_EQ(word(rdram, 0x12070), 0x00123400u);
    EXPECT_EQ(word(rdram, 0x2F0), 0x8001u);
    EXPECT_EQ(word(rdram, 0x2F8), 0x1F80u);

    t.setGuestSyscallHandler(r, 0x3C, 0);
    EXPECT_EQ(word(rdram, 0x12070), 0u);
    EXPECT_FALSE(t.findGuestSyscallHandler(0x3C, address));

    t.setGuestSyscallHandler(r, 0x1B820, 0x200000); // kept, but its word would lie past 0x80000
    EXPECT_TRUE(t.findGuestSyscallHandler(0x1B820, address));
    t.setGuestSyscallHandler(r, static_cast<uint32_t>(-1), 0x300000); // negative numbers lie below the table
    EXPECT_EQ(word(rdram, 0x11F7C), 0x300000u);
}

TEST(KernelTables, ExitHandlersAreTakenInOrder) {
    KernelTables t;
    t.addThreadExitHandler(3, 0x100, 1);
    t.addThreadExitHandler(3, 0x200, 2);
    t.addThreadExitHandler(4, 0x300, 3);
    const auto taken = t.takeThreadExitHandlers(3);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0], std::make_pair(0x100u, 1u));
    EXPECT_EQ(taken[1], std::make_pair(0x200u, 2u));
    EXPECT_TRUE(t.takeThreadExitHandlers(3).empty());
    t.clearThreadExitHandlers(4);
    EXPECT_TRUE(t.takeThreadExitHandlers(4).empty());
}

struct ExceptionCase {
    uint32_t code;
    bool delay;
    bool bev;
    uint32_t cause, epc, pc;
};

TEST(GuestException, CauseEpcAndVector) {
    const ExceptionCase cases[] = {
        {4, false, false, 4u << 2, 0x100010, 0x80000080},
        {4, true, false, (4u << 2) | 0x80000000u, 0x10000C, 0x80000080},
        {2, false, false, 2u << 2, 0x100010, 0x80000000},
        {9, true, false, (9u << 2) | 0x80000000u, 0x10000C, 0x80000080},
        {5, false, true, 5u << 2, 0x100010, 0xBFC00200},
        {2, false, true, 2u << 2, 0x100010, 0xBFC00200},
    };
    for (const ExceptionCase& c : cases) {
        SCOPED_TRACE(c.code);
        R5900Context ctx{};
        ctx.pc = 0x100010;
        ctx.in_delay_slot = c.delay;
        ctx.delay_slot_branch = 0x10000C;
        ctx.cop0_cause = 0x7C | 0x300; // old code bits go, interrupt-pending bits stay
        ctx.cop0_status = c.bev ? (1u << 22) : 0;
        raise_guest_exception(&ctx, c.code);
        EXPECT_EQ(ctx.cop0_cause, c.cause | 0x300);
        EXPECT_EQ(ctx.cop0_epc, c.epc);
        EXPECT_EQ(ctx.pc, c.pc);
        EXPECT_EQ(ctx.cop0_status & 2, 2u);
        EXPECT_EQ(ctx.in_delay_slot, 0);
    }
}

} // namespace
