// The core IOP in the stand-in's place behind the SIF: its channel 9 registers written through page 1,
// the SIF0 transfer run by the EE's SIF loop, the IOP event slot and the DICR2 completion.
#include "tests/core/iop/iop_core_fixture.h"

#include "core/ee/dmac/Dmac.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/sif/Sif.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/machine/IopMachine.h"

namespace {
constexpr u32 kD5 = 0x1000C000;
constexpr u32 kIopTag = 0x1000, kIopData = 0x2000, kEeDest = 0x100000;

TEST(IopSif, Sif0FromTheCoreIopReachesTheEe) {
    ASSERT_TRUE(EeMachineReset(false));
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    VtlbWrite32(DmacReg::D_CTRL, 1);
    constexpr u32 words = 8;
    IopMemWrite32(kIopTag + 0, kIopData | 0x80000000u); // IOP address, end of the chain
    IopMemWrite32(kIopTag + 4, words);
    IopMemWrite32(kIopTag + 8, 2u | (7u << 28)); // the EE's tag: two quadwords, end
    IopMemWrite32(kIopTag + 12, kEeDest);
    for (u32 i = 0; i < words; i++) IopMemWrite32(kIopData + 4 * i, 0xB0000000u + i);
    VtlbWrite32(kD5, 0x4 | 0x100); // EE channel 5 in chain mode, started
    IopMemWrite32(0x1F801574, 1u << 18); // DICR2: SIF0's enable (its flag is set whatever)
    IopMemWrite32(0x1F801570, 1u << 11); // DPCR2: channel 9 on
    IopMemWrite32(0x1F80152C, kIopTag);
    IopMemWrite32(0x1F801528, 0x01000701);
    for (u32 i = 0; i < words; i++) ASSERT_EQ(VtlbRead32(kEeDest + 4 * i), 0xB0000000u + i) << i;
    ASSERT_NE(iopRegs.pendingEvents & (1u << IopEventSif0), 0u) << "the SIF scheduled the core IOP's slot 2";
    iopRegs.cycle += 100000;
    IopTestEvents();
    EXPECT_NE(IopHwRead32(kIopDicr2) & (1u << 26), 0u) << "SIF0's flag";
    EXPECT_NE(IopHwRead32(kIopIStat) & 8, 0u);
}

} // namespace
