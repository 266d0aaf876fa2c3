/*
 * Checks GuestHeap through the addresses it returns and through its block list. The heap is two
 * separate windows, tried in order, and blocks are cut in units of 16 bytes from the first free
 * space that fits. Tests that move or clear data pass a 32 MiB string as guest RAM, while the
 * others need only the bookkeeping. The last test covers invocation stacks and relies on a message
 * count shared by the whole process.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "runtime/memory/guest_heap.h"

namespace {

TEST(GuestHeap, FirstFitWithAlignment) {
    GuestHeap heap;
    EXPECT_EQ(heap.allocate(1, 0), 0xF1000u);
    // One byte took 16, so free space starts at 0xF1010; aligning to 64 skips to 0xF1040 and
    // leaves a free gap of 0x30.
    EXPECT_EQ(heap.allocate(16, 64), 0xF1040u);
    const auto blocks = heap.blocks();
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].address, 0xF1010u);
    EXPECT_EQ(blocks[1].size, 0x30u);
    EXPECT_TRUE(blocks[1].free);
    EXPECT_EQ(heap.allocate(0x20, 0), 0xF1010u); // the gap is used first
}

TEST(GuestHeap, EachWindowWholeOnceTheFirstBeforeTheSecond) {
    GuestHeap heap;
    EXPECT_EQ(heap.allocate(kGuestHeapOverflowSize + 1, 0), 0u);
    EXPECT_EQ(heap.allocate(0xF001, 0), kGuestHeapOverflowBase) << "more than the first window holds";
    EXPECT_EQ(heap.allocate(0xF000, 0), 0xF1000u);
    // 0xF001 was rounded up to 0xF010, so this takes exactly what is left and both windows are
    // full.
    EXPECT_EQ(heap.allocate(kGuestHeapOverflowSize - 0xF010, 0), kGuestHeapOverflowBase + 0xF010);
    EXPECT_EQ(heap.allocate(1, 0), 0u);
    EXPECT_EQ(heap.allocate(0, 0), 0u);
    // Rounding this size up to 16 would wrap to 0 in 32 bits, so it has to be refused before it
    // can pass as an empty block.
    EXPECT_EQ(heap.allocate(0xFFFFFFF1, 0), 0u);
}

TEST(GuestHeap, TheWindowsNeverMergeOrGrowIntoEachOther) {
    std::string rdram(0x2000000, '\0');
    auto* r = reinterpret_cast<uint8_t*>(rdram.data());
    GuestHeap heap;
    // Fills the first window exactly, so growing by 16 bytes has no room there.
    const uint32_t last = heap.allocate(0xF000, 0);
    EXPECT_EQ(heap.reallocate(r, last, 0xF010, 0), kGuestHeapOverflowBase) << "moved, not grown";
    heap.release(kGuestHeapOverflowBase);
    const auto blocks = heap.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].address, kGuestHeapBase);
    EXPECT_EQ(blocks[0].size, kGuestHeapSize);
    EXPECT_EQ(blocks[1].address, kGuestHeapOverflowBase);
    EXPECT_EQ(blocks[1].size, kGuestHeapOverflowSize);
    EXPECT_LE(kGuestHeapOverflowBase + kGuestHeapOverflowSize, kInvocationStackFloor);
}

TEST(GuestHeap, FreeMergesNeighbours) {
    GuestHeap heap;
    const uint32_t a = heap.allocate(0x100, 0);
    const uint32_t b = heap.allocate(0x100, 0);
    const uint32_t c = heap.allocate(0x100, 0);
    // b goes first, so freeing a has to join it with the free block behind it: 0x100 + 0x100 =
    // 0x200.
    heap.release(b);
    heap.release(a);
    auto blocks = heap.blocks();
    ASSERT_EQ(blocks.size(), 4u); // with the second window
    EXPECT_EQ(blocks[0].address, a);
    EXPECT_EQ(blocks[0].size, 0x200u);
    EXPECT_TRUE(blocks[0].free);
    heap.release(c + 16);         // not a block start: ignored
    heap.release(0x80000000 | c); // the segment bits are masked
    blocks = heap.blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].size, kGuestHeapSize);
}

TEST(GuestHeap, ReallocGrowsInPlaceThenMoves) {
    std::string rdram(0x2000000, '\0');
    auto* r = reinterpret_cast<uint8_t*>(rdram.data());
    GuestHeap heap;
    const uint32_t a = heap.allocate(0x20, 0);
    std::memcpy(r + a, "guest heap data!", 16);
    EXPECT_EQ(heap.reallocate(r, a, 0x100, 0), a); // the free space after it suffices
    const uint32_t b = heap.allocate(0x10, 0);     // now a neighbour blocks growing
    const uint32_t moved = heap.reallocate(r, a, 0x200, 0);
    EXPECT_NE(moved, a);
    // b sits directly behind a, so the first space of 0x200 bytes lies beyond b.
    EXPECT_GT(moved, b);
    EXPECT_EQ(std::memcmp(r + moved, "guest heap data!", 16), 0);
    EXPECT_EQ(heap.reallocate(r, moved, 0x40, 0), moved); // shrink
    EXPECT_EQ(heap.reallocate(r, moved, 0, 0), 0u);       // size 0 frees
    EXPECT_EQ(heap.allocate(0x100, 0), a);                // the first block's space came back
    EXPECT_EQ(heap.reallocate(r, 0x12345670, 0x10, 0), 0u);
}

TEST(GuestHeap, CallocRefusesOverflowAndZeroes) {
    // Filled with 0x7F so that the check for zeroes fails unless allocateZeroed writes them.
    std::string rdram(0x2000000, '\x7F');
    auto* r = reinterpret_cast<uint8_t*>(rdram.data());
    GuestHeap heap;
    // 0x10000 times 0x10000 is 2^32, which would be 0 in 32 bits.
    EXPECT_EQ(heap.allocateZeroed(r, 0x10000, 0x10000, 0), 0u);
    EXPECT_EQ(heap.allocateZeroed(r, 0, 4, 0), 0u);
    const uint32_t a = heap.allocateZeroed(r, 4, 8, 0);
    ASSERT_NE(a, 0u);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(r[a + i], 0);
}

TEST(GuestHeap, KernelRangeNeverInverts) {
    GuestHeap heap;
    EXPECT_EQ(heap.kernelEnd(), 0x2000000u);
    // An end below the start is raised to the start, leaving an empty range.
    heap.setKernelRange(0x200000, 0x100000);
    EXPECT_EQ(heap.kernelStart(), 0x200000u);
    EXPECT_EQ(heap.kernelEnd(), 0x200000u);
}

TEST(InvocationStacks, SixteenStacksThenExhaustionIsLoggedEightTimes) {
    GuestHeap heap;
    // The results step down by 0x4000: 0xBFFF0 first, 0x83FF0 for the sixteenth, whose stack
    // reaches down to 0x80000.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(heap.allocInvocationStack(0x4000, 16), 0xC0000u - 0x4000u * i - 16);
    testing::internal::CaptureStderr();
    EXPECT_EQ(heap.allocInvocationStack(0x4000, 16), 0u);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first,
              "[kiroRuntime] invocation stacks exhausted: asked 0x4000 bytes with 0x0 left in the region "
              "0x80000-0xc0000 (at most 16 stacks of 0x4000 bytes, never freed)\n");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 12; ++i)
        heap.allocInvocationStack(0x4000, 16);
    const std::string more = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (char c : more)
        lines += c == '\n';
    // One line was captured above, so twelve more calls print seven. The count is not kept per
    // heap, so no earlier test in the process may exhaust the stacks.
    EXPECT_EQ(lines, 7u); // eight lines per process in all
    EXPECT_EQ(heap.allocInvocationStack(0, 16), 0u);
}

} // namespace
