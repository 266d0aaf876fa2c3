// SIF DMA and the IOP heap calls against an IOP of plain memory.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/handler_names.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/syscalls/ps2_syscalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ee_ctx;

namespace {

// Moves blocks between EE memory and the IOP double's plain RAM through the SIF DMA handlers. A
// test writes transfer descriptors into guest memory, passes their address and count, and checks
// the returned id, the bytes that arrived and the notices that the double recorded. The last test
// uses a whole runtime with its own IOP instead of the double.
class SifDmaTest : public SdkHandlerTest {
protected:
    // Writes one 16-byte descriptor: source, destination, size and a zero word. Consecutive ones
    // therefore lie 0x10 apart.
    void descriptor(uint32_t at, uint32_t src, uint32_t dst, int32_t size) {
        const uint32_t words[4] = {src, dst, static_cast<uint32_t>(size), 0};
        std::memcpy(rdram + at, words, 16);
    }
    // Calls a handler directly with a cleared context, arguments from a0 upwards. It hides the
    // base fixture's call by name, so names are resolved by hand in this class. Arguments are
    // zero-extended to 64 bits, and v0 is read as signed so that it can be compared with -1.
    int64_t call(GuestFunction f, std::initializer_list<uint32_t> args) {
        R5900Context ctx{};
        unsigned r = kA0;
        for (uint32_t a : args)
            set_gpr_u64(ctx, r++, a);
        set_gpr_u64(ctx, ee_ctx::kSp, 0x80004000);
        f(rdram, &ctx, runtime.get());
        return static_cast<int64_t>(gpr_u64(ctx, kV0));
    }
    int64_t setDma(uint32_t table, uint32_t count) { return call(ps2_syscalls::sceSifSetDma, {table, count}); }
};

TEST_F(SifDmaTest, DescriptorsCopyEeBytesIntoIopMemoryWithNotices) {
    std::memcpy(rdram + 0x10000, "first block", 12);
    std::memcpy(rdram + 0x20000, "second", 7);
    // 0x80010000 and plain 0x10000 reach the same EE bytes; the second descriptor uses the plain
    // form.
    descriptor(0x9000, 0x80010000, 0x1000, 12);
    descriptor(0x9010, 0x00020000, 0x2000, 7);
    descriptor(0x9020, 0x00030000, 0x3000, 0); // skipped
    const int64_t id = setDma(0x80009000, 3);
    EXPECT_NE(id, 0);
    EXPECT_STREQ(reinterpret_cast<char*>(iop.ram.data() + 0x1000), "first block");
    EXPECT_STREQ(reinterpret_cast<char*>(iop.ram.data() + 0x2000), "second");
    // Two notices, phase 0 and then phase 1, for each of the two blocks moved; the empty
    // descriptor gives none.
    ASSERT_EQ(iop.notices.size(), 4u);
    EXPECT_EQ(iop.notices[0].phase, 0u);
    EXPECT_EQ(iop.notices[1].phase, 1u);
    EXPECT_EQ(iop.notices[1].source, 0x80010000u);
    EXPECT_EQ(iop.notices[3].destination, 0x2000u);
    // Ids go up by one with each accepted transfer.
    EXPECT_EQ(setDma(0x80009000, 3), id + 1);
}

TEST_F(SifDmaTest, InvalidCallsTransferNothing) {
    // Makes the source nonzero, so a byte that was moved by mistake would show against the IOP's
    // zeroed RAM.
    std::memset(rdram + 0x10000, 0x5A, 64);
    // The ranges miss by little: 0x1FFFF8 + 16 is 0x200008, 8 bytes past the IOP's 2 MiB;
    // 0x70003FF8 + 16 is 0x70004008, 8 past the scratchpad; 0x2000001 is one byte more than 32
    // MiB.
    struct Case {
        const char* what;
        uint32_t src, dst;
        int32_t size;
        uint32_t count;
    } cases[] = {
        {"count above 32", 0x10000, 0x1000, 16, 33},
        {"count 0", 0x10000, 0x1000, 16, 0},
        {"IOP range leaves its 2 MiB", 0x10000, 0x1FFFF8, 16, 1},
        {"EE source in the hardware window", 0x40000000, 0x1000, 16, 1},
        {"EE source over 32 MiB", 0x10000, 0x1000, 0x2000001, 1},
        {"EE source crossing the scratchpad end", 0x70003FF8, 0x1000, 16, 1},
    };
    for (const Case& c : cases) {
        iop.notices.clear();
        descriptor(0x9000, c.src, c.dst, c.size);
        EXPECT_EQ(setDma(0x9000, c.count), 0) << c.what;
        EXPECT_TRUE(iop.notices.empty()) << c.what;
        EXPECT_EQ(iop.ram[0x1000], 0) << c.what;
    }
    EXPECT_EQ(setDma(0, 1), 0);
    // A good first descriptor moves nothing when the second one fails.
    descriptor(0x9000, 0x10000, 0x1000, 16);
    // Every descriptor has to be checked before the first one is copied, or the first block would
    // already be in IOP memory when the call fails.
    descriptor(0x9010, 0x10000, 0x1FFFF8, 16);
    EXPECT_EQ(setDma(0x9000, 2), 0);
    EXPECT_EQ(iop.ram[0x1000], 0);
    // Detaches the double, so this comes last: without an IOP even a valid descriptor gives 0.
    runtime->setIopSide(nullptr);
    descriptor(0x9000, 0x10000, 0x1000, 16);
    EXPECT_EQ(setDma(0x9000, 1), 0);
}

TEST_F(SifDmaTest, EmptyTransferStillGivesAnIdAndAFailedWriteGivesNone) {
    descriptor(0x9000, 0x10000, 0x1000, 0);
    EXPECT_NE(setDma(0x9000, 1), 0);
    // The descriptor is valid here; it is the IOP refusing the write that turns the result into 0.
    iop.failWrites = true;
    descriptor(0x9000, 0x10000, 0x1000, 16);
    EXPECT_EQ(setDma(0x9000, 1), 0);
}

TEST_F(SifDmaTest, OtherDataComesBackIntoEeMemoryAndTheRecord) {
    std::memcpy(iop.ram.data() + 0x4000, "from the iop", 13);
    // The arguments are the record, the IOP source, the EE destination and the size; 13 bytes
    // include the terminating zero.
    EXPECT_EQ(call(ps2_syscalls::sceSifGetOtherData, {0x80009100, 0x4000, 0x80011000, 13}), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + 0x11000), "from the iop");
    uint32_t rec[3];
    // The transfer is noted from byte 16 of the record on, with the destination as it was passed,
    // 0x80 prefix included.
    std::memcpy(rec, rdram + 0x9110, 12);
    EXPECT_EQ(rec[0], 0x4000u);
    EXPECT_EQ(rec[1], 0x80011000u);
    EXPECT_EQ(rec[2], 13u);
    iop.notices.clear();
    // Size 0 succeeds without touching the IOP, and a record address of 0 is accepted.
    EXPECT_EQ(call(ps2_syscalls::sceSifGetOtherData, {0, 0x4000, 0x11000, 0}), 0);
    EXPECT_TRUE(iop.notices.empty());
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(ps2_syscalls::sceSifGetOtherData, {0, 0x4000, 0x11000, 0x2000001}), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "sceSifGetOtherData rejected oversized transfer size=0x2000001\n"),
              std::string::npos);
    // 0x1FFFF0 + 32 is 0x200010, 16 bytes past the end of IOP memory.
    EXPECT_EQ(call(ps2_syscalls::sceSifGetOtherData, {0, 0x1FFFF0, 0x11000, 32}), -1);
}

TEST_F(SifDmaTest, HeapAndResetReachTheIopThroughTheirNames) {
    // The order matters: the second allocation lies 0x80 bytes after the first one's 100 bytes,
    // and the free needs the address that the first returned. 0x50 was never handed out, hence -1.
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> args;
        int64_t expect;
    } cases[] = {
        {"sceSifAllocIopHeap", {100}, 0x100000},
        {"sceSifAllocSysMemory", {0, 16}, 0x100080},
        {"sceSifFreeIopHeap", {0x100000}, 0},
        {"sceSifFreeSysMemory", {0x50}, -1},
        {"sceSifResetIop", {0}, 1},
        {"sceSifRebootIop", {0}, 1},
    };
    for (const Case& c : cases) {
        // Goes through the name lookup, so a name that is missing or only a stub fails before it
        // is called.
        const HleHandlerLookup h = resolve_hle_handler(c.name);
        ASSERT_TRUE(h.found && !h.stub) << c.name;
        EXPECT_EQ(call(h.handler, c.args), c.expect) << c.name;
    }
    EXPECT_EQ(iop.resets, 2);
    EXPECT_FALSE(resolve_hle_handler("isceSifSetDma").stub);
}

TEST(SifDmaBridge, TransfersReachTheRuntimesIop) {
    PS2Runtime runtime;
    ASSERT_TRUE(runtime.memory().initialize(0x2000000));
    uint8_t* rdram = runtime.memory().rdram();
    std::memcpy(rdram + 0x10000, "to the real iop", 16);
    // Sends 15 characters and the terminating zero to an address inside the IOP's 2 MiB.
    const uint32_t words[4] = {0x10000, 0x1F0000, 16, 0};
    std::memcpy(rdram + 0x9000, words, 16);
    R5900Context ctx{};
    set_gpr_u64(ctx, kA0, 0x9000);
    set_gpr_u64(ctx, kA1, 1);
    ps2_syscalls::sceSifSetDma(rdram, &ctx, &runtime);
    EXPECT_NE(gpr_u64(ctx, kV0), 0u);
    char back[16] = {};
    ASSERT_TRUE(runtime.iop().iopReadMemory(0x1F0000, back, 16));
    EXPECT_STREQ(back, "to the real iop");
    // The runtime's own IOP has to refuse the range that ends at 0x200008 as well.
    const uint32_t outside[4] = {0x10000, 0x1FFFF8, 16, 0};
    std::memcpy(rdram + 0x9000, outside, 16);
    ps2_syscalls::sceSifSetDma(rdram, &ctx, &runtime);
    EXPECT_EQ(gpr_u64(ctx, kV0), 0u);
}

} // namespace
