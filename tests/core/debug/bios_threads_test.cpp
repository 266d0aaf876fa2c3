// The guest kernels' thread and module lists over synthetic kernel structures in guest memory: the EE's 256
// slots, the IOP's chains with their tag and length limits, a module without a name.
#include "core/debug/cpus/BiosThreads.h"
#include "core/debug/cpus/R5900DebugInterface.h"

#include "core/VMManager/VMManager.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The tests write kernel structures straight into guest memory, so both machines are reset first.
// The state must be Running because the debug interfaces list nothing without a VM, and the record
// of list addresses is cleared so that no test inherits it.
class BiosThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        ASSERT_TRUE(IopCoreReset(kIopRamSize));
        VMManager::SetState(VMState::Running);
    }
    void TearDown() override {
        VMManager::SetState(VMState::None);
        iopDebugRecord = {};
    }
};

constexpr u32 kEeTable = 0x80120000;

// A slot takes 76 bytes, and the mask turns 0x80120000 into 0x120000. The status of slot 5
// therefore lies at 0x120000 + 380 + 8 = 0x120184.
void ee_word(u32 slot, u32 offset, u32 value) {
    ASSERT_TRUE(VtlbDebugWriteBytes((kEeTable & 0x3FFFFF) + 76 * slot + offset, &value, 4));
}

TEST_F(BiosThreads, EeSlotsInUseBecomeThreads) {
    EXPECT_TRUE(EeBiosThreads(kEeTable).empty()) << "256 slots with status 0";
    ee_word(5, 8, 16);          // status
    ee_word(5, 12, 0x00101000); // pc
    ee_word(5, 16, 0x00140000); // context
    ee_word(5, 28, 2);          // wait: sleeping
    ee_word(5, 32, 9);
    ee_word(5, 48, 0x00100000); // entry
    ee_word(5, 24, 0xFFFE0000); // priority -2 in the halfword at 26
    // Slot 255 is the last one, which proves that the scan reaches the end of the table. The slot
    // number becomes the thread's ID.
    ee_word(255, 8, 1);
    ee_word(255, 28, 3);
    auto threads = EeBiosThreads(kEeTable);
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0]->TID(), 5u);
    EXPECT_EQ(threads[0]->PC(), 0x00101000u);
    EXPECT_EQ(threads[0]->Status(), 16u);
    EXPECT_EQ(threads[0]->Wait(), 1u) << "EE wait code 2 is the shared code 1";
    EXPECT_EQ(threads[0]->WaitId(), 9u);
    EXPECT_EQ(threads[0]->EntryPoint(), 0x00100000u);
    // The halfword 0xFFFE is sign-extended to 32 bits.
    EXPECT_EQ(threads[0]->Priority(), 0xFFFFFFFEu);
    EXPECT_EQ(threads[0]->ContextAddress(), 0x00140000u);
    EXPECT_EQ(threads[1]->TID(), 255u);
    EXPECT_EQ(threads[1]->Wait(), 0u) << "EE wait code 3 means nothing shared";
    // The EE core's "not found", an unknown table and a machine without a VM list nothing.
    EXPECT_TRUE(EeBiosThreads(0xFFFFFFFF).empty());
    EXPECT_TRUE(EeBiosThreads(0).empty());
    // The interface takes the table's address from this record, where the calls above passed it
    // directly.
    iopDebugRecord.eeThreadList = kEeTable;
    EXPECT_EQ(r5900DebugInterface.GetThreadList().size(), 2u);
    VMManager::SetState(VMState::None);
    EXPECT_TRUE(r5900DebugInterface.GetThreadList().empty());
}

// IOP thread-control blocks at 0x10000 + 0x40 * i, each with its context 0x800 above.
constexpr u32 kIopHead = 0x8000, kIopBlocks = 0x10000;

u32 block(u32 i) {
    return kIopBlocks + 0x40 * i;
}

// Writes a chain of `count` blocks linked through offset 36 and ended by 0; a count of 0 leaves an
// empty head. Contexts start at 0x80000, 0x100 apart, and hold the saved PC at offset 140, so
// block 1 has 0x2001 at 0x80100 + 140. Even 1002 blocks end below 0x20000 and do not reach the
// contexts.
void iop_chain(u32 count) {
    IopMemWrite32(kIopHead, count ? block(0) : 0);
    for (u32 i = 0; i < count; i++) {
        const u32 t = block(i);
        IopMemWrite16(t + 8, 0x7F01);
        IopMemWrite16(t + 10, static_cast<u16>(i + 1));
        IopMemWrite8(t + 12, 1);
        IopMemWrite16(t + 14, 32);
        IopMemWrite32(t + 16, 0x80000 + 0x100 * i);
        IopMemWrite32(0x80000 + 0x100 * i + 140, 0x2000 + i);
        IopMemWrite16(t + 28, 3);
        IopMemWrite32(t + 32, 77);
        IopMemWrite32(t + 56, 0x3000);
        IopMemWrite32(t + 36, i + 1 < count ? block(i + 1) : 0);
    }
}

TEST_F(BiosThreads, IopChainsAreTakenWholeOrNotAtAll) {
    iop_chain(3);
    auto threads = IopBiosThreads(kIopHead);
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[1]->TID(), 2u);
    EXPECT_EQ(threads[1]->PC(), 0x2001u) << "read from the saved context";
    EXPECT_EQ(threads[1]->Status(), 1u);
    EXPECT_EQ(threads[1]->Priority(), 32u);
    EXPECT_EQ(threads[1]->Wait(), 1u) << "IOP wait code 3 is the shared code 1";
    EXPECT_EQ(threads[1]->WaitId(), 77u);
    EXPECT_EQ(threads[1]->EntryPoint(), 0x3000u);
    // Only the middle block loses its tag, yet the valid first block is not listed either.
    IopMemWrite16(block(1) + 8, 0x7F02);
    EXPECT_TRUE(IopBiosThreads(kIopHead).empty()) << "a block without its tag breaks the whole list";
    struct Length {
        u32 count;
        size_t listed;
    };
    // A chain of 1001 blocks is still listed and one more gives an empty list, not a shortened
    // one. Writing the chain anew also restores the tag broken above.
    for (const Length& l : {Length{1001, 1001}, Length{1002, 0}}) {
        iop_chain(l.count);
        EXPECT_EQ(IopBiosThreads(kIopHead).size(), l.listed) << l.count;
    }
    iopDebugRecord.iopThreadList = kIopHead;
    iop_chain(2);
    EXPECT_EQ(r3000DebugInterface.GetThreadList().size(), 2u);
    EXPECT_TRUE(IopBiosThreads(0).empty());
}

TEST_F(BiosThreads, IopModulesWithTheirNames) {
    // A module record starts with the address of the next one, followed by the address of its name
    // at offset 4 and the version at offset 8.
    constexpr u32 kModHead = 0x9000, kFirst = 0x20000, kSecond = 0x20100, kName = 0x20200;
    IopMemWrite32(kModHead, kFirst);
    IopMemWrite32(kFirst, kSecond);
    IopMemWrite32(kFirst + 4, kName);
    const char name[] = "sio2man";
    IopMemWriteBytes(kName, name, sizeof(name));
    IopMemWrite16(kFirst + 8, 0x0102);
    // Each word holds 0x1000 plus its own offset, so a field read from the wrong place shows: the
    // entry must be 0x1018, from offset 24.
    for (u32 off : {16u, 20u, 24u, 28u, 32u, 36u}) IopMemWrite32(kFirst + off, 0x1000 + off);
    IopMemWrite32(kSecond, 0);
    // A null name address must produce the placeholder text and must not end the list.
    IopMemWrite32(kSecond + 4, 0);
    auto modules = IopBiosModules(kModHead);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].name, "sio2man");
    EXPECT_EQ(modules[0].version, 0x0102);
    EXPECT_EQ(modules[0].entry, 0x1000u + 24);
    EXPECT_EQ(modules[0].gp, 0x1000u + 16);
    EXPECT_EQ(modules[0].text_section_start, 0x1000u + 20);
    EXPECT_EQ(modules[0].bss_size, 0x1000u + 36);
    EXPECT_EQ(modules[1].name, "(NULL)");
    // The first module is still valid, but one bad link drops the whole list, as with the threads.
    IopMemWrite32(kSecond, 0x00300000); // past IOP memory
    EXPECT_TRUE(IopBiosModules(kModHead).empty());
    iopDebugRecord.iopModuleList = kModHead;
    EXPECT_TRUE(r3000DebugInterface.GetModuleList().empty());
    // Ending the chain at the second module again makes the same list readable through the
    // interface.
    IopMemWrite32(kSecond, 0);
    EXPECT_EQ(r3000DebugInterface.GetModuleList().size(), 2u);
    EXPECT_TRUE(r5900DebugInterface.GetModuleList().empty()) << "the EE lists no modules";
}

} // namespace
