// The remote sound calls' two-channel model: completion, starts, status steps through looping halves, stops.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include "runtime/sdk/sound/sd_remote.h"

namespace {

class SdRemoteTest : public SdkHandlerTest {
protected:
    // The reset takes no runtime, so a new runtime alone would not clear the channels; without it
    // a transfer from one test could still run in the next.
    void SetUp() override {
        SdkHandlerTest::SetUp();
        sd_remote_reset();
    }
    // a1 command, a2 channel, a3 mode, t0-t2 the three further words.
    int64_t sd(uint32_t command, uint32_t channel, uint32_t mode, uint32_t w5 = 0, uint32_t w6 = 0, uint32_t w7 = 0) {
        return run("sceSdRemote", frame({0, command, channel, mode}, {w5, w6, w7}));
    }
};

TEST_F(SdRemoteTest, ResetStateAndCompletion) {
    for (uint32_t ch : {0u, 1u}) {
        EXPECT_EQ(sd(0x80F0, ch, 0), 1);
        EXPECT_EQ(sd(0x8100, ch, 0), 0);
    }
    // In mode 0 the command answers its third further word; mode 8 gives 0 for the same word.
    EXPECT_EQ(sd(0x80D0, 0, 0, 0, 0, 0x800), 0x800);
    EXPECT_EQ(sd(0x80D0, 0, 8, 0, 0, 0x800), 0);
    set_word(kStack + 24, 0x1234);
    EXPECT_EQ(sd(0x80D0, 0, 0), 0x1234) << "a zero t2 falls back to sp+24";
    EXPECT_EQ(sd(0x80E1, 0, 0), 0);
}

// Each status call moves on by 0x400. From 0x1000 the first gives 0x1400; the eighth reaches
// 0x3000, the second half, where bit 24 is set; the sixteenth has covered all 0x4000 bytes and is
// back at 0x1000.
TEST_F(SdRemoteTest, LoopingTransferAdvancesThroughItsHalves) {
    EXPECT_EQ(sd(0x80E0, 3, 0x10, 0x1000, 0x4000), 0);
    EXPECT_EQ(sd(0x8100, 0, 0), 0) << "channel 3 is channel 1";
    std::vector<int64_t> seen;
    for (int i = 0; i < 16; ++i)
        seen.push_back(sd(0x8100, 1, 0));
    EXPECT_EQ(seen[0], 0x1400);
    EXPECT_EQ(seen[7], 0x1000000 | 0x3000);
    EXPECT_EQ(seen[15], 0x1000);
}

TEST_F(SdRemoteTest, StartsStopsAndRefusals) {
    EXPECT_EQ(sd(0x80E0, 0, 0, 0x1000, 0x4000, 0x6000), 0);
    EXPECT_EQ(sd(0x8100, 0, 0), 0x1400) << "0x5000 is not below the size: position 0";
    sd(0x8100, 0, 0);
    sd(0x8100, 0, 0);
    // A stop answers the position reached: three status calls make 0x1000 + 3 * 0x400 = 0x1C00.
    // After it the status is 0.
    EXPECT_EQ(sd(0x80E0, 0, 2), 0x1C00);
    EXPECT_EQ(sd(0x8100, 0, 0), 0);
    // A start at address 0 is refused with -1 across the whole 64-bit register.
    EXPECT_EQ(static_cast<uint64_t>(sd(0x80E0, 0, 0, 0, 0x4000)), 0xFFFFFFFFFFFFFFFFull);
    R5900Context ctx = frame({0, 0x80D0, 0, 0});
    const HleHandlerLookup h = resolve_hle_handler("sceSdRemote");
    h.handler(nullptr, &ctx, runtime.get());
    EXPECT_EQ(ee_ctx::gpr_u64(ctx, ee_ctx::kV0), 0u) << "without RDRAM the stack words are 0";
}

} // namespace
