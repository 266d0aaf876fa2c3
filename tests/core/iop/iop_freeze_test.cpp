#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/counters/IopCounters.h"
#include "core/iop/machine/IopMachine.h"

namespace {
constexpr u32 kCode = 0x1000;

// What a savestate of the core IOP holds: the register record ("cpuRegs"), the counters ("iopCounters"),
// the hardware page and RAM.
struct Saved {
    IopRegisters regs;
    std::vector<u8> counters, hw, ram;
};

Saved save() {
    Saved s;
    s.regs = iopRegs;
    s.counters.resize(kIopCountersFreezeSize);
    IopCountersFreeze(s.counters.data());
    s.hw.assign(iopHw, iopHw + sizeof iopHw);
    s.ram.assign(IopRam(), IopRam() + iopRamSize);
    return s;
}

void load(const Saved& s) {
    iopRegs = s.regs;
    std::memcpy(iopHw, s.hw.data(), s.hw.size());
    std::memcpy(IopRam(), s.ram.data(), s.ram.size());
    ASSERT_TRUE(IopCountersDefrost(s.counters.data(), s.counters.size()));
}

bool same(const Saved& a, const Saved& b) {
    return std::memcmp(&a.regs, &b.regs, sizeof a.regs) == 0 && a.counters == b.counters && a.hw == b.hw &&
           a.ram == b.ram;
}

// A program that stores a running sum through RAM, reads counter 5 and takes branches, with counters 0 and 5
// counting towards targets and a device event pending.
constexpr const char* kProgram = R"(
    li $8, 0x1F801480
    li $9, 0x1F801100
    li $10, 0x4000
loop:
    lw $11, 0x20($8)
    addu $12, $12, $11
    sw $12, 0($10)
    addiu $10, $10, 4
    andi $10, $10, 0x7FFF
    ori $10, $10, 0x4000
    lw $13, 0($9)
    bne $13, $0, 1f
    addiu $14, $14, 1
1:  j loop
    nop
)";

void start() {
    IopMemWrite32(0x1F8014A4, (1u << 13) | 0x58); // counter 5: prescaler 8, repeat, target, reset on target
    IopMemWrite32(0x1F8014A8, 300);
    IopMemWrite32(0x1F801104, 0x30);
    IopScheduleEvent(IopEventCdvdSector, 5000);
}

TEST(IopFreeze, SaveLoadAndRunEqualsRunningThrough) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    std::string why;
    const std::vector<u32> words = iop_test::assemble(kProgram, kCode, why);
    if (words.empty()) GTEST_SKIP() << why;
    iop_test::place(kCode, words);
    iopRegs.pc = kCode;
    iopRegs.cop0[IopCop0Status] = 0;
    start();
    for (int i = 0; i < 50; ++i) IopInterpExecuteBlock(997);
    const Saved at_n = save();
    for (int i = 0; i < 80; ++i) IopInterpExecuteBlock(997);
    const Saved through = save();

    // Loading runs the counters' update, which brings their bookkeeping up to the cycle; the record,
    // RAM and the hardware page come back as saved, and loading the same state again saves the same bytes.
    load(at_n);
    const Saved loaded = save();
    EXPECT_EQ(std::memcmp(&loaded.regs.gpr, &at_n.regs.gpr, sizeof at_n.regs.gpr), 0);
    EXPECT_EQ(loaded.regs.cycle, at_n.regs.cycle);
    EXPECT_TRUE(loaded.ram == at_n.ram && loaded.hw == at_n.hw);
    load(at_n);
    EXPECT_TRUE(same(save(), loaded)) << "save-load-save gives the same bytes";
    load(at_n);
    for (int i = 0; i < 80; ++i) IopInterpExecuteBlock(997);
    const Saved resumed = save();
    EXPECT_EQ(resumed.regs.cycle, through.regs.cycle);
    EXPECT_EQ(std::memcmp(resumed.regs.gpr, through.regs.gpr, sizeof through.regs.gpr), 0);
    EXPECT_EQ(resumed.regs.pendingEvents, through.regs.pendingEvents);
    EXPECT_TRUE(resumed.ram == through.ram);
    EXPECT_TRUE(resumed.hw == through.hw);
}

TEST(IopFreeze, ACountersBlockThatCannotBeTheirsIsRefused) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    std::vector<u8> block(kIopCountersFreezeSize);
    IopCountersFreeze(block.data());
    EXPECT_FALSE(IopCountersDefrost(block.data(), block.size() - 1));
    std::vector<u8> zero_rate = block;
    std::memset(zero_rate.data() + offsetof(IopCounter, rate), 0, 4);
    EXPECT_FALSE(IopCountersDefrost(zero_rate.data(), zero_rate.size()));
}

} // namespace
