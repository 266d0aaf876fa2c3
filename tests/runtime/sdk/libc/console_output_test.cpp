// The printf family's handlers bound by name, on guest memory.
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/handler_names.h"
#include "runtime/core/ps2_runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ee_ctx;

namespace {

class ConsoleOutputTest : public ::testing::Test {
protected:
    static constexpr uint32_t kDest = 0x5000, kFormat = 0x1000;
    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        rdram = runtime->memory().rdram();
    }
    R5900Context call(const char* name, std::vector<uint32_t> args, uint64_t v0 = 0x1234) {
        R5900Context ctx{};
        for (size_t i = 0; i < args.size(); ++i)
            set_gpr_u64(ctx, kA0 + static_cast<unsigned>(i), args[i]);
        set_gpr_u64(ctx, kSp, 0x80060000);
        set_gpr_u64(ctx, kV0, v0);
        const HleHandlerLookup h = resolve_hle_handler(name);
        EXPECT_TRUE(h.found && !h.stub) << name;
        if (h.handler) h.handler(rdram, &ctx, runtime.get());
        return ctx;
    }
    int64_t result(const R5900Context& ctx) { return static_cast<int64_t>(gpr_u64(ctx, kV0)); }
    void put(uint32_t at, const std::string& s) { std::memcpy(rdram + at, s.c_str(), s.size() + 1); }
    std::string at(uint32_t a) { return reinterpret_cast<const char*>(rdram + a); }

    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};

TEST_F(ConsoleOutputTest, LengthsAndLimits) {
    put(kFormat, "%s");
    put(0x3000, std::string(300, 's'));
    put(0x4000, std::string(20, 'n'));
    put(0x1800, "%3000d");
    EXPECT_EQ(result(call("printf", {0x1800, 7})), 2048);
    const R5900Context kept = call("scePrintf", {0x1800, 7}, 0x77);
    EXPECT_EQ(result(kept), 0x77);

    std::memset(rdram + kDest, 0xEE, 300);
    EXPECT_EQ(result(call("sprintf", {kDest, kFormat, 0x3000})), 255);
    EXPECT_EQ(at(kDest), std::string(255, 's'));
    EXPECT_EQ(rdram[kDest + 256], 0xEE);

    struct Case {
        uint32_t size;
        std::string written;
    } cases[] = {{10, std::string(9, 'n')}, {1, ""}, {21, std::string(20, 'n')}};
    for (const Case& c : cases) {
        std::memset(rdram + kDest, 0xEE, 64);
        EXPECT_EQ(result(call("snprintf", {kDest, c.size, kFormat, 0x4000})), 20) << c.size;
        EXPECT_EQ(at(kDest), c.written) << c.size;
        EXPECT_EQ(rdram[kDest + c.written.size() + 1], 0xEE) << c.size;
    }
    std::memset(rdram + kDest, 0xEE, 4);
    EXPECT_EQ(result(call("snprintf", {kDest, 0, kFormat, 0x4000})), 20);
    EXPECT_EQ(rdram[kDest], 0xEE);
}

TEST_F(ConsoleOutputTest, VsprintfTakesItsArgumentsFromTheVaList) {
    put(kFormat, "%d-%s");
    const uint64_t va[] = {42, 0x2100}; // one 8-byte slot each
    std::memcpy(rdram + 0x6000, va, sizeof va);
    put(0x2100, "ok");
    EXPECT_EQ(result(call("vsprintf", {kDest, kFormat, 0x6000})), 5);
    EXPECT_EQ(at(kDest), "42-ok");
}

TEST_F(ConsoleOutputTest, FormatAddressZeroFailsWithItsLine) {
    struct Case {
        const char* name;
        std::vector<uint32_t> args;
        const char* line;
    } cases[] = {
        {"printf", {0}, "printf error: Invalid format string address provided: 0x0\n"},
        {"sprintf", {0x5000, 0}, "sprintf error: Invalid format address provided. Dest: 0x5000, Format: 0x0\n"},
        {"snprintf", {0x5000, 8, 0},
         "snprintf error: Invalid address provided or size is zero. Dest: 0x5000, Format: 0x0, Size: 8\n"},
        {"vsprintf", {0x5000, 0, 0}, "vsprintf error: Invalid address provided. Dest: 0x5000, Format: 0x0\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(result(call(c.name, c.args)), -1) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST_F(ConsoleOutputTest, SprintfIntoTheWatchedRegionIsTracedSixtyFourTimes) {
    put(kFormat, "w");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 70; ++i)
        call("sprintf", {i % 2 ? 0x81F00000u : 0x01F00000u, kFormat, 0, 0});
    const std::string out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t p = out.find("[watch:sprintf] dest=0x"); p != std::string::npos; p = out.find("[watch:", p + 1))
        ++lines;
    EXPECT_EQ(lines, 64u);
    EXPECT_NE(out.find("[watch:sprintf] dest=0x1f00000 fmt@0x1000 arg0=0x0 arg1=0x0 fmt=\"w\" s0=\"\" s1=\"\"\n"),
              std::string::npos);
}

} // namespace
