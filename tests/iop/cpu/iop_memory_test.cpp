/*
 * Exercises the IOP address space without running any instruction: RAM seen through its segments,
 * the decoded words kept beside it, the interrupt and DMA registers, and the heap that hands out
 * part of RAM. Stores tie these together, since one store changes RAM, drops decoded words, marks
 * bytes as written and may trip the code watch. Starting a sound DMA leaves a pending completion
 * to be collected once. The sound device is shared by the process, so the test that expects none
 * relies on the others leaving none installed.
 */
#include "iop/cpu/iop_memory.h"
#include "iop/cpu/iop_spu2_device.h"

#include <gtest/gtest.h>

namespace kiro::iop {
namespace {

TEST(IopMemory, SegmentViewsAreTheSameRam) {
    IopMemory m;
    m.write32(0x80001000, 0x12345678);
    EXPECT_EQ(m.read32(0x00001000), 0x12345678u);
    EXPECT_EQ(m.read32(0xA0001000), 0x12345678u);
    // The bytes from 0x1000 on are 78 56 34 12, so the halfword at 0x1001 is made of 56 and 34.
    EXPECT_EQ(m.read16(0x00001001), 0x3456u); // unaligned halfword inside RAM
}

TEST(IopMemory, StoresInvalidateOnlyTheWordsTheyTouch) {
    IopMemory m;
    for (uint32_t a : {0x1000u, 0x1004u})
        ASSERT_NE(m.decodeAt(a), nullptr);
    // Both bytes, 0x1001 and 0x1002, fall in the word at 0x1000.
    m.write16(0x1001, 0xBEEF);
    EXPECT_EQ(m.read8(0x1001), 0xEF);
    EXPECT_EQ(m.read8(0x1002), 0xBE);
    // The store cleared word 0x1000's entry; decodeAt rebuilds it from RAM.
    EXPECT_EQ(m.decodeAt(0x1000)->word, m.read32(0x1000));
    m.decodeAt(0x1004);
    // This halfword crosses a word boundary: 0x02 goes to 0x1003 and 0x01 to 0x1004. The entry for
    // 0x1004 was filled just before, so it is stale unless the store drops the second word too.
    m.write16(0x1003, 0x0102);
    EXPECT_EQ(m.decodeAt(0x1004)->word, m.read32(0x1004));
    // The two halfwords together wrote the four bytes 0x1001 to 0x1004. Written bytes are tracked
    // one by one, so 0x1000 in the same word is still unwritten, and decoding it did not count as
    // a write.
    EXPECT_TRUE(m.isRangeWritten(0x1001, 4));
    EXPECT_FALSE(m.isRangeWritten(0x1000, 1));
}

TEST(IopMemory, InterruptRegisters) {
    IopMemory m;
    m.writeRegister(kIStat, 0xFF); // writes only acknowledge: nothing set from 0
    EXPECT_EQ(m.iStat(), 0u);
    m.write32(kICtrl, 3);
    // Of the 3 written, bit 0 alone is kept.
    EXPECT_EQ(m.iCtrl(), 1u);
    m.write32(kIMask, 0x205);
    EXPECT_EQ(m.read32(kIMask), 0x205u);
}

TEST(IopMemory, SoundDmaWithoutDeviceCompletesAfterDelay) {
    IopMemory m;
    m.write32(0x1F8010C4, 0x00040010);
    m.write32(0x1F8010C8, 0x01000201);
    // The start bit, bit 24, already reads back as 0 although the completion is still to come.
    EXPECT_EQ(m.read32(0x1F8010C8), 0x00000201u);
    EXPECT_EQ(m.readRegister(0x1F900344) & 0x80, 0x80u);
    IopPendingDma dma = m.takePendingDma();
    EXPECT_TRUE(dma.pending);
    EXPECT_EQ(dma.line, 36u);
    // The block register asks for 4 blocks of 16 words, 64 words in all, and each word takes 48
    // cycles: 64 * 48 = 3072.
    EXPECT_EQ(dma.delay, 3072u);
    // Taking the completion clears it, so it cannot be raised twice.
    EXPECT_FALSE(m.takePendingDma().pending);

    m.write32(0x1F801508, 0x01000000); // no block register: both counts 1
    dma = m.takePendingDma();
    EXPECT_EQ(dma.line, 40u);
    EXPECT_EQ(dma.delay, 48u);
}

// Records the byte count of the last transfer in either direction and ignores the data.
struct FakeSound {
    static inline uint32_t bytes = 0;
    static void write16(void*, uint32_t, uint16_t) {}
    static uint16_t read16(void*, uint32_t) { return 0; }
    static void dmaWrite(void*, uint32_t, const uint8_t*, uint32_t n) { bytes = n; }
    static void dmaRead(void*, uint32_t, uint8_t*, uint32_t n) { bytes = n; }
    static void advance(void*, uint64_t) {}
    static int poll(void*, int32_t*, uint64_t*) { return 0; }
};

TEST(IopMemory, SoundDmaIsCutAtTheEndOfRam) {
    IopSpu2Device device{nullptr,
                         FakeSound::write16,
                         FakeSound::read16,
                         FakeSound::dmaWrite,
                         FakeSound::dmaRead,
                         FakeSound::advance,
                         FakeSound::poll,
                         nullptr,
                         nullptr,
                         nullptr,
                         0};
    set_iop_spu2_device(&device);
    IopMemory m;
    // From 0x1FFF00 there are 0x100 bytes left before the end of RAM at 0x200000, while the
    // registers ask for 16 * 256 * 4 = 0x4000.
    m.write32(0x1F8010C0, 0x1FFF00);
    m.write32(0x1F8010C4, 0x00100100); // 16 blocks of 256 words
    m.write32(0x1F8010C8, 0x01000201);
    // The device has been called by the write to the control register, before the transfer is
    // completed.
    EXPECT_EQ(FakeSound::bytes, 0x100u);
    EXPECT_TRUE(m.completeSoundDma(false));
    // The address moves on by the bytes really transferred, 0x1FFF00 + 0x100, and not by the size
    // asked for.
    EXPECT_EQ(m.read32(0x1F8010C0), 0x200000u);
    EXPECT_FALSE(m.completeSoundDma(false));

    IopSpu2Device incomplete = device;
    // A device without one of its required callbacks is not accepted and leaves none installed,
    // which also removes the one set above.
    incomplete.pollEvent = nullptr;
    set_iop_spu2_device(&incomplete);
    EXPECT_EQ(get_iop_spu2_device(), nullptr);
}

TEST(IopMemory, DecodeCacheCoversOnlyRamWords) {
    IopMemory m;
    // The last aligned word of RAM; the next lines try an address inside it, the first one past
    // RAM and an unaligned one.
    EXPECT_NE(m.decodeAt(0x1FFFFC), nullptr);
    EXPECT_EQ(m.decodeAt(0x1FFFFE), nullptr);
    EXPECT_EQ(m.decodeAt(0x200000), nullptr);
    EXPECT_EQ(m.decodeAt(0x1001), nullptr);
}

TEST(IopMemory, CodeWatch) {
    IopMemory m;
    m.setWatch(0x2000, 0x3000);
    // 0x1FFF is the last byte below the watched range and 0x2FFC the last word inside it.
    m.write8(0x1FFF, 1);
    EXPECT_FALSE(m.codeWritten());
    m.write32(0x2FFC, 1);
    EXPECT_TRUE(m.codeWritten());
}

TEST(IopMemory, BlocksRefuseRangesOutsideRam) {
    IopMemory m;
    uint8_t buffer[16] = {};
    // Ends exactly at 0x200000; one byte further on, the same length is refused.
    EXPECT_TRUE(m.writeBlock(0x1FFFF0, buffer, 16));
    EXPECT_FALSE(m.writeBlock(0x1FFFF1, buffer, 16));
    EXPECT_FALSE(m.readBlock(0x100, nullptr, 4));
    // A length of zero succeeds even at the end of RAM and without a buffer, whereas a null buffer
    // with a real length is refused.
    EXPECT_TRUE(m.readBlock(0x200000, nullptr, 0));
    // The end, 0xFFFFFFFF + 2, wraps to 1 in 32 bits; a check on the wrapped sum would let it
    // through.
    EXPECT_FALSE(m.clearBlock(0xFFFFFFFF, 2));
}

TEST(IopHeap, FirstFitAndAlignment) {
    IopMemory m;
    EXPECT_EQ(m.allocate(1, 4), 0xB0000u);
    // One byte still occupies 16, so the next free address is 0xB0010, which the alignment of 64
    // raises to 0xB0040.
    EXPECT_EQ(m.allocate(16, 64), 0xB0040u);
    // Allocated memory counts as written without any store, and freeing takes the mark away.
    EXPECT_TRUE(m.isRangeWritten(0xB0000, 16));
    EXPECT_TRUE(m.free(0xB0000));
    EXPECT_FALSE(m.isRangeWritten(0xB0000, 1));
    EXPECT_EQ(m.allocate(16, 16), 0xB0000u); // the freed gap again
    // A block is freed by its start address alone, while findBlock below also accepts an address
    // inside a block.
    EXPECT_FALSE(m.free(0xB0008));
    EXPECT_EQ(m.findBlock(0xB0048)->address, 0xB0040u);
}

TEST(IopHeap, FixedAddresses) {
    IopMemory m;
    // Just below the start of the heap at 0xB0000, so the request is refused and not moved.
    EXPECT_EQ(m.allocate(16, 16, 0xAFFF0u), 0u);
    EXPECT_EQ(m.allocate(32, 16, 0xB0000u), 0xB0000u);
    EXPECT_EQ(m.allocate(16, 16, 0xB001Fu), 0u); // overlaps by one byte
}

TEST(IopHeap, WholeHeapAndRefusalReport) {
    IopMemory m;
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.allocate(0x140001, 16), 0u);
    const std::string line = testing::internal::GetCapturedStderr();
    // The report shows the size after rounding up to 16, 0x140001 becoming 0x140010, which is why
    // it exceeds the free 0x140000.
    EXPECT_NE(line.find("size=0x140010"), std::string::npos);
    EXPECT_NE(line.find("total free=0x140000"), std::string::npos);
    // Takes the whole heap, so that each request below is refused.
    EXPECT_EQ(m.allocate(0x140000, 16), 0xB0000u);
    EXPECT_EQ(m.largestFreeGap(), 0u);

    testing::internal::CaptureStderr();
    // Refusals are counted for each size and not all are printed: these 99 give four lines, and
    // the hundredth prints again with its count. The refusal of 0x140001 above is not part of that
    // count.
    for (int i = 0; i < 99; ++i)
        m.allocate(0x100, 16);
    const std::string lines = testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = lines.find("refused"); at != std::string::npos; at = lines.find("refused", at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
    testing::internal::CaptureStderr();
    m.allocate(0x100, 16);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("(#100 of this size)"), std::string::npos);
}

} // namespace
} // namespace kiro::iop
