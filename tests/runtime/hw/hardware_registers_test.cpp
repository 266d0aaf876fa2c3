#include <vector>

#include <gtest/gtest.h>

#include "runtime/memory/guest_memory.h"

namespace {

struct CountingPort : GsPacketPort {
    void reset() override { ++resets; }
    void submit(uint32_t, const uint8_t*, uint32_t size, uint32_t) override { bytes += size; }
    int resets = 0;
    uint32_t bytes = 0;
};

class HardwareRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mem.initialize(kRdramSize));
        mem.setGsPacketPort(&port);
    }
    PS2Memory mem;
    CountingPort port;
};

TEST_F(HardwareRegisters, CsrSignalAndFinishClearWhereOneIsWritten) {
    mem.setGsPrivileged(kGsCsr, 0x0000000500000003ull);
    mem.write32(0x12001000, 3);
    EXPECT_EQ(mem.gsPrivileged(kGsCsr), 0x0000000500000000ull);
    EXPECT_EQ(port.resets, 0);
    mem.orGsCsr(3);
    mem.write32(0x12001000, 0x201); // clears SIGNAL only, and resets the packet sink
    EXPECT_EQ(mem.gsPrivileged(kGsCsr), 0x0000000500000202ull);
    EXPECT_EQ(port.resets, 1);
    mem.write32(0x12001004, 0x7);
    EXPECT_EQ(mem.gsPrivileged(kGsCsr), 0x0000000700000202ull);
    mem.orGsCsr(2);
    mem.write64(0x12001000, 0xFF00000000000200ull);
    EXPECT_EQ(mem.gsPrivileged(kGsCsr), 0xFF00000000000202ull); // FINISH written as 0 stays
    EXPECT_EQ(port.resets, 2);
}

TEST_F(HardwareRegisters, DStatMaskBitsToggle) {
    const uint32_t dstat = 0x1000E010;
    mem.write32(dstat, (1u << 16) | (1u << 25) | 0x3FF); // causes cannot be set from the guest side
    EXPECT_EQ(mem.read32(dstat), (1u << 16) | (1u << 25));
    mem.write32(dstat, 1u << 16);
    EXPECT_EQ(mem.read32(dstat), 1u << 25);
}

TEST_F(HardwareRegisters, DStatCausesClearWhereOneIsWritten) {
    const uint32_t dstat = 0x1000E010;
    mem.write32(dstat, 1u << 25);      // CIM9: the toSPR channel's interrupt mask
    mem.write32(0x1000D410, 0x100000); // toSPR MADR
    mem.write32(0x1000D420, 0);        // QWC: nothing to move
    mem.write32(0x1000D400, 0x100);    // start: completes at once
    EXPECT_EQ(mem.read32(dstat), (1u << 9) | (1u << 25) | 0x80000000u);
    std::vector<uint32_t> channels;
    EXPECT_TRUE(mem.takeCompletedDmaChannels(channels));
    EXPECT_EQ(channels, std::vector<uint32_t>{9});
    EXPECT_FALSE(mem.takeCompletedDmaChannels(channels));
    mem.write32(dstat, 1); // another channel's cause: nothing changes
    EXPECT_EQ(mem.read32(dstat), (1u << 9) | (1u << 25) | 0x80000000u);
    mem.write32(dstat, 1u << 9);
    EXPECT_EQ(mem.read32(dstat), 1u << 25); // bit 31 follows CIS AND CIM
}

TEST_F(HardwareRegisters, IpuControlResetClearsTheCommandRegisters) {
    mem.write32(0x10002000, 0x11);
    mem.write32(0x10002020, 0x22);
    mem.write32(0x10002030, 0x33);
    mem.write32(0x10002010, 0xFFFFFFFF & ~(1u << 30));
    EXPECT_EQ(mem.read32(0x10002010), 0x3FFFFFFFu); // never reads with bit 31
    EXPECT_EQ(mem.read32(0x10002000), 0x11u);
    mem.write32(0x10002010, 1u << 30);
    EXPECT_EQ(mem.read32(0x10002000), 0u);
    EXPECT_EQ(mem.read32(0x10002020), 0u);
    EXPECT_EQ(mem.read32(0x10002030), 0u);
    mem.write32(0x10002004, 9);
    EXPECT_EQ(mem.read32(0x10002004), 0u);
}

TEST_F(HardwareRegisters, FixedAnswersAndStoppedChannels) {
    mem.write32(0x1000F230, 0x1234);
    EXPECT_EQ(mem.storedRegister(0x1000F230), 0x1234u);
    EXPECT_EQ(mem.read32(0x1000F230), 0x60000u);
    EXPECT_EQ(mem.read32(0x1000F240), 0xF0000002u);
    mem.write32(0x1000F250, 7);
    EXPECT_EQ(mem.read32(0x1000F250), 0u);
    mem.write32(0x10000280, 7);
    EXPECT_EQ(mem.read32(0x10000280), 0u);
    mem.write32(0x1000B000, 0x100); // channel 3 CHCR with STR
    EXPECT_EQ(mem.read32(0x1000B000), 0u);
    mem.write32(0x1000A000, 0x145);
    EXPECT_EQ(mem.read32(0x1000A000), 0x45u);
}

TEST_F(HardwareRegisters, GifStatIsComposed) {
    mem.write32(0x10003020, 0x1F00000F);
    mem.write32(0x10003010, 0xFF); // GIF_MODE: M3R and IMT
    mem.write32(0x10003000, 0xFF); // GIF_CTRL: PSE
    EXPECT_EQ(mem.read32(0x10003020), 0x1F00000Du);
    uint32_t pending = 0;
    uint64_t cycles = 10, countdown = 0;
    mem.setTimingRecord({&pending, &cycles, &countdown});
    mem.advanceTimers(); // guest time passed: the FIFO count drains
    EXPECT_EQ(mem.read32(0x10003020), 0x0000000Du);
}

TEST_F(HardwareRegisters, Vif1RegistersFollowTheirWrites) {
    mem.write32(0x10003C00, 0xFFFF); // STAT only stores
    EXPECT_EQ(mem.vif1Registers()[0], 0u);
    mem.write32(0x10003C50, 0xFF);
    mem.write32(0x10003CE0, 0xFFFF);
    EXPECT_EQ(mem.vif1Registers()[5], 3u);
    EXPECT_EQ(mem.vif1Registers()[14], 0x3FFu);
    mem.write32(0x10003C30, 0x12345);
    EXPECT_EQ(mem.vif1Registers()[3], 0x2345u);
    mem.write32(0x10003C10, 1); // reset
    EXPECT_EQ(mem.vif1Registers()[3], 0u);
    EXPECT_EQ(mem.vif1Registers()[14], 0u);
    EXPECT_EQ(mem.read32(0x10003C10), 1u); // the register itself is stored
}

// The edges of each unit's range: a word just outside a unit with behaviour keeps what is written.
TEST_F(HardwareRegisters, WordsBesideTheUnitsKeepWhatIsWritten) {
    struct Case {
        uint32_t address;
        uint32_t written, read;
    };
    const Case cases[] = {
        {0x10000040, 0x5A5A5A5A, 0x5A5A5A5A}, // between timer 0's registers
        {0x10000300, 0x5A5A5A5A, 0x5A5A5A5A}, // past the words that read 0
        {0x10002030, 0x5A5A5A5A, 0x5A5A5A5A}, // IPU_TOP
        {0x10002040, 0x5A5A5A5A, 0x5A5A5A5A}, // past the IPU's registers
        {0x10003030, 0x5A5A5A5A, 0x5A5A5A5A}, // beside GIF_STAT
        {0x10003800, 0x5A5A5A5A, 0x5A5A5A5A}, // VIF0's block
        {0x10003E00, 0x5A5A5A5A, 0x5A5A5A5A}, // past VIF1's block
        {0x10007000, 0x5A5A5A5A, 0x5A5A5A5A}, // the IPU FIFO
        {0x1000E020, 0x5A5A5A5A, 0x5A5A5A5A}, // D_PCR
        {0x1000F000, 0x5A5A5A5A, 0x5A5A5A5A}, // INTC_STAT: no behaviour yet
        {0x1000F1FC, 0x5A5A5A5A, 0x5A5A5A5A}, // just below the SIF words
        {0x1000F260, 0x5A5A5A5A, 0},          // the last SIF word that reads 0
        {0x1000F264, 0x5A5A5A5A, 0x5A5A5A5A}, // the first after it
        {0x1000F520, 0x5A5A5A5A, 0x5A5A5A5A}, // D_ENABLER
        {0x11000000, 0x5A5A5A5A, 0x5A5A5A5A}, // outside the page: the store
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(mem.writeHardwareRegister(c.address, c.written)) << std::hex << c.address;
        EXPECT_EQ(mem.readHardwareRegister(c.address), c.read) << std::hex << c.address;
        EXPECT_EQ(mem.storedRegister(c.address), c.written) << std::hex << c.address;
    }
    EXPECT_EQ(mem.vif1Registers()[0], 0u);
}

} // namespace
