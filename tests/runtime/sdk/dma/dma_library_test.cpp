// The DMA library on a runtime's guest memory and DMA controller.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Calls the DMA library by name through the handler fixture and checks return values, controller
// and channel registers, guest memory and log text. Arguments that live in memory are first
// written into rdram with put(), and their guest address is then passed to the call. Results are
// read back through reg(), so a test sees the same registers that the library wrote. Channel 3
// serves the tests that only look at the programmed address and count, while channel 2 runs real
// chains.
constexpr uint32_t kGif = 0x1000A000, kFromIpu = 0x1000B000, kDCtrl = 0x1000E000;

class DmaLibraryTest : public SdkHandlerTest {
protected:
    uint32_t reg(uint32_t address) { return runtime->memory().readHardwareRegister(address); }
    void put(uint32_t at, std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            std::memcpy(rdram + at, &w, 4);
            at += 4;
        }
    }
    // An end tag and one quadword of GIF data (a PACKED tag with no registers, EOP).
    void chain_at(uint32_t at) {
        // The first four words are the DMA tag: 0x70000001 is id 7 (end) with a count of 1. The
        // other four are the quadword it sends.
        put(at, {0x70000001, 0, 0, 0, 0x00008000, 0, 0, 0});
    }
};

TEST_F(DmaLibraryTest, ChannelsAreFoundByNumberBlockAddressInsideABlockOrARecordWord) {
    // Address 0x4000 is no channel itself, but its second word names one, so the record resolves
    // to 0x10009000. Neither word at 0x4100 does, giving 0.
    put(0x4000, {0x12345678, 0x10009000});
    put(0x4100, {0x11111111, 0x22222222});
    const struct {
        uint32_t argument, block;
    } cases[] = {{2, kGif},           {kGif, kGif},          {kGif + 0x10, kGif},   {0, 0x10008000},
                 {9, 0x1000D400},     {0x1000B410, 0x1000B400}, {0x4000, 0x10009000}, {0x4100, 0},
                 {10, 0},             {0x1000E000, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(call("sceDmaGetChan", {c.argument})), c.block) << std::hex << c.argument;
}

TEST_F(DmaLibraryTest, ARejectedEnvironmentWritesNothing) {
    const uint32_t before = reg(kDCtrl);
    const struct {
        uint32_t first;
        // One bad byte per case: 10 in byte 0, 1 or 2, or 7 in byte 3, each with its own error
        // code.
        int64_t v0;
    } cases[] = {{10, -1}, {10 << 8, -2}, {10 << 16, -3}, {7u << 24, -4}};
    for (const auto& c : cases) {
        put(0x5000, {c.first, 0x11, 0x22, 0x33, 0x44});
        EXPECT_EQ(call("sceDmaPutEnv", {0x5000}), c.v0) << std::hex << c.first;
        EXPECT_EQ(reg(kDCtrl), before);
    }
    // The 0xEE fill shows that all 20 bytes are written, and the zeros that no rejected
    // environment was remembered.
    std::memset(rdram + 0x5100, 0xEE, 20);
    EXPECT_EQ(call("sceDmaGetEnv", {0x5100}), 0x5100);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(rdram[0x5100 + i], 0) << i;
}

TEST_F(DmaLibraryTest, AnEnvironmentSetsTheControllerFieldsAndIsReadBack) {
    // Stall source 3, drain 2, MFIFO drain 1, release cycle 6; then release cycle 1.
    put(0x5000, {0x06010203, 0x01020304, 0x55, 0x00100000, 0x0000FFF0});
    ASSERT_EQ(call("sceDmaPutEnv", {0x5000}), 0);
    // Stall source 3 goes to bits 4-5 and drain 2 to bits 6-7. MFIFO drain 1 is encoded as 2 in
    // bits 2-3, and release cycle 6 as 5 in bits 8-10 with enable bit 1. The mask leaves out bit
    // 0, the DMA enable.
    EXPECT_EQ(reg(kDCtrl) & 0x7FE, (3u << 4) | (2u << 6) | (2u << 2) | 2u | (5u << 8));
    EXPECT_EQ(reg(0x1000E020), 0x01020304u);
    EXPECT_EQ(reg(0x1000E030), 0x55u);
    // The last two words land in reverse register order: the fourth at 0x1000E050, the fifth at
    // 0x1000E040.
    EXPECT_EQ(reg(0x1000E050), 0x00100000u);
    EXPECT_EQ(reg(0x1000E040), 0x0000FFF0u);
    put(0x5000, {0x01000000, 0, 0, 0, 0});
    ASSERT_EQ(call("sceDmaPutEnv", {0x5000}), 0);
    // Cycle 1 is encoded as 0, so only the release enable bit remains.
    EXPECT_EQ(reg(kDCtrl) & 0x7FE, 2u);
    ASSERT_EQ(call("sceDmaGetEnv", {0x5100}), 0x5100);
    EXPECT_EQ(std::memcmp(rdram + 0x5100, rdram + 0x5000, 20), 0);
    EXPECT_EQ(call("sceDmaReset", {}), 0);
    EXPECT_EQ(reg(kDCtrl), 1u);
}

TEST_F(DmaLibraryTest, NormalSendsTakeLargeCountsAsBytes) {
    const struct {
        // 0x10000 does not fit the 16-bit count and is taken as bytes: 0x10000 / 16 = 0x1000.
        // 0x100000 / 16 = 0x10000 is still too large and is held at 0xFFFF. 0x20 stays a quadword
        // count.
        uint32_t count, qwc;
    } cases[] = {{0x10000, 0x1000}, {0x100000, 0xFFFF}, {0, 0}, {0x20, 0x20}};
    for (const auto& c : cases) {
        ASSERT_EQ(call("sceDmaSendN", {3, 0x00200000, c.count}), 0);
        EXPECT_EQ(reg(kFromIpu + 0x20), c.qwc) << std::hex << c.count;
        EXPECT_EQ(reg(kFromIpu + 0x10), 0x00200000u);
    }
    EXPECT_EQ(call("sceDmaSendN", {10, 0x00200000, 1}), -1);
    EXPECT_EQ(call("sceDmaSync", {10, 0}), -1);
}

TEST_F(DmaLibraryTest, AWaitReportsBusyOnceAfterASend) {
    ASSERT_TRUE(runtime->syncCoreSubsystems());
    chain_at(0x6000);
    ASSERT_EQ(call("sceDmaSend", {2, 0x6000}), 0);
    EXPECT_EQ(reg(kGif) & 0x100, 0u) << "the transfer finished within the send";
    // The first poll answers busy although the start bit is already clear; the second answers
    // done.
    EXPECT_EQ(call("sceDmaSync", {2, 1}), 1);
    EXPECT_EQ(call("sceDmaSync", {2, 1}), 0);
    ASSERT_EQ(call("sceDmaSend", {kGif, 0x6000}), 0);
    // A blocking wait uses up the busy answer, so the poll after it gives 0 at once.
    EXPECT_EQ(call("sceDmaSync", {kGif, 0}), 0);
    EXPECT_EQ(call("sceDmaSync", {kGif, 1}), 0);
}

TEST_F(DmaLibraryTest, ChainTagAddressesFollowTheScratchpadAndKseg0Rules) {
    ASSERT_TRUE(runtime->syncCoreSubsystems());
    uint8_t* spr = runtime->memory().scratchpad();
    ASSERT_NE(spr, nullptr);
    // Bit 31 is the tag's interrupt flag, logged below as irq=0x1 beside id 7.
    const uint32_t tag[4] = {0x70000001u | 0x80000000u, 0x1234, 0xAA, 0xBB};
    std::memcpy(spr + 0x100, tag, 16);
    // The first 64 sends of the process are logged: this one is among them.
    testing::internal::CaptureStdout();
    // Bit 31 marks a scratchpad address: 0xF0000100 is logged as tadr 0x70000100.
    ASSERT_EQ(call("sceDmaSend", {1, 0xF0000100}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[sceDmaSend] ch=0x10009000 madr=0x0 qwc=0x0 tadr=0x70000100 chcr=0x185"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[sceDmaSend:head] ch=0x10009000 tagQwc=0x1 id=0x7 irq=0x1 addr=0x1234 w2=0xaa w3=0xbb"),
              std::string::npos)
        << out;
    ASSERT_EQ(call("sceDmaSendN", {3, 0x80100000, 1}), 0);
    EXPECT_EQ(reg(kFromIpu + 0x10), 0x00100000u);
}

TEST_F(DmaLibraryTest, OnlyTheFirst64SendsAreLogged) {
    testing::internal::CaptureStdout();
    // The log count belongs to the process, so 64 sends use it up whatever ran earlier.
    for (int i = 0; i < 64; ++i)
        call("sceDmaSendN", {3, 0x00200000, 1});
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    ASSERT_EQ(call("sceDmaSendN", {3, 0x00200000, 1}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[sceDmaSend]"), std::string::npos);
}

TEST_F(DmaLibraryTest, StallAddressIsReadAndReplaced) {
    EXPECT_EQ(call("sceDmaPutStallAddr", {0x1000}), 0);
    // 0xFFFFFFFF only reads: the next call still returns 0x1000.
    EXPECT_EQ(call("sceDmaPutStallAddr", {0xFFFFFFFF}), 0x1000);
    EXPECT_EQ(call("sceDmaPutStallAddr", {0x2000}), 0x1000);
    EXPECT_EQ(reg(0x1000E060), 0x2000u);
}

} // namespace
