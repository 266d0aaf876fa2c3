// The core's SPU2 through the IOP's register routines: its time base, the PS1 view and the raw page, keys,
// resets and the save-state block.
#include "tests/core/SPU2/spu2_core_fixture.h"

#include "core/SPU2/Spu2Freeze.h"
#include "tests/spu2/random_scene.h"

#include <random>
#include <string>

namespace spu2_core_test {
namespace {

TEST_F(Spu2Core, TimeBaseMakesOneSampleEvery768CyclesAndNothingForACycleBehind) {
    struct Case {
        s64 fromBoundary; // IOP cycle of the access against the last boundary
        u32 samples;
        s64 boundaryMoves;
    };
    const Case cases[] = {
        {1000, 1, 768},
        {767, 0, 0},
        {-10, 0, 0},
        {-20, 0, 0}, // behind by more than the old tolerance: still nothing, never a huge gap
        {-30000, 0, 0},
        {768 * 10, 10, 768 * 10},
        {100'000'000, 4800, 0}, // a long stall: 100 ms of samples, the rest of the time dropped
    };
    for (const Case& c : cases) {
        SetUp();
        runTo(768 * 40 + 5); // boundaries behind us, so a cycle behind is still a cycle
        read(kAttr);
        const u64 boundary = SPU2LastClock();
        const u32 before = SPU2SampleCount();
        ASSERT_EQ(boundary, 768u * 40);
        iopRegs.cycle = static_cast<u64>(static_cast<s64>(boundary) + c.fromBoundary);
        read(kAttr);
        EXPECT_EQ(SPU2SampleCount() - before, c.samples) << c.fromBoundary;
        // A capped catch-up starts 100 ms before the access and so ends on it.
        const u64 expectBoundary = c.samples == 4800 ? iopRegs.cycle : boundary + static_cast<u64>(c.boundaryMoves);
        EXPECT_EQ(SPU2LastClock(), expectBoundary) << c.fromBoundary;
        TearDown();
    }
}

TEST_F(Spu2Core, TheRootCountersDriveTheClock) {
    runTo(768 * 3);
    EXPECT_EQ(SPU2SampleCount(), 3u);
    runUntil([] { return SPU2SampleCount() >= 100; }, 768 * 200);
    EXPECT_EQ(SPU2SampleCount(), 100u);
    EXPECT_EQ(SPU2LastClock(), 768u * 100);
}

TEST_F(Spu2Core, KeysWrittenBetweenBoundariesApplyTogetherKeyOffFirst) {
    write(voiceReg(0, 0, 0x6), 0x000F); // fastest linear attack
    write(voiceReg(0, 0, 0x8), 0x0000);
    write(voiceReg(0, 0, 0x0), 0x3FFF);
    write(voiceReg(0, 0, 0x2), 0x3FFF);
    runTo(768 + 100);
    write(kKoff0, 1);
    write(kKon0, 1);
    EXPECT_EQ(read(voiceReg(0, 0, 0xA)), 0u) << "nothing happens before the boundary";
    runTo(768 * 20);
    EXPECT_GT(read(voiceReg(0, 0, 0xA)), 0u) << "key-off then key-on leaves the voice attacking";
}

TEST_F(Spu2Core, RegisterViews) {
    struct Case {
        u32 writeAt;
        u16 value;
        u32 readAt;
        u16 expect;
    };
    const u32 ps1 = 0x1F800000;
    const Case cases[] = {
        {kWindow + voiceReg(0, 2, 0x0), 0x4000, kWindow + voiceReg(0, 2, 0xC), 0x8000}, // 0x4000 becomes -32768
        {kWindow + voiceAddrReg(0, 0, 0xA), 0x1236, kWindow + voiceAddrReg(0, 0, 0xA), 0x1231},
        {ps1 + 0x1C06, 0x1000, kWindow + voiceAddrReg(0, 0, 0x0), 0x000C}, // 0x1000 x 4 + 0xC0000 = 0xC4000
        {ps1 + 0x1C06, 0x1000, kWindow + voiceAddrReg(0, 0, 0x2), 0x4000},
        {ps1 + 0x1C06, 0x1000, ps1 + 0x1C06, 0x1000},
        {ps1 + 0x1C16, 0x0100, kWindow + voiceAddrReg(0, 1, 0x2), 0x0400},
        {ps1 + 0x1C16, 0x0100, ps1 + 0x1C16, 0x0100},
        {ps1 + 0x1C1E, 0x0300, kWindow + voiceAddrReg(0, 1, 0x6), 0x0C00}, // loop start, low half
        {ps1 + 0x1DA6, 0x0200, kWindow + kTsaH, 0x000C},
        {ps1 + 0x1DA6, 0x0200, kWindow + kTsaL, 0x0800},
        {ps1 + 0x1DA4, 0x0010, kWindow + kIrqaL, 0x0040},
        {ps1 + 0x1D88, 0x00FF, ps1 + 0x1D88, 0x0000}, // key-on reads as 0
        {ps1 + 0x1D88, 0x00FF, kWindow + kKon0, 0x00FF},
        {ps1 + 0x1D98, 0x00F0, kWindow + 0x18C, 0x00F0}, // reverb enable: wet left and wet right
        {ps1 + 0x1D98, 0x00F0, kWindow + 0x194, 0x00F0},
        {ps1 + 0x1D98, 0x00F0, ps1 + 0x1D98, 0x00F0},
        {ps1 + 0x1DC0, 0x0005, kWindow + 0x2E6, 0x0014}, // feedback source A, x 4
        {ps1 + 0x1DD4, 0x0010, kWindow + 0x2EE, 0x0040}, // same-side destination left
        {ps1 + 0x1DFA, 0x0011, kWindow + 0x33A, 0x0044}, // mix destination B right
        {ps1 + 0x1DC4, 0x1234, kWindow + 0x774, 0x1234}, // reflection filter gain
        {ps1 + 0x1DC4, 0x1234, ps1 + 0x1DC4, 0x1234},
        {ps1 + 0x1DFE, 0x7000, kWindow + 0x786, 0x7000}, // input gain right
        {ps1 + 0x1DAA, 0x0040, kWindow + kAttr, 0x0040},
        {ps1 + 0x1DAC, 0x0004, ps1 + 0x1DAC, 0x0004},
        {ps1 + 0x1DB0, 0xBEEF, ps1 + 0x1DB0, 0xBEEF}, // a register no table names
        {ps1 + 0x1D80, 0x3000, ps1 + 0x1D80, 0x6000}, // master volume: its current value
        {kWindow + 0x800, 0x1234, kWindow + voiceReg(0, 0, 0x0), 0x1234}, // writes alias the 2 KiB window
        {kWindow + 0x800, 0x1234, kWindow + 0x800, 0x0000}, // reads above it see the raw page
        {kWindow + 0x340, 0x0000, kWindow + 0x340, 0x0000}, // 0x340 clears voices 0-15's end flags...
        {kWindow + 0x340, 0x1234, kWindow + 0x342, 0x00FF}, // ...whatever the value, and no others
    };
    for (const Case& c : cases) {
        SetUp();
        // Each register's value through the IOP's own routines for its address.
        IopMemWrite16(c.writeAt, c.value);
        const u16 got = IopMemRead16(c.readAt);
        EXPECT_EQ(got, c.expect) << std::hex << c.writeAt << " -> " << c.readAt;
        TearDown();
    }
}

TEST_F(Spu2Core, Ps1DataPortWritesAtTsaAndRaisesAtOrAboveIrqa) {
    IopMemWrite16(0x1F801DA6, 0x0300); // TSA 0xC0C00
    IopMemWrite16(0x1F801DA4, 0x0300); // IRQA the same
    IopMemWrite16(0x1F801DAA, 0x0040);
    IopMemWrite16(0x1F801DA8, 0x1111);
    IopMemWrite16(0x1F801DA8, 0x2222);
    EXPECT_EQ(peek(0xC0C00), 0x1111u);
    EXPECT_EQ(peek(0xC0C01), 0x2222u);
    EXPECT_NE(IopHwRead32(kIopIStat) & (1u << 9), 0u);
    EXPECT_EQ(read(kSpdifIrqInfo) & 4, 4u);
    IopMemWrite16(0x1F801DA6, 0x0300);
    EXPECT_EQ(IopMemRead16(0x1F801DA8), 0x1111u);
    EXPECT_EQ(IopMemRead16(0x1F801DA8), 0x2222u);
}

TEST_F(Spu2Core, ResetInPs1ModeKeepsMemoryAndCores) {
    poke(0x30000, 0x5A5A);
    write(voiceReg(0, 4, 0x4), 0x1234);
    SPU2Reset(true);
    EXPECT_TRUE(SPU2IsPsxMode());
    EXPECT_EQ(peek(0x30000), 0x5A5Au);
    EXPECT_EQ(read(voiceReg(0, 4, 0x4)), 0x1234u);
    SPU2Reset(false);
    EXPECT_EQ(peek(0x30000), 0u);
    EXPECT_EQ(read(voiceReg(0, 4, 0x4)), 0x3FFFu);
    EXPECT_EQ(peek(0x2800), 0x0707u) << "the silent looping block is back";
}

// A work area whose size comes to 0 from out-of-range high halves: the reverb runs and divides by nothing.
TEST_F(Spu2Core, ReverbWithAWorkAreaOfSizeZeroRuns) {
    std::mt19937 rng(7);
    spu2_test::setUpScene(*this, rng, {});
    write(0x2E0, 0x0001);
    write(0x2E2, 0x0000);
    write(0x33C, 0x0040);
    runTo(768 * 3000);
    EXPECT_EQ(SPU2SampleCount(), 3000u);
}

class Spu2CoreSaveState : public Spu2Core {
protected:
    std::vector<u8> save() {
        std::vector<u8> block(kSpu2FreezeSize);
        FreezeData d{static_cast<s32>(block.size()), block.data()};
        EXPECT_EQ(Spu2CoreFreeze(1, &d), 0);
        return block;
    }
    void load(std::vector<u8>& block) {
        FreezeData d{static_cast<s32>(block.size()), block.data()};
        EXPECT_EQ(Spu2CoreFreeze(0, &d), 0);
    }
    std::vector<u16> registers() {
        std::vector<u16> r;
        for (u32 a = 0; a < 0x800; a += 2)
            if (a != kData && a != kData + kCore1) r.push_back(read(a));
        return r;
    }
};

TEST_F(Spu2CoreSaveState, AnswersItsSizeAndRefusesANullBlock) {
    FreezeData d{0, nullptr};
    EXPECT_EQ(Spu2CoreFreeze(2, &d), 0);
    EXPECT_EQ(d.size, 2'178'992);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Spu2CoreFreeze(1, &d), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SPU2 savestate null pointer!\n");
}

// N samples, save, M samples; load, M samples again: the same frames, registers and sound memory.
TEST_F(Spu2CoreSaveState, SaveAndLoadMidNoteGoOnAsIfUninterrupted) {
    std::mt19937 rng(11);
    spu2_test::SceneOptions o;
    o.interrupts = true;
    spu2_test::setUpScene(*this, rng, o);
    // Time moves by register accesses here: the counters are not part of the block.
    iopRegs.cycle = 768 * 3001 + 300;
    read(kAttr);
    frames();
    const u64 savedAt = iopRegs.cycle;
    std::vector<u8> block = save();
    iopRegs.cycle = savedAt + 768 * 2000;
    read(kAttr);
    const std::vector<float> first = frames();
    const std::vector<u16> firstRegs = registers();
    const std::vector<u8> firstRam(reinterpret_cast<const u8*>(SPU2GetMemPtr(0)),
                                   reinterpret_cast<const u8*>(SPU2GetMemPtr(0)) + 0x200000);
    ASSERT_EQ(first.size(), 2u * 2000);

    iopRegs.cycle = savedAt;
    load(block);
    iopRegs.cycle = savedAt + 768 * 2000;
    read(kAttr);
    EXPECT_EQ(frames(), first);
    EXPECT_EQ(registers(), firstRegs);
    const std::vector<u8> ram(reinterpret_cast<const u8*>(SPU2GetMemPtr(0)),
                              reinterpret_cast<const u8*>(SPU2GetMemPtr(0)) + 0x200000);
    EXPECT_TRUE(ram == firstRam);

}

TEST_F(Spu2CoreSaveState, AnOlderOrForeignBlockWarnsAndLoadsNothing) {
    struct Case {
        u32 identifier;
        u32 version;
        const char* says;
    };
    const Case cases[] = {
        {kSpu2FreezeIdentifier, 13, "\tSavestate version is from an older version.\n"},
        {0x12345678, 14, "\tThe savestate you are trying to load is incorrect or corrupted.\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        write(voiceReg(1, 3, 0x4), 0x0ABC);
        std::vector<u8> block = save();
        std::memcpy(block.data(), &c.identifier, 4);
        std::memcpy(block.data() + 0x210004, &c.version, 4);
        write(voiceReg(1, 3, 0x4), 0x0DEF);
        testing::internal::CaptureStderr();
        load(block);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("\n*** SPU2 Warning:\n"), std::string::npos);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(read(voiceReg(1, 3, 0x4)), 0x0DEFu);
        TearDown();
    }
}

TEST_F(Spu2CoreSaveState, ANewerVersionLoads) {
    write(voiceReg(1, 3, 0x4), 0x0ABC);
    std::vector<u8> block = save();
    const u32 version = 15;
    std::memcpy(block.data() + 0x210004, &version, 4);
    write(voiceReg(1, 3, 0x4), 0x0DEF);
    load(block);
    EXPECT_EQ(read(voiceReg(1, 3, 0x4)), 0x0ABCu);
}

} // namespace
} // namespace spu2_core_test
