// Block DMA, auto-DMA, the DATA port and interrupts: transfer sizes per step, event types and cycles.
#include "tests/spu2/spu2_test_library.h"

#include <numeric>

namespace spu2_test {
namespace {

std::vector<int16_t> ramp(size_t n, int16_t first = 1) {
    std::vector<int16_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

class Dma : public Spu2Fixture {
protected:
    // Sound memory as a read DMA on core 1 gives it at once, without moving the clock.
    std::vector<int16_t> peek(uint32_t address, uint32_t count) {
        std::vector<int16_t> words(count);
        setTsa(1, address);
        lib.dma_read(1, words.data(), 2 * count);
        return words;
    }
    std::vector<Event> core0Events() {
        std::vector<Event> out;
        for (const Event& e : events())
            if (e.type != kSpu2EventDmaCore1) out.push_back(e);
        return out;
    }
    void enableIrq(uint32_t core, uint32_t irqa) {
        write(core * kCore1 + kAttr, 0x40);
        write(core * kCore1 + kIrqaH, static_cast<uint16_t>(irqa >> 16));
        write(core * kCore1 + kIrqaL, static_cast<uint16_t>(irqa));
    }
};

// 1,024 halfwords in steps of 298, 286, 274 and 166, each taking 24 cycles per halfword.
TEST_F(Dma, BlockWriteMovesInStepsAndCompletesOnce) {
    const std::vector<int16_t> data = ramp(1024);
    setTsa(0, 0x5000);
    EXPECT_EQ(lib.dma_write(0, data.data(), 2048), 2048);
    struct Step {
        uint64_t advance;
        uint32_t tsa;
    };
    const Step steps[] = {{0, 0x512A}, {298 * 24 - 1, 0x512A}, {1, 0x5248}, {286 * 24, 0x535A}, {274 * 24, 0x5400}};
    for (const Step& step : steps) {
        lib.advance(step.advance);
        EXPECT_EQ(tsa(0), step.tsa) << "at cycle " << lib.cycle();
        EXPECT_TRUE(events().empty());
    }
    lib.advance(166 * 24 - 1);
    EXPECT_TRUE(events().empty());
    lib.advance(1);
    EXPECT_EQ(events(), (std::vector<Event>{{kSpu2EventDmaCore0, 24576}}));
    EXPECT_EQ(tsa(0), 0x5400u);
    EXPECT_EQ(download(0x5000, 1024), data);
}

TEST_F(Dma, BlockWritePastTheEndContinuesAtZero) {
    const std::vector<int16_t> data = ramp(1024);
    upload(0xFFF00, data);
    EXPECT_EQ(tsa(0), 0x300u);
    EXPECT_EQ(download(0xFFF00, 1024), data);
    EXPECT_EQ(download(0, 0x300), std::vector<int16_t>(data.begin() + 0x100, data.end()));
}

// An interrupt address inside a step is raised when the step's time has run out, before the completion.
TEST_F(Dma, InterruptInsideTheWrittenRange) {
    struct Case {
        uint32_t irqa;
        std::vector<Event> expect;
    };
    const Case cases[] = {
        {0x5100, {{kSpu2EventIrq, 298 * 24}, {kSpu2EventDmaCore0, 24576}}},
        {0x53FF, {{kSpu2EventIrq, 24576}, {kSpu2EventDmaCore0, 24576}}},
        {0x5000, {{kSpu2EventDmaCore0, 24576}}}, // the start address is excluded
        {0x5400, {{kSpu2EventDmaCore0, 24576}}}, // so is the end
    };
    const std::vector<int16_t> data = ramp(1024);
    for (const Case& c : cases) {
        lib.close();
        ASSERT_EQ(lib.open(), 0);
        enableIrq(1, c.irqa);
        setTsa(0, 0x5000);
        lib.dma_write(0, data.data(), 2048);
        EXPECT_TRUE(events().empty());
        std::vector<Event> seen;
        for (int i = 0; i < 1024 + 8; ++i) {
            lib.advance(24);
            for (const Event& e : events()) seen.push_back(e);
        }
        EXPECT_EQ(seen, c.expect) << std::hex << c.irqa;
    }
}

TEST_F(Dma, BlockReadGivesTheDataAtOnceAndCompletesAfterItsTime) {
    const std::vector<int16_t> data = ramp(1024, -500);
    upload(0x7000, data);
    setTsa(1, 0x7000);
    const uint64_t start = lib.cycle();
    std::vector<int16_t> out(1024);
    EXPECT_EQ(lib.dma_read(1, out.data(), 2048), 2048);
    EXPECT_EQ(out, data);
    struct Step {
        uint64_t advance;
        uint32_t tsa;
    };
    const Step steps[] = {{256 * 24 - 1, 0x7000}, {1, 0x7100}, {256 * 24, 0x7200}, {256 * 24, 0x7300},
                          {256 * 24, 0x7400}};
    for (const Step& step : steps) {
        lib.advance(step.advance);
        EXPECT_EQ(tsa(1), step.tsa) << "at cycle " << lib.cycle();
        EXPECT_TRUE(events().empty());
    }
    lib.advance(24);
    EXPECT_EQ(events(), (std::vector<Event>{{kSpu2EventDmaCore1, start + 24 * 1025}}));
}

// A transfer of nothing completes after one halfword's time, reads as well as writes.
TEST_F(Dma, TransfersOfNothingCompleteAfter24Cycles) {
    struct Case {
        bool read;
        uint32_t core;
        uint32_t bytes;
        int32_t type;
    };
    const Case cases[] = {{false, 0, 0, kSpu2EventDmaCore0}, {false, 1, 2, kSpu2EventDmaCore1},
                          {true, 0, 0, kSpu2EventDmaCore0},  {true, 1, 1, kSpu2EventDmaCore1}};
    int16_t word = 0;
    for (const Case& c : cases) {
        const uint64_t start = lib.cycle();
        if (c.read)
            lib.dma_read(c.core, &word, c.bytes);
        else
            lib.dma_write(c.core, &word, c.bytes);
        lib.advance(23);
        EXPECT_TRUE(events().empty());
        lib.advance(1);
        EXPECT_EQ(events(), (std::vector<Event>{{c.type, start + 24}})) << c.read << " " << c.bytes;
    }
}

// A transfer of nothing replaces the one running: the rest of the old block is not written anywhere.
TEST_F(Dma, TransferOfNothingEndsTheRunningOne) {
    const std::vector<int16_t> data = ramp(1024);
    setTsa(0, 0x5000);
    lib.dma_write(0, data.data(), 2048);
    const uint64_t start = lib.cycle();
    lib.dma_write(0, data.data(), 0);
    lib.advance(24 * 1100);
    EXPECT_EQ(events(), (std::vector<Event>{{kSpu2EventDmaCore0, start + 24}}));
    EXPECT_EQ(tsa(0), 0x512Au);
    EXPECT_EQ(peek(0x512A, 1024 - 298), std::vector<int16_t>(1024 - 298, 0));
}

TEST_F(Dma, SizesAndCoresOutsideTheLimits) {
    std::vector<int16_t> big(0x100000 / 2 + 8, 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(lib.dma_write(0, big.data(), 0x100010), 0x100000);
    EXPECT_EQ(lib.dma_read(1, big.data(), 0x100010), 0x100000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[qor-spu2] DMA of 1048592 bytes truncated to 1048576\n"
              "[qor-spu2] DMA of 1048592 bytes truncated to 1048576\n");
    EXPECT_EQ(lib.dma_write(0, big.data(), 3), 2) << "whole halfwords only";
    EXPECT_EQ(lib.dma_write(2, big.data(), 2), -1);
    EXPECT_EQ(lib.dma_read(5, big.data(), 2), -1);
    EXPECT_EQ(lib.dma_write(0, nullptr, 2), 0);
    EXPECT_EQ(lib.dma_read(0, nullptr, 2), 0);
}

// Addresses beyond 20 bits wrap inside sound memory.
TEST_F(Dma, WildTransferAddressesStayInsideSoundMemory) {
    write(kTsaH, 0xFFFF);
    write(kTsaL, 0xFFFF);
    write(kData, 0x1234); // at 0xFFFFF
    EXPECT_EQ(tsa(0), 0u);
    write(kData, 0x5678);
    EXPECT_EQ(download(0xFFFFF, 2), (std::vector<int16_t>{0x1234, 0x5678}));
    write(kTsaH, 0xFFFF);
    write(kTsaL, 0xFFF0);
    const std::vector<int16_t> data = ramp(64);
    lib.dma_write(0, data.data(), 128);
    lib.advance(24 * 65);
    EXPECT_EQ(download(0xFFFF0, 64), data);
}

TEST_F(Dma, DataPortStoresConsecutiveWords) {
    setTsa(0, 0x6000);
    write(kData, 11);
    write(kData, 22);
    write(kData, 33);
    EXPECT_EQ(tsa(0), 0x6003u);
    EXPECT_EQ(download(0x6000, 3), (std::vector<int16_t>{11, 22, 33}));
}

TEST_F(Dma, InterruptFlagHoldsUntilTheGameClearsIt) {
    enableIrq(0, 0x6000);
    for (int round = 0; round < 2; ++round) {
        setTsa(0, 0x6000);
        write(kData, 1);
        setTsa(0, 0x6000);
        write(kData, 2); // a second match while the flag is set raises nothing
        EXPECT_EQ(events(), (std::vector<Event>{{kSpu2EventIrq, lib.cycle()}}));
        EXPECT_EQ(read(kSpdifIrqInfo), 0x4);
        write(kSpdifIrqInfo, 0);
    }
}

// An interrupt raised while mixing carries the cycle of its sample, not of the advance that ran it.
TEST_F(Dma, MixerInterruptCarriesItsSampleCycle) {
    enableIrq(1, 0x805); // core 0's left output at the sixth sample
    lib.advance(768 * 20);
    EXPECT_EQ(events(), (std::vector<Event>{{kSpu2EventIrq, 768 * 6}}));
    EXPECT_EQ(read(kSpdifIrqInfo), 0x8);
}

TEST_F(Dma, ParkingCore1) {
    write(0x400 + voiceReg(0, 3, 0x4), 0x1000);
    write(kAdmas, 0x7FFF);
    EXPECT_EQ(read(kAdmas), 0) << "the park command is not stored";
    EXPECT_EQ(read(voiceReg(1, 3, 0x4)), 0);
    EXPECT_EQ(read(voiceAddrReg(1, 3, 0x0)), 0x6);
    EXPECT_EQ(read(voiceAddrReg(1, 3, 0x2)), 0xFFFF);
    EXPECT_EQ(read(kCore1 + kEsaH), 0x7);
    EXPECT_EQ(read(kCore1 + kEsaL), 0xFFF8);
    EXPECT_EQ(read(kCore1 + kEeaH), 0x7);
    EXPECT_EQ(read(voiceReg(0, 3, 0x4)), 0x3FFF) << "core 0 is untouched";
}

// Auto-DMA on core 0 from the middle of the input area: the first half of the block goes in at once, the
// second at the next start of the area, and the completion follows three samples later.
TEST_F(Dma, AutoDmaFillsTheInputAreaInHalves) {
    write(kAdmas, 1);
    lib.advance(768 * 300); // outPos 300: the lower half is the one to fill
    EXPECT_EQ(read(kAdmas), 0xFFFD) << "run dry";
    const std::vector<int16_t> block = ramp(1024, 100);
    lib.dma_write(0, block.data(), 2048);
    EXPECT_EQ(read(kAdmas), 1);
    const auto part = [&](size_t from) { return std::vector<int16_t>(block.begin() + from, block.begin() + from + 256); };
    EXPECT_EQ(peek(0x2000, 256), part(0));
    EXPECT_EQ(peek(0x2200, 256), part(256));
    lib.advance(768 * 512 - lib.cycle());
    EXPECT_EQ(peek(0x2100, 256), std::vector<int16_t>(256, 0)) << "not yet";
    lib.advance(768); // the 513th sample, at outPos 0
    EXPECT_EQ(peek(0x2100, 256), part(512));
    EXPECT_EQ(peek(0x2300, 256), part(768));
    for (int i = 0; i < 2; ++i) {
        lib.advance(768);
        EXPECT_TRUE(core0Events().empty());
    }
    lib.advance(768);
    EXPECT_EQ(core0Events(), (std::vector<Event>{{kSpu2EventDmaCore0, 768u * 516}}));
}

// A block shorter than one chunk of 256 halfwords is copied into the part due, padded with silence, and completes.
TEST_F(Dma, ShortAutoDmaBlockIsPaddedAndCompletes) {
    write(kAdmas, 1);
    lib.advance(768 * 300);
    const std::vector<int16_t> block(100, 0x1111);
    lib.dma_write(0, block.data(), 200);
    std::vector<int16_t> expect(256, 0);
    std::fill(expect.begin(), expect.begin() + 100, int16_t{0x1111});
    EXPECT_EQ(peek(0x2000, 256), expect);
    lib.advance(768);
    EXPECT_TRUE(core0Events().empty());
    lib.advance(768);
    EXPECT_EQ(core0Events(), (std::vector<Event>{{kSpu2EventDmaCore0, 768 * 302}}));
}

// A block that ends inside a chunk has its last chunk padded, so that it completes.
TEST_F(Dma, AutoDmaBlockWithARemainderCompletes) {
    write(kAdmas, 1);
    lib.advance(768 * 300);
    const std::vector<int16_t> block = ramp(600, 7);
    lib.dma_write(0, block.data(), 1200);
    lib.advance(768 * 513 - lib.cycle());
    std::vector<int16_t> last(256, 0);
    std::copy(block.begin() + 512, block.end(), last.begin());
    EXPECT_EQ(peek(0x2100, 256), last);
    lib.advance(768);
    EXPECT_TRUE(core0Events().empty());
    lib.advance(768);
    EXPECT_EQ(core0Events(), (std::vector<Event>{{kSpu2EventDmaCore0, 768u * 515}}));
}

} // namespace
} // namespace spu2_test
