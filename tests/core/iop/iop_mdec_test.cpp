// The PS1 motion decoder through the IOP's register page and DMA channels 0 and 1: the quantisation upload,
// DC-only macroblocks at 15 and 24 bits, a macroblock split over two output transfers, and a stream that ends
// early read as zeros, never past what was received.
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/dma/IopDma.h"
#include "core/iop/hw/IopHwPage1.h"
#include "core/iop/mdec/Mdec.h"

#include <algorithm>
#include <vector>

namespace {

constexpr u32 kIn = 0x10000, kOut = 0x40000;

class Mdec : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(iop_test::reset_iop_hw());
        IopMemWrite32(0x1F8010F0, (1u << 3) | (1u << 7)); // DPCR: channels 0 and 1 on
    }
    // Words into IOP memory, then channel 0 started over them.
    static void feed(const std::vector<u32>& words) {
        for (size_t i = 0; i < words.size(); i++) IopMemWrite32(kIn + 4 * static_cast<u32>(i), words[i]);
        IopMemWrite32(0x1F801080, kIn);
        IopMemWrite32(0x1F801084, (static_cast<u32>(words.size()) << 16) | 1);
        IopMemWrite32(0x1F801088, 0x01000201);
    }
    static void drain(u32 words) {
        IopMemWrite32(0x1F801090, kOut);
        IopMemWrite32(0x1F801094, (words << 16) | 1);
        IopMemWrite32(0x1F801098, 0x01000200);
    }
    // Every quantisation byte 8: the DC step becomes 8 x 16384 >> 12 = 32, which the transform's final
    // shift by 5 turns back into the coded value.
    static void upload_tables() {
        IopMemWrite32(0x1F801820, 0x40000001);
        feed(std::vector<u32>(32, 0x08080808));
    }
    // One macroblock of six DC-only blocks: chroma a, chroma b, then four luma blocks.
    static void add_macroblock(std::vector<u16>& stream, s32 a, s32 b, s32 y) {
        for (s32 dc : {a, b, y, y, y, y}) {
            stream.push_back(static_cast<u16>(dc & 0x3FF));
            stream.push_back(0xFE00);
        }
    }
    static std::vector<u32> words_of(const std::vector<u16>& halves) {
        std::vector<u32> w((halves.size() + 1) / 2);
        for (size_t i = 0; i < halves.size(); i++) w[i / 2] |= static_cast<u32>(halves[i]) << (16 * (i & 1));
        return w;
    }
    static u16 pixel15(u32 index) {
        const u32 w = IopMemRead32(kOut + 4 * (index / 2));
        return static_cast<u16>(index & 1 ? w >> 16 : w);
    }
    static u16 rgb15(u32 first, u32 second, u32 third) {
        return static_cast<u16>((first >> 3) | ((second >> 3) << 5) | ((third >> 3) << 10));
    }
};

TEST_F(Mdec, DcOnlyMacroblocksConvertAt15Bits) {
    upload_tables();
    EXPECT_EQ(IopMemRead32(0x1F801088) & kIopChcrBusy, 0u) << "channel 0 completes";
    std::vector<u16> stream;
    add_macroblock(stream, 0, 0, 10);
    add_macroblock(stream, 64, -64, 50);
    IopMemWrite32(0x1F801820, 0x38000000); // decode, 15-bit
    feed(words_of(stream));

    // 64 words are half of a 15-bit macroblock: its first eight rows.
    drain(64);
    EXPECT_EQ(IopMemRead32(0x1F801098) & kIopChcrBusy, 0u);
    for (u32 i : {0u, 17u, 127u}) EXPECT_EQ(pixel15(i), rgb15(138, 138, 138)) << i;

    // The next transfer starts with the next macroblock.
    drain(64);
    const auto level = [](s32 v) { return static_cast<u32>(std::clamp(v + 128, 0, 255)); };
    const u32 first = level(50 + ((64 * 1814) >> 10));
    const u32 second = level(50 + ((64 * -351) >> 10) + ((-64 * -731) >> 10));
    const u32 third = level(50 + ((-64 * 1435) >> 10));
    EXPECT_EQ(first, 255u) << "saturated";
    EXPECT_EQ(pixel15(0), rgb15(first, second, third));
}

TEST_F(Mdec, TwentyFourBitPixelsAreThreeBytes) {
    upload_tables();
    std::vector<u16> stream;
    add_macroblock(stream, 0, 0, -200);
    IopMemWrite32(0x1F801820, 0x30000000);
    feed(words_of(stream));
    drain(192);
    const u32 w = IopMemRead32(kOut);
    EXPECT_EQ(w & 0xFFFFFF, 0u) << "-200 + 128 saturates at 0";
    EXPECT_EQ(IopMemRead32(kOut + 192 * 4 - 4) >> 8, 0u);
}

TEST_F(Mdec, AStreamCutShortReadsZerosNotStaleWords) {
    upload_tables();
    // A first, longer stream leaves bright blocks in the input buffer.
    std::vector<u16> bright;
    add_macroblock(bright, 0, 0, 100);
    add_macroblock(bright, 0, 0, 100);
    IopMemWrite32(0x1F801820, 0x38000000);
    feed(words_of(bright));
    // The next decode brings one macroblock only; the second output transfer finds nothing received.
    std::vector<u16> dark;
    add_macroblock(dark, 0, 0, 10);
    feed(words_of(dark));
    drain(128);
    EXPECT_EQ(pixel15(0), rgb15(138, 138, 138));
    drain(128);
    EXPECT_EQ(pixel15(0), rgb15(128, 128, 128)) << "past the received words every code reads 0";
}

TEST_F(Mdec, TheLumaOnlyUploadChangesNoTable) {
    upload_tables();
    IopMemWrite32(0x1F801820, 0x40000000);
    feed(std::vector<u32>(16, 0x01010101));
    std::vector<u16> stream;
    add_macroblock(stream, 0, 0, 10);
    IopMemWrite32(0x1F801820, 0x38000000);
    feed(words_of(stream));
    drain(128);
    EXPECT_EQ(pixel15(0), rgb15(138, 138, 138)) << "the tables of the first upload";
}

} // namespace
