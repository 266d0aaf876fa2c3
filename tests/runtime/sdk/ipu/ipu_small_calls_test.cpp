// The IPU set-up without a routine of the game's, and the small calls with fixed answers.
#include "runtime/core/ps2_runtime.h"
#include "tests/runtime/sdk/support/sdk_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

class SmallCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
    }
    int64_t call(const char* name, std::initializer_list<uint32_t> args) {
        return sdk_result(sdk_call(rdram, runtime.get(), name, args));
    }
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(SmallCallsTest, IoctlAnswersRequestOneWithAZeroWord) {
    std::memset(rdram + 0x5000, 0x77, 8);
    const struct {
        uint32_t request, address;
        int64_t v0;
        uint8_t first_byte;
    } cases[] = {{2, 0x5000, 0, 0x77}, {1, 0, 0, 0x77}, {1, 0x5000, 0, 0}, {1, 0x01FFFFFE, -1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(call("sceIoctl", {3, c.request, c.address}), c.v0) << c.request << " " << c.address;
        EXPECT_EQ(rdram[0x5000], c.first_byte) << c.request << " " << c.address;
    }
    EXPECT_EQ(rdram[0x5004], 0x77);
}

TEST_F(SmallCallsTest, SetImaskIsReportedEightTimes) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(call("builtin_set_imask", {}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("ps2_stub builtin_set_imask\n"); at != std::string::npos;
         at = out.find("ps2_stub builtin_set_imask\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 8u);
}

TEST_F(SmallCallsTest, IpuSetUpLoadsItsTablesAtOnceWithoutAGameRoutine) {
    ASSERT_TRUE(runtime->syncCoreSubsystems());
    EXPECT_EQ(call("sceIpuInit", {}), 0);
}

} // namespace
