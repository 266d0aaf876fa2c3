/*
 * Checks the IOP's memory routines on a freshly reset machine: mirrors, the isolated cache, device
 * pages, SBUS registers, bulk copies and the register page as the EE reaches it. Each test resets
 * first, because RAM and the register arrays are globals that keep what an earlier test stored.
 * Most checks write by one path and read by another, so that a pass shows both reach the same
 * storage.
 */
#include "tests/core/iop/iop_core_fixture.h"

namespace {

TEST(IopMemory, RamRepeatsOverEveryMirror) {
    ASSERT_TRUE(iop_test::reset_iop());
    IopMemWrite8(0x00012345, 0x5A);
    // The last two addresses lie 2 MiB and 6 MiB above the byte written and wrap onto it; the
    // first two differ from it only in their segment bits.
    for (u32 a : {0x80012345u, 0xA0012345u, 0x00212345u, 0x00612345u}) EXPECT_EQ(IopMemRead8(a), 0x5A) << std::hex << a;
    ASSERT_TRUE(iop_test::reset_iop(kIopRamSizeExtended));
    IopMemWrite8(0x00012345, 0x5A);
    EXPECT_EQ(IopMemRead8(0x00212345), 0) << "8 MiB are mapped once";
    EXPECT_EQ(IopMemRead8(0xA0012345), 0x5A);
}

u32 g_cleared = 0;
void count_clear(u32, u32) {
    ++g_cleared;
}
// Only the clear entry is filled. The others are null, so nothing may reset or execute through
// iopCpu while this table is installed.
const IopCpuProvider kCountingCpu = {nullptr, nullptr, nullptr, count_clear, nullptr};

TEST(IopMemory, IsolatedCacheDropsStoresAndClearsNothing) {
    ASSERT_TRUE(iop_test::reset_iop());
    iopCpu = &kCountingCpu;
    g_cleared = 0;
    IopMemWrite32(0x4000, 1);
    EXPECT_EQ(g_cleared, 1u);
    iopRegs.cop0[IopCop0Status] |= kIopStatusIsolateCache;
    IopMemWrite32(0x4000, 2);
    IopMemWrite8(0x4000, 3);
    EXPECT_EQ(IopMemRead32(0x4000), 1u);
    EXPECT_EQ(g_cleared, 1u);
}

TEST(IopMemory, DeviceRoutes) {
    ASSERT_TRUE(iop_test::reset_iop());
    IopMemWrite32(0x1F803100, 0x12345678);
    EXPECT_EQ(IopMemRead32(0x1F803100), 0x5678u) << "page 3 keeps the low halfword of a word";
    // Bytes take their own route: the stored 0x5678 has 0x78 as its low byte, yet 0 comes back.
    EXPECT_EQ(IopMemRead8(0x1F803100), 0);
    EXPECT_EQ(IopMemRead8(0x1F803204), 0x7C);
    EXPECT_EQ(IopMemRead16(0x1F400004), 0) << "only bytes reach the CDVD registers";
    EXPECT_EQ(IopMemRead32(0x1F900000), 0u) << "SPU2 is not reached with words";
}

TEST(IopMemory, SbusRegisters) {
    ASSERT_TRUE(iop_test::reset_iop());
    u32 control = 0x0000F000;
    std::memcpy(eeHw + 0xF240, &control, 4);
    IopMemWrite32(0x1D000040, 0x20);
    std::memcpy(&control, eeHw + 0xF240, 4);
    EXPECT_EQ(control, 0x2020u) << "bits 12-15 become 2, then bit 5 toggles";
    // Reads return more than the stored 0x2020: bit 1 is set at both widths, and a word also has
    // its top four bits set.
    EXPECT_EQ(IopMemRead16(0x1D000040), 0x2022);
    EXPECT_EQ(IopMemRead32(0x1D000040), 0xF0002022u);
    IopMemWrite32(0x1D000010, 0xCAFE);
    EXPECT_EQ(IopMemRead32(0x1D000010), 0xCAFEu);
}

TEST(IopMemory, BulkCopyAndCompare) {
    ASSERT_TRUE(iop_test::reset_iop());
    std::vector<u8> bytes(0x3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<u8>(i * 7);
    // From 0xF00 the 0x3000 bytes run to 0x3F00, across three 4 KiB boundaries with a partial
    // piece at each end.
    ASSERT_TRUE(IopMemWriteBytes(0x80000F00, bytes.data(), static_cast<u32>(bytes.size())));
    std::vector<u8> back(bytes.size());
    ASSERT_TRUE(IopMemReadBytes(0xA0000F00, back.data(), static_cast<u32>(back.size())));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(IopMemCompareBytes(0xF00, bytes.data(), static_cast<u32>(bytes.size())), 0);
    EXPECT_EQ(IopMemCompareBytes(0x1FC00000, bytes.data(), 16), -1) << "ROM is not in the write table";
    EXPECT_EQ(IopMemCompareBytes(0x1234, bytes.data(), 0), 0);
    EXPECT_FALSE(IopMemReadBytes(0x1D100000, back.data(), 4));
    // This one gives true for equal bytes, where IopMemCompareBytes gives 0.
    EXPECT_TRUE(iopMemoryInterface.CompareBytes(0xF00, bytes.data(), 64));
}

TEST(IopMemory, UnalignedAccessAtTheHardwarePagesEnd) {
    ASSERT_TRUE(iop_test::reset_iop());
    IopMemWrite32(0x1F80FFFE, 0xAABBCCDD);
    EXPECT_EQ(IopMemRead16(0x1F80FFFE), 0xCCDD);
    // Bytes go in low first: 0x44, 0x33 and 0x22 fill 0xFFFD to 0xFFFF, and 0x11 has no place
    // left.
    IopHwEeGenericWrite(0x1F80FFFD, 0x11223344, 8);
    EXPECT_EQ(iopHw[0xFFFD], 0x44);
    EXPECT_EQ(iopHw[0xFFFF], 0x22) << "the generic write stops at the page's end";
}

} // namespace

#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/machine/IopMachine.h"

namespace {

TEST(IopMemory, TheEeSeesTheIopRegisterPage) {
    ASSERT_TRUE(SysMemoryReserve());
    SysMemoryReset();
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    IopHwWrite32(kIopICtrl, 5);
    EXPECT_EQ(VtlbRead32(0xBF801078), 5u);
    EXPECT_EQ(IopHwRead32(kIopICtrl), 0u) << "page 1 through the EE clears I_CTRL on read too";
    EXPECT_EQ(VtlbRead8(0xBF803204), 0x7C);
    VtlbWrite16(0xBF80FFFE, 0xABCD);
    EXPECT_EQ(iopHw[0xFFFE], 0xCD);
    EXPECT_EQ(iopHw[0xFFFF], 0xAB) << "the generic write stops at the page's end";
    VtlbWrite8(0xBF802000, 0x12);
    EXPECT_EQ(IopHwRead32(0x2000), 0x12u) << "a byte stored as a zero-extended word";
}

} // namespace
