// The shared handler frame on a real runtime's guest memory.
#include "runtime/sdk/frame/guest_frame.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/core/ps2_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class GuestFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        // Guest memory alone: these handlers need no game module.
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
        ASSERT_NE(scratchpad_base, nullptr);
    }
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(GuestFrameTest, AddressRuleMapsSegmentsAndWindows) {
    struct Case {
        uint32_t address;
        bool scratchpad;
        uint32_t offset;
    } cases[] = {
        {0x70003FFF, true, 0x3FFF},     {0xF0000010, true, 0x10},   {0x81FFFFFF, false, 0x1FFFFFF},
        {0x02000000, false, 0},         {0x82000000, false, 0},     {0x00100000, false, 0x100000},
        {0xA0100000, false, 0x100000},  {0x02000010, false, 0x10},  {0x30100000, false, 0x100000},
    };
    for (const Case& c : cases) {
        uint8_t* expect = (c.scratchpad ? scratchpad_base : rdram) + c.offset;
        EXPECT_EQ(guest_byte_pointer(rdram, c.address), expect) << std::hex << c.address;
    }
    // Bit 30 set outside the scratchpad windows reaches nothing, not the kernel area at RDRAM's start.
    for (uint32_t a : {0x70004000u, 0x40000000u, 0x50000000u, 0xC0000000u, 0xE0001000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(guest_byte_pointer(rdram, a), nullptr) << std::hex << a;
        EXPECT_EQ(guest_span(rdram, a, 1), nullptr) << std::hex << a;
        EXPECT_EQ(guest_room(rdram, a), 0u) << std::hex << a;
    }
    uint8_t* saved = scratchpad_base;
    scratchpad_base = nullptr;
    EXPECT_EQ(guest_byte_pointer(rdram, 0x7000000F), nullptr);
    scratchpad_base = saved;
    EXPECT_EQ(guest_byte_pointer(nullptr, 0x100000), nullptr);
}

TEST_F(GuestFrameTest, SpanIsRefusedPastTheEndOfItsRegion) {
    EXPECT_NE(guest_span(rdram, 0x81FFFFFC, 4), nullptr);
    EXPECT_EQ(guest_span(rdram, 0x81FFFFFD, 4), nullptr);
    EXPECT_NE(guest_span(rdram, 0x70003FF0, 16), nullptr);
    EXPECT_EQ(guest_span(rdram, 0x70003FF1, 16), nullptr);
    EXPECT_EQ(guest_span(rdram, 0, 0x2000001), nullptr);
}

TEST_F(GuestFrameTest, ClampCountsEachNameSeparately) {
    EXPECT_EQ(clamp_guest_range(0x2000000, "frame_a"), 0x2000000u);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(clamp_guest_range(0x2000001, "frame_a"), 0x2000000u);
    clamp_guest_range(0x30000000, "frame_b");
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t p = err.find("[frame_a] size clamp from 0x2000001 to 0x2000000\n"); p != std::string::npos;
         p = err.find("[frame_a]", p + 1))
        ++lines;
    EXPECT_EQ(lines, 16u);
    EXPECT_NE(err.find("[frame_b] size clamp from 0x30000000 to 0x2000000\n"), std::string::npos);
}

TEST_F(GuestFrameTest, StringsStopAtTheLimitAndAtTheTopOfTheAddressSpace) {
    std::memset(rdram + 0x1000, 'x', 2000);
    rdram[0x1000 + 2000] = 0;
    EXPECT_EQ(read_guest_cstring(rdram, runtime.get(), 0x1000, 1024), std::string(1024, 'x'));
    EXPECT_EQ(read_guest_cstring(rdram, runtime.get(), 0x81000, 0), "");
    EXPECT_EQ(read_guest_cstring(rdram, runtime.get(), 0, 16), "");
    // The top of the address space reaches nothing, through the runtime's memory neither.
    std::memcpy(rdram, "ab", 3);
    EXPECT_EQ(read_guest_cstring(rdram, runtime.get(), 0xFFFFFFFE, 64), "");
    EXPECT_EQ(read_guest_cstring(rdram, runtime.get(), 0x50000000, 64), "");
    // A string that runs out of the scratchpad stops at its end.
    std::memset(scratchpad_base + 0x3FFE, 'y', 2);
    EXPECT_EQ(read_guest_cstring(rdram, runtime.get(), 0x70003FFE, 64), "yy");
}

TEST_F(GuestFrameTest, WordsAtRegionEndsAreReadThroughTheAddressRule) {
    const uint8_t tail[] = {0x11, 0x22, 0x33};
    std::memcpy(rdram + 0x1FFFFFD, tail, 3);
    rdram[0] = 0x44;
    uint32_t w = 0;
    read_guest_u32(rdram, runtime.get(), 0x1FFFFFD, w);
    EXPECT_EQ(w, 0x44332211u);
    uint32_t untouched = 7;
    read_guest_u32(nullptr, nullptr, 0x100, untouched);
    EXPECT_EQ(untouched, 7u);
}

TEST_F(GuestFrameTest, WritesStopAtTheTopOfTheAddressSpace) {
    const uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_FALSE(write_guest_bytes(rdram, runtime.get(), 0xFFFFFFFC, bytes, 10));
    // Nothing is written unless every byte can be: no byte lands at RDRAM's start, nor before the end of
    // the scratchpad when the range runs out of it.
    std::vector<uint8_t> start(rdram, rdram + 0x100);
    for (uint32_t a : {0x50000000u, 0xC0000000u}) {
        EXPECT_FALSE(write_guest_bytes(rdram, runtime.get(), a, bytes, 10)) << std::hex << a;
        EXPECT_FALSE(write_guest_bytes(nullptr, runtime.get(), a, bytes, 10)) << std::hex << a;
    }
    EXPECT_TRUE(std::equal(start.begin(), start.end(), rdram));
    std::memset(scratchpad_base + 0x3FFC, 0, 4);
    EXPECT_FALSE(write_guest_bytes(rdram, runtime.get(), 0x70003FFC, bytes, 10));
    EXPECT_EQ(scratchpad_base[0x3FFC], 0);
    uint32_t w = 9;
    read_guest_u32(rdram, runtime.get(), 0xC0000000, w);
    EXPECT_EQ(w, 9u);
    EXPECT_TRUE(write_guest_bytes(rdram, runtime.get(), 0x2000, bytes, 10));
    EXPECT_EQ(std::memcmp(rdram + 0x2000, bytes, 10), 0);
    EXPECT_TRUE(write_guest_bytes(rdram, runtime.get(), 0x2000, nullptr, 10));
}

TEST_F(GuestFrameTest, HostPointersMapBackToPhysicalAddresses) {
    EXPECT_EQ(hostPtrToPs2Addr(rdram, rdram + 0x1FFFFFF), 0x1FFFFFFu);
    testing::internal::CaptureStderr();
    EXPECT_EQ(hostPtrToPs2Addr(rdram, rdram + 0x2000000), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning: hostPtrToPs2Addr failed - host pointer"),
              std::string::npos);
}

TEST_F(GuestFrameTest, VariadicWordsComeFromRegistersThenTheStack) {
    R5900Context ctx{};
    for (unsigned i = 0; i < 8; ++i)
        ee_ctx::set_gpr_u64(ctx, 4 + i, 0x100 + i);
    ee_ctx::set_gpr_u64(ctx, ee_ctx::kSp, 0x80003000);
    // The 64-bit EABI: one 8-byte slot per argument from sp on.
    const uint64_t stack[] = {0x11110000AAAA0008, 0x22220000BBBB0009, 0xFEDCBA9876543210};
    std::memcpy(rdram + 0x3000, stack, sizeof stack);
    GuestVarArgs args(rdram, &ctx, runtime.get(), 1);
    EXPECT_EQ(args.word(8), 0xAAAA0008u);
    EXPECT_EQ(args.word(9), 0xBBBB0009u);
    EXPECT_EQ(guest_argument(rdram, runtime.get(), ctx, 10), 0xFEDCBA9876543210ull);
    EXPECT_EQ(guest_argument(rdram, runtime.get(), ctx, 3), 0x103ull);
    // printf("%d %lld %d"): the int from a1, the long long whole from a2, the next int from a3.
    ee_ctx::set_gpr_u64(ctx, 6, 0x0123456789ABCDEFull);
    EXPECT_EQ(args.next32(), 0x101u);
    EXPECT_EQ(args.next64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(args.next32(), 0x103u);
    // printf("%f"): the double is the whole of a1.
    ee_ctx::set_gpr_u64(ctx, 5, 0x4004000000000000ull);
    GuestVarArgs one_double(rdram, &ctx, runtime.get(), 1);
    EXPECT_EQ(one_double.next64(), 0x4004000000000000ull);
    EXPECT_EQ(one_double.next_index, 2u);
    // Past the registers a 64-bit value takes its own slot, as a 32-bit value does.
    GuestVarArgs on_stack(rdram, &ctx, runtime.get(), 8);
    EXPECT_EQ(on_stack.next32(), 0xAAAA0008u);
    EXPECT_EQ(on_stack.next64(), 0x22220000BBBB0009ull);
    EXPECT_EQ(on_stack.next64(), 0xFEDCBA9876543210ull);
    EXPECT_EQ(on_stack.next_index, 11u);
}

} // namespace
