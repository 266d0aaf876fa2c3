/*
 * Runs a small machine's state through the saving and loading streams and checks what survives,
 * where reading stops and what gets logged. One Machine::Freeze serves both directions: the stream
 * passed in decides whether fields are written or filled, so blocks come back in the order they
 * were saved. Each test saves into a byte vector, may damage it, then loads it into a second
 * machine. Log lines are collected through a callback for the length of each test, so expected
 * messages, or silence, can be checked too.
 */
#include "core/SaveState/SaveState.h"

#include "common/Console.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

std::vector<std::string> g_lines;
void sink(LogLevel, LogColour, std::string_view m) {
    g_lines.emplace_back(m);
}

class SaveStateStream : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        SetHostLogCallback(LogLevel::Info, sink);
    }
    void TearDown() override { SetHostLogCallback(LogLevel::None, nullptr); }
};

// A small machine: a register file, a tagged counter block and a name.
struct Machine {
    std::array<u8, 1160> regs{};
    u64 cycles = 0;
    u32 delta = 0;
    std::string elf;

    // A bad tag stops the walk at once and leaves later fields untouched. Data blocks are not
    // checked one by one; their errors surface at the next tag or in the final HasError.
    bool Freeze(SaveStateBase& s, std::vector<s32>* positions = nullptr) {
        if (!s.FreezeTag("cpuRegs")) return false;
        s.Freeze(regs);
        if (positions) positions->push_back(s.GetPosition());
        if (!s.FreezeTag("Cycles")) return false;
        s.Freeze(cycles);
        s.Freeze(delta);
        if (positions) positions->push_back(s.GetPosition());
        s.FreezeString(elf);
        if (positions) positions->push_back(s.GetPosition());
        return !s.HasError();
    }
};

Machine sample() {
    Machine m;
    // The product wraps to a byte, so i = 37 gives 259 - 256 = 3. Neighbours differ, which exposes
    // a shifted read.
    for (size_t i = 0; i < m.regs.size(); ++i)
        m.regs[i] = static_cast<u8>(i * 7);
    m.cycles = 0x123456789ull;
    m.delta = 77;
    m.elf = "cdrom0:\\SLES_123.45;1";
    return m;
}

TEST_F(SaveStateStream, RoundTripKeepsPositionsInStep) {
    Machine a = sample();
    std::vector<u8> buffer;
    memSavingState save(buffer);
    std::vector<s32> saved, loaded;
    ASSERT_TRUE(a.Freeze(save, &saved));
    Machine b;
    memLoadingState load(buffer);
    ASSERT_TRUE(b.Freeze(load, &loaded));
    EXPECT_EQ(saved, loaded);
    EXPECT_EQ(b.regs, a.regs);
    EXPECT_EQ(b.cycles, a.cycles);
    EXPECT_EQ(b.elf, a.elf);
    EXPECT_TRUE(g_lines.empty());
}

TEST_F(SaveStateStream, AnAlteredTagFailsThereAfterTheEarlierBlockWasRead) {
    Machine a = sample();
    std::vector<u8> buffer;
    memSavingState save(buffer);
    ASSERT_TRUE(a.Freeze(save));
    // The first tag and the register block come before the second tag.
    const size_t cycles_tag = SaveStateBase::TAG_SIZE + a.regs.size();
    ASSERT_EQ(std::memcmp(buffer.data() + cycles_tag, "Cycles", 6), 0);
    // Flips the case of one letter, making it "CYcles", while the length and all later offsets
    // stay the same.
    buffer[cycles_tag + 1] ^= 0x20;
    Machine b;
    memLoadingState load(buffer);
    EXPECT_FALSE(b.Freeze(load));
    EXPECT_EQ(b.regs, a.regs);
    EXPECT_EQ(b.cycles, 0u);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "Savestate data corruption detected while reading tag: Cycles");
}

TEST_F(SaveStateStream, AShortBufferZeroFillsAndTheNextTagFails) {
    Machine a = sample();
    std::vector<u8> buffer;
    memSavingState save(buffer);
    ASSERT_TRUE(a.Freeze(save));
    // Leaves the first tag intact but only 100 of the 1,160 register bytes.
    buffer.resize(SaveStateBase::TAG_SIZE + 100);
    Machine b;
    // Filled with a non-zero value so the zeros expected below prove the failed read cleared the
    // whole array, including the part for which bytes existed.
    b.regs.fill(0xEE);
    memLoadingState load(buffer);
    EXPECT_FALSE(b.Freeze(load));
    EXPECT_TRUE(load.HasError());
    EXPECT_EQ(b.regs, (std::array<u8, 1160>{}));
    EXPECT_FALSE(load.FreezeTag("Cycles"));
}

TEST_F(SaveStateStream, ALongTagNameFailsEvenWhenSaving) {
    std::vector<u8> buffer;
    memSavingState save(buffer);
    EXPECT_TRUE(save.FreezeTag("0123456789012345678901234567890")); // 31 characters
    EXPECT_FALSE(save.FreezeTag("01234567890123456789012345678901"));
    // The refused name still takes up a full tag, so the buffer holds two.
    EXPECT_EQ(buffer.size(), 2u * SaveStateBase::TAG_SIZE);
}

TEST_F(SaveStateStream, LengthsAndBlocksBeyondTheBufferAreRefused) {
    // The first four bytes are a string length of 0xFFFFFFFF, with just two characters behind it.
    std::vector<u8> buffer = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'};
    memLoadingState load(buffer);
    std::string s = "keep";
    load.FreezeString(s);
    EXPECT_TRUE(load.HasError());
    EXPECT_TRUE(s.empty());

    std::vector<u8> small(16);
    memLoadingState block(small);
    // As a signed 32-bit number this size is -16, so a signed comparison with the 16 bytes present
    // would let it through.
    block.PrepBlock(0xFFFFFFF0u);
    EXPECT_TRUE(block.HasError());
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "(SaveStateBase) Buffer overflow in PrepBlock(), expected 4294967280 got 16");

    std::vector<u8> grow;
    memSavingState saving(grow);
    // When saving, PrepBlock grows the buffer first. The block pointer must be fetched after that,
    // since growing can move the storage, and CommitBlock then advances the position.
    saving.PrepBlock(64);
    EXPECT_EQ(grow.size(), 64u);
    std::memset(saving.GetBlockPtr(), 0x5A, 64);
    saving.CommitBlock(64);
    EXPECT_EQ(saving.GetPosition(), 64);
}

} // namespace
