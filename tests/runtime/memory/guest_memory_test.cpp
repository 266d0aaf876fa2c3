/*
 * Checks how PS2Memory maps guest addresses to RDRAM, scratchpad, VU memory, GS registers and
 * hardware registers, and what happens where nothing is mapped. The GuestMemory fixture plants
 * known words through host pointers; table-driven tests then read and write by address and width
 * and compare the value or the exact exception text. Further tests cover register merging, code
 * region reports and guest_host_pointer, which has looser rules than the read and write functions.
 * The lifetime tests watch the global scratchpad_base, which follows the PS2Memory object in use.
 */
#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "runtime/memory/guest_memory.h"

namespace {

class GuestMemory : public ::testing::Test {
protected:
    // Each region gets a different value, so a read that lands in the wrong one shows up. They go
    // in through host pointers because the write functions are under test themselves.
    void SetUp() override {
        ASSERT_TRUE(mem.initialize(kRdramSize));
        put32(mem.rdram() + 0x100000, 0x12345678);
        put32(mem.rdram() + 0x100004, 0x9ABCDEF0);
        put32(mem.rdram() + 0, 0xCAFEF00D);
        put32(mem.rdram() + 0x1FFFFFC, 0x0BADBEEF);
        put32(mem.scratchpad() + 0x3FFC, 0x55AA55AA);
        put32(mem.vu0Micro() + 0x10, 0x11111111);
        put32(mem.vu0Data() + 0xFFC, 0x22222222);
        put32(mem.vu1Micro() + 0x3FF8, 0x33333333);
        put32(mem.vu1Data() + 0x20, 0x44444444);
        mem.setGsPrivileged(kGsPmode, 0x1111222233334444ull);
        // Maps the page at 0xC0000000 to frame 0x100, which is physical address 0x100000.
        ASSERT_TRUE(mem.setTlbEntry(0, 0xC0000000, 0x100, 0, true));
    }
    static void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

    PS2Memory mem;
};

struct Reads {
    uint64_t value;
};
struct Throws {
    const char* message;
};
// Holds either a value or an exception text, so one table covers both outcomes.
struct Case {
    uint32_t address;
    unsigned width;
    std::variant<Reads, Throws> expect;
};

uint64_t read(PS2Memory& m, uint32_t a, unsigned width) {
    switch (width) {
    case 1:
        return m.read8(a);
    case 2:
        return m.read16(a);
    case 4:
        return m.read32(a);
    case 8:
        return m.read64(a);
    default: {
        const __m128i v = m.read128(a);
        uint64_t lanes[2];
        std::memcpy(lanes, &v, 16);
        // Folds 16 bytes into 64 bits. In the 16-byte rows the upper lane is zero, so the result
        // is the lower lane; two equal lanes would cancel to zero.
        return lanes[0] ^ lanes[1];
    }
    }
}

// Memory is little-endian: 0x12345678 at 0x100000 gives byte 0x56 at offset 1 and half 0x1234 at
// offset 2. 0xC0000ABC reads 0 because its page is mapped but nothing was planted there, while
// 0xC0001000 is the first address past that page and misses. Unmapped physical addresses read 0;
// the rows that throw have a bad alignment or no TLB entry.
const Case kReadCases[] = {
    {0x00100000, 4, Reads{0x12345678}},
    {0x20100000, 4, Reads{0x12345678}}, // uncached mirror
    {0x30100000, 4, Reads{0x12345678}}, // wraps every 32 MiB
    {0x80100000, 4, Reads{0x12345678}}, // kseg0
    {0xA0100000, 4, Reads{0x12345678}}, // kseg1
    {0x22000000, 4, Reads{0xCAFEF00D}}, // mirror wraps to offset 0
    {0x00100000, 8, Reads{0x9ABCDEF012345678ull}},
    {0x00100001, 1, Reads{0x56}},
    {0x00100002, 2, Reads{0x1234}},
    {0x00100000, 16, Reads{0x9ABCDEF012345678ull}},
    {0x01FFFFFC, 4, Reads{0x0BADBEEF}},
    {0x02000000, 4, Reads{0}}, // unmapped
    {0x40000000, 4, Reads{0}},
    {0x70003FFC, 4, Reads{0x55AA55AA}},
    {0xF0003FFC, 4, Reads{0x55AA55AA}},
    {0x70004000, 4, Reads{0}}, // past the scratchpad: unmapped, no fault
    {0x11000010, 4, Reads{0x11111111}},
    {0x11004FFC, 4, Reads{0x22222222}},
    {0x1100BFF8, 4, Reads{0x33333333}},
    {0x1100C020, 4, Reads{0x44444444}},
    {0xB100C020, 4, Reads{0x44444444}}, // VU through kseg1
    {0x12000000, 4, Reads{0x33334444}},
    {0x12000004, 4, Reads{0x11112222}}, // high word of PMODE
    {0x12000000, 8, Reads{0x1111222233334444ull}},
    {0xB2000004, 4, Reads{0}}, // privileged registers only at their own addresses
    {0x12000000, 1, Reads{0}},
    {0x12000008, 4, Reads{0}},                     // no register there
    {0x12000070, 8, Reads{0x1400}},                // DISPFB1 after initialize
    {0x12000080, 8, Reads{0x001BF27F00000000ull}}, // DISPLAY1
    {0x1000F230, 4, Reads{0x60000}},
    {0x1000F240, 4, Reads{0xF0000002}},
    {0x10000000, 8, Reads{0}}, // raw register store: the timers are not kept in it
    {0x10006000, 16, Reads{0}},
    {0xC0000ABC, 1, Reads{0}},
    {0x70000002, 1, Reads{0}},
    {0x70000002, 4, Throws{"Unaligned 32-bit read at address: 0x70000002"}},
    {0x00100001, 2, Throws{"Unaligned 16-bit read at address: 0x100001"}},
    {0x00100004, 8, Throws{"Unaligned 64-bit read at address: 0x100004"}},
    {0x00100008, 16, Throws{"Unaligned 128-bit read at address: 0x100008"}},
    {0xD0000000, 4, Throws{"TLB miss for address: 0xd0000000"}},
    {0xC0001000, 2, Throws{"TLB miss for address: 0xc0001000"}},
};

TEST_F(GuestMemory, ReadsFollowTheAddressMap) {
    for (const Case& c : kReadCases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << "address 0x" << c.address << std::dec << " width " << c.width);
        if (const auto* r = std::get_if<Reads>(&c.expect)) {
            EXPECT_EQ(read(mem, c.address, c.width), r->value);
        } else {
            try {
                read(mem, c.address, c.width);
                // Reached only when the read returned normally.
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), std::get<Throws>(c.expect).message);
            }
        }
    }
}

TEST_F(GuestMemory, TlbEntryMapsIntoRdram) {
    put32(mem.rdram() + 0x100ABC, 0x77777777);
    EXPECT_EQ(mem.translateAddress(0xC0000ABC), 0x100ABCu);
    EXPECT_EQ(mem.read32(0xC0000ABC), 0x77777777u);
    // The TLB has 48 entries, 0 to 47, so this is the first index refused.
    EXPECT_FALSE(mem.setTlbEntry(48, 0, 0, 0, true));
    // A page mask widens the page: the offset keeps the masked bits.
    ASSERT_TRUE(mem.setTlbEntry(1, 0xC0008000, 0x200, 0x6000, true));
    // Mask 0x6000 adds address bits 13 and 14 to the offset, so 0xC000EABC keeps 0x6ABC, and frame
    // 0x200 puts that at 0x200000 + 0x6ABC.
    EXPECT_EQ(mem.translateAddress(0xC000EABC), 0x206ABCu);
}

struct WriteCase {
    uint32_t address;
    unsigned width;
    const char* message; // null: the write succeeds
};

// Alignment goes by the width of the access: 0x100004 suits a 32-bit write but not a 64-bit one,
// and a single byte is aligned at any address.
const WriteCase kWriteFaults[] = {
    {0x00100002, 4, "Unaligned 32-bit write at address: 0x100002"},
    {0x00100001, 2, "Unaligned 16-bit write at address: 0x100001"},
    {0x00100004, 8, "Unaligned 64-bit write at address: 0x100004"},
    {0x70000008, 16, "Unaligned 128-bit write at address: 0x70000008"},
    {0xE0000000, 4, "TLB miss for address: 0xe0000000"},
    {0x02000000, 4, nullptr}, // unmapped: dropped
    {0x70004000, 8, nullptr},
    {0x00100003, 1, nullptr},
};

TEST_F(GuestMemory, WriteFaultsCarryTheirAddress) {
    for (const WriteCase& c : kWriteFaults) {
        SCOPED_TRACE(c.address);
        const uint8_t quad[16] = {};
        try {
            switch (c.width) {
            case 1:
                mem.write8(c.address, 1);
                break;
            case 2:
                mem.write16(c.address, 1);
                break;
            case 4:
                mem.write32(c.address, 1);
                break;
            case 8:
                mem.write64(c.address, 1);
                break;
            default:
                mem.write128(c.address, quad);
                break;
            }
            // Reached when nothing was thrown, so a row that expects a message fails here.
            EXPECT_EQ(c.message, nullptr);
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(GuestMemory, WritesLandWhereReadsFindThem) {
    // These pairs write through one alias and read through another: kseg1 against the plain
    // address, the uncached mirror against kseg0, then the two scratchpad addresses.
    mem.write32(0xA0200000, 0xDEADBEEF);
    EXPECT_EQ(mem.read32(0x00200000), 0xDEADBEEFu);
    mem.write16(0x20200006, 0xBEEF);
    EXPECT_EQ(mem.read16(0x80200006), 0xBEEF);
    mem.write64(0xF0000010, 0x0102030405060708ull);
    EXPECT_EQ(mem.read64(0x70000010), 0x0102030405060708ull);
    const uint8_t quad[16] = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x0F};
    mem.write128(0x1100C100, quad);
    EXPECT_EQ(std::memcmp(mem.vu1Data() + 0x100, quad, 16), 0);
    // Two 32-bit writes make up one 64-bit register; the second must leave the first half as it
    // is.
    mem.write32(0x12000000, 0xAAAA0000);
    mem.write32(0x12000004, 0xBBBB);
    EXPECT_EQ(mem.gsPrivileged(kGsPmode), 0x0000BBBBAAAA0000ull);
    mem.write32(0xB2000000, 0x1); // the alias is dropped
    EXPECT_EQ(mem.gsPrivileged(kGsPmode), 0x0000BBBBAAAA0000ull);
}

TEST_F(GuestMemory, HardwareRegisterBytesAndHalvesMerge) {
    // The byte write replaces 0x33 and gives 0x1122AB44; the half write then replaces 0x1122 and
    // gives 0xCDEFAB44. Neighbouring bytes must survive both.
    mem.write32(0x10006010, 0x11223344);
    mem.write8(0x10006011, 0xAB);
    EXPECT_EQ(mem.read32(0x10006010), 0x1122AB44u);
    mem.write16(0x10006012, 0xCDEF);
    EXPECT_EQ(mem.read32(0x10006010), 0xCDEFAB44u);
    EXPECT_EQ(mem.read8(0x10006013), 0xCD);
    EXPECT_EQ(mem.read16(0x10006012), 0xCDEF);
}

TEST_F(GuestMemory, WideHardwareWritesSplitIntoRegisterWrites) {
    const uint32_t words[4] = {0x10, 0x20, 0x30, 0x40};
    // Counts as four register writes, with words[0] at the lowest address.
    mem.write128(0x10006000, words);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mem.storedRegister(0x10006000 + 4 * i), words[i]);
    // The low word goes to the lower address, and both are stored under the physical address, not
    // the kseg1 one.
    mem.write64(0xB0007000, 0x0000000200000001ull); // through kseg1
    EXPECT_EQ(mem.storedRegister(0x10007000), 1u);
    EXPECT_EQ(mem.storedRegister(0x10007004), 2u);
    EXPECT_EQ(mem.read64(0xB0007000), 0x0000000200000001ull);
}

TEST_F(GuestMemory, CodeRegionWritesAreReportedByWidth) {
    // The end is exclusive: 0x1000FC is the last word inside.
    mem.registerCodeRegion(0x100000, 0x100100);
    EXPECT_TRUE(mem.isInCodeRegion(0x1000FC));
    EXPECT_FALSE(mem.isInCodeRegion(0x100100));
    testing::internal::CaptureStdout();
    // Narrow writes inside the region print nothing, while the 64-bit write below prints one line
    // for each of its two words.
    mem.write8(0x100010, 1);
    mem.write16(0x100014, 1);
    const std::string narrow = testing::internal::GetCapturedStdout();
    EXPECT_EQ(narrow, "");
    testing::internal::CaptureStdout();
    mem.write64(0x1000F8, 1);
    const uint8_t quad[16] = {};
    mem.write128(0x80100000, quad); // regions hold the program's own addresses, not their kseg0 aliases
    const std::string wide = testing::internal::GetCapturedStdout();
    EXPECT_EQ(wide, "Marked code at 1000f8 as modified\nMarked code at 1000fc as modified\n");
}

TEST(GuestHostPointer, AliasesIntoRdramAndResolvesWholeBlocksOnly) {
    // The scratchpad rows compare with scratchpad_base, which initialize sets, so mem has to stay
    // alive through the loop.
    PS2Memory mem;
    ASSERT_TRUE(mem.initialize(kRdramSize));
    uint8_t* r = mem.rdram();
    struct P {
        uint32_t address, size;
        uint8_t* expect;
    };
    // The size decides at the edges: 4 bytes at 0x01FFFFFC end exactly at 32 MiB and resolve, 8
    // bytes would pass it and give null. The scratchpad is bounded likewise, so 16 bytes fit at
    // 0x70003FF0 but not at 0x70003FF8.
    const P cases[] = {
        {0x00100000, 16, r + 0x100000},
        {0x20100000, 4, r + 0x100000},
        {0x80100000, 4, r + 0x100000},
        {0xA0100000, 4, r + 0x100000},
        {0x01FFFFFC, 4, r + 0x1FFFFFC},
        {0x01FFFFFC, 8, nullptr}, // a structure that would run past the end of RDRAM
        {0x81FFFFF0, 16, r + 0x1FFFFF0},
        {0x81FFFFF8, 16, nullptr},
        {0x70000010, 4, scratchpad_base + 0x10},
        {0xF0000010, 4, scratchpad_base + 0x10},
        {0x70003FF0, 16, scratchpad_base + 0x3FF0},
        {0x70003FF8, 16, nullptr},
        // No translation: hardware and VU addresses alias into RDRAM, addresses with bit 30 set onto its
        // start; the block must still end inside RDRAM.
        {0x10000000, 4, r},
        {0x1100C010, 16, r + 0x100C010},
        {0x02000000, 4, r},
        {0x50000000, 4, r},
        {0x50001234, 16, r},
        {0xC0000000, 4, r},
        {0xFFFFFFF0, 16, r},
        {0x40000000, 0x2000000, r},
        {0x40000000, 0x2000001, nullptr},
        {0x1FFFFFF0, 16, r + 0x1FFFFF0},
        {0x1FFFFFF8, 16, nullptr},
    };
    for (const P& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(guest_host_pointer(r, c.address, c.size), c.expect);
    }
    EXPECT_EQ(guest_host_pointer(nullptr, 0x100000, 4), nullptr);
}

TEST(GuestMemoryLifetime, ReleasingClearsTheScratchpadPointer) {
    {
        PS2Memory mem;
        ASSERT_TRUE(mem.initialize(kRdramSize));
        EXPECT_EQ(scratchpad_base, mem.scratchpad());
    }
    // The inner scope has destroyed mem by now; a pointer left set would refer to released memory.
    EXPECT_EQ(scratchpad_base, nullptr);
}

TEST(GuestMemoryLifetime, FailedAllocationReportsAndReleases) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // GTEST_SKIP returns from the test, so the allocation below is not attempted in such a build.
    GTEST_SKIP() << "the sanitizer's allocator ends the process on an impossible allocation";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer's allocator ends the process on an impossible allocation";
#endif
#endif
    PS2Memory mem;
    testing::internal::CaptureStderr();
    // Almost 2^63 bytes, far more than can be allocated; initialize has to turn that failure into
    // false and a message.
    EXPECT_FALSE(mem.initialize(~uint64_t{0} >> 1));
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind limited to position 0 asks whether the text starts with this prefix; what follows
    // depends on the standard library.
    EXPECT_EQ(err.rfind("Error initializing PS2 memory: ", 0), 0u) << err;
    EXPECT_EQ(mem.rdram(), nullptr);
    EXPECT_EQ(scratchpad_base, nullptr);
}

} // namespace

namespace {

TEST(GuestMemoryLifetime, LargerRdramStillEndsAt32MiB) {
    PS2Memory mem;
    ASSERT_TRUE(mem.initialize(uint64_t{kRdramSize} + 0x1000));
    // Marks the first byte past 32 MiB through the host pointer. The guest read must not see it,
    // and the guest write must not change it.
    mem.rdram()[kRdramSize] = 0x5A;
    EXPECT_EQ(mem.read8(kRdramSize), 0); // unmapped: the map has 32 MiB of RDRAM
    mem.write8(kRdramSize, 1);
    EXPECT_EQ(mem.rdram()[kRdramSize], 0x5A);
}

} // namespace
