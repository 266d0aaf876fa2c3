// The EE core's save-state sections through the stream: a machine's timers, SIF, scratchpad DMA, Deci2
// state, DVE and register image saved and loaded into a fresh machine; a text whose length runs past the
// bytes left, a damaged tag, and a state of the other memory size refused.
#include "ee_core_fixture.h"

#include "core/ee/counters/Counters.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/freeze/EeFreeze.h"
#include "core/ee/freeze/EeFreezeStream.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/memory/Dve.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/sif/Sif.h"

#include <cstring>

namespace {
using namespace ee_test;

class EeFreeze : public EeCore {};

EeFreezeStream save_all() {
    EeFreezeStream s = EeFreezeStream::ForSaving();
    EXPECT_TRUE(EeFreezeSubsystems(s));
    EXPECT_TRUE(EeFreezeDeci2(s));
    EXPECT_TRUE(EeFreezeMemory(s, nullptr));
    EXPECT_TRUE(EeFreezeHwRegisters(s));
    return s;
}

TEST_F(EeFreeze, AMachinesSectionsComeBackInAFreshMachine) {
    VtlbWrite32(0x10000020, 0x1234); // timer 0's compare
    sif0.fifo.size = 5;
    sif0.fifo.writePos = 5;
    eeDeci2.deci2Address = 0x4000;
    std::strcpy(reinterpret_cast<char*>(eeDeci2.deci2Buffer), "hello");
    DveWrite16(0x1A000010, 0x55);
    VtlbWrite32(0x10003100, 0xCAFE);
    EeSyscallObserverSetOsdFlags(false, true);
    const EeFreezeStream saved = save_all();

    ASSERT_TRUE(EeMachineReset(false));
    EXPECT_EQ(VtlbRead32(0x10003100), 0u);
    EeFreezeStream s = EeFreezeStream::ForLoading(saved.Bytes());
    ASSERT_TRUE(EeFreezeSubsystems(s));
    ASSERT_TRUE(EeFreezeDeci2(s));
    std::string error;
    ASSERT_TRUE(EeFreezeMemory(s, &error)) << error;
    ASSERT_TRUE(EeFreezeHwRegisters(s));
    EXPECT_EQ(s.Position(), saved.Bytes().size());
    EXPECT_EQ(counters[0].target & 0xFFFF, 0x1234u);
    EXPECT_EQ(sif0.fifo.size, 5);
    EXPECT_EQ(eeDeci2.deci2Address, 0x4000u);
    EXPECT_STREQ(reinterpret_cast<const char*>(eeDeci2.deci2Buffer), "hello");
    EXPECT_EQ(VtlbRead32(0x10003100), 0xCAFEu);
    bool osd[2];
    EeSyscallObserverOsdFlags(&osd[0], &osd[1]);
    EXPECT_FALSE(osd[0]);
    EXPECT_TRUE(osd[1]);
}

TEST_F(EeFreeze, ATextLongerThanTheBytesLeftFailsTheState) {
    const u32 length = 0x7FFFFFFF;
    std::vector<u8> bytes(4 + 8);
    std::memcpy(bytes.data(), &length, 4);
    EeFreezeStream s = EeFreezeStream::ForLoading(bytes);
    std::string text = "kept";
    EXPECT_FALSE(s.FreezeText(text));
    EXPECT_TRUE(s.Failed());
    EXPECT_TRUE(text.empty());
    u32 word = 1;
    EXPECT_FALSE(s.FreezeMem(&word, 4)) << "a failed state fails every later freeze";
    EXPECT_EQ(word, 0u);
}

TEST_F(EeFreeze, ADamagedTagIsRefused) {
    EeFreezeStream saved = save_all();
    std::vector<u8> bytes = saved.Bytes();
    // The "SIFdma" tag follows the counters' block and its own length.
    const size_t tag = kCountersFreezeSize + 4;
    ASSERT_EQ(std::memcmp(bytes.data() + tag, "SIFdma", 6), 0);
    bytes[tag + 5] = 'b';
    sif0.fifo.size = 9;
    EeFreezeStream s = EeFreezeStream::ForLoading(bytes);
    EXPECT_FALSE(EeFreezeSubsystems(s));
    EXPECT_EQ(sif0.fifo.size, 9) << "the SIF was not loaded";
}

TEST_F(EeFreeze, AStateOfTheOtherMemorySizeIsRefusedWithItsMessage) {
    EeFreezeStream saved = EeFreezeStream::ForSaving();
    ASSERT_TRUE(EeFreezeMemory(saved, nullptr));
    ASSERT_TRUE(EeMachineReset(true));
    EeFreezeStream s = EeFreezeStream::ForLoading(saved.Bytes());
    std::string error;
    EXPECT_FALSE(EeFreezeMemory(s, &error));
    EXPECT_EQ(error, "Memory size mismatch, save state requires 32MB, but VM currently has 128MB.");
    ASSERT_TRUE(EeMachineReset(false));
}

} // namespace
