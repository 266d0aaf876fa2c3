// Heap calls on the runtime's guest heap, the float functions on the FPU registers, rand and __divdi3.
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include <cmath>
#include <cstring>

using namespace ee_ctx;

namespace {

// Runs heap, float and integer handlers on a guest context and compares their results with host
// arithmetic or fixed values. run_on resolves a name, calls the handler and returns v0; math()
// fills the FPU argument registers first and returns f0. Handlers change the context they are
// given, so tests build a new frame for each call and can inspect other registers afterwards.
class HeapMathTest : public SdkHandlerTest {
protected:
    // Keeps the registers of the last math() call, for checks on v0 or on the sign of f0.
    R5900Context ctx;
    int64_t run_on(const char* name, R5900Context& c) {
        const HleHandlerLookup h = resolve_hle_handler(name);
        EXPECT_TRUE(h.found && !h.stub) << name;
        h.handler(rdram, &c, runtime.get());
        return static_cast<int64_t>(gpr_u64(c, kV0));
    }
    // f14 comes before f13 because pow and atan2 take their second operand there; f13 carries the
    // small addend of the __kernel functions.
    float math(const char* name, float f12, float f14 = 0, float f13 = 0, uint32_t a0 = 0) {
        ctx = frame({a0});
        ctx.f[12] = f12;
        ctx.f[13] = f13;
        ctx.f[14] = f14;
        run_on(name, ctx);
        return ctx.f[0];
    }
};

TEST_F(HeapMathTest, HeapCallsReachTheGuestHeap) {
    R5900Context c = frame({64, 100});
    const auto aligned = static_cast<uint32_t>(run_on("memalign", c));
    EXPECT_NE(aligned, 0u);
    EXPECT_EQ(aligned % 64, 0u);
    c = frame({100});
    const auto block = static_cast<uint32_t>(run_on("malloc", c));
    ASSERT_NE(block, 0u);
    std::memcpy(rdram + block, "kept", 5);
    c = frame({block, 4096});
    const auto grown = static_cast<uint32_t>(run_on("realloc", c));
    ASSERT_NE(grown, 0u);
    EXPECT_STREQ(reinterpret_cast<char*>(rdram + grown), "kept");
    // Dirties the block before it is freed, so a calloc that reuses the memory has to clear it to
    // pass.
    std::memset(rdram + grown, 0x5A, 16);
    c = frame({grown});
    run_on("free", c);
    c = frame({4, 4});
    const auto zeroed = static_cast<uint32_t>(run_on("calloc", c));
    ASSERT_NE(zeroed, 0u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rdram[zeroed + i], 0);
    c = frame({0});
    set_gpr_u64(c, kV0, 0x1234);
    run_on("free", c);
    EXPECT_EQ(gpr_u64(c, kV0), 0x1234u) << "free(0) leaves v0";
}

TEST_F(HeapMathTest, FloatFunctionsUseTheFpuRegisters) {
    EXPECT_EQ(math("sqrt", 2.25f), 1.5f);
    EXPECT_TRUE(std::isnan(math("sqrt", -1.0f)));
    EXPECT_EQ(math("pow", 2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(math("atan2", 1.0f, -1.0f), std::atan2(1.0f, -1.0f));
    EXPECT_EQ(math("floor", -1.5f), -2.0f);
    EXPECT_EQ(math("ceil", -1.5f), -1.0f);
    EXPECT_EQ(math("fabs", -0.0f), 0.0f);
    // -0.0f compares equal to 0.0f, so the sign needs its own check.
    EXPECT_FALSE(std::signbit(ctx.f[0]));
    // a0 says whether the addend in f13 counts: 1 gives sin(0.5 + 0.25), 0 gives sin(0.5). The
    // cosine adds it even with a0 at 0.
    EXPECT_EQ(math("__kernel_sinf", 0.5f, 0, 0.25f, 1), std::sin(0.75f));
    EXPECT_EQ(math("__kernel_sinf", 0.5f, 0, 0.25f, 0), std::sin(0.5f));
    EXPECT_EQ(math("__kernel_cosf", 0.5f, 0, 0.25f), std::cos(0.75f));
    const float one = 1.0f;
    uint32_t oneBits;
    std::memcpy(&oneBits, &one, 4);
    // The operand is taken from a0 as float bits, since the 0.0 in f12 would give 0. The result
    // comes back in f0 and, as bits, in v0.
    const float quarterPi = math("atan", 0.0f, 0, 0, oneBits);
    EXPECT_EQ(quarterPi, std::atan(1.0f));
    uint32_t bits;
    std::memcpy(&bits, &quarterPi, 4);
    EXPECT_EQ(gpr_u64(ctx, kV0), bits);
}

TEST_F(HeapMathTest, RemPio2fReducesAndStoresBothHalves) {
    // The fill shows that the second float is really written as zero.
    std::memset(rdram + 0x300000, 0x5A, 8);
    math("__ieee754_rem_pio2f", 3.0f, 0, 0, 0x300000);
    EXPECT_EQ(gpr_u64(ctx, kV0), 2u);
    float y[2];
    std::memcpy(y, rdram + 0x300000, 8);
    // volatile forces the product to be rounded to float before the addition and prevents a fused
    // multiply-add. 3.0 lies nearest to two quarter turns, which leaves about -0.14159.
    volatile float product = 2.0f * -1.5707964f;
    EXPECT_EQ(y[0], 3.0f + product);
    EXPECT_EQ(y[1], 0.0f);
}

TEST_F(HeapMathTest, IntegerHelpers) {
    struct Case {
        const char* name;
        uint64_t a0, a1;
        // For __divdi3, v0 is the whole quotient and v1 its upper 32 bits, zero-extended. Division
        // truncates toward zero, so -7 / 2 is -3; a zero divisor gives 0, and the lowest value
        // divided by -1 stays as it is. abs saturates 0x80000000 to 0x7FFFFFFF.
        uint64_t v0, v1;
    } cases[] = {
        {"abs", 0x80000000u, 0, 0x7FFFFFFF, 0},
        {"abs", uint32_t(-5), 0, 5, 0},
        {"__divdi3", uint64_t(-7), 2, uint64_t(-3), 0xFFFFFFFF},
        {"__divdi3", 5, 0, 0, 0},
        {"__divdi3", 0x8000000000000000ull, uint64_t(-1), 0x8000000000000000ull, 0x80000000},
        {"__divdi3", 0x100000000ull * 6, 3, 0x200000000ull, 2},
    };
    for (const Case& c : cases) {
        R5900Context r{};
        set_gpr_u64(r, kA0, c.a0);
        set_gpr_u64(r, kA1, c.a1);
        EXPECT_EQ(static_cast<uint64_t>(run_on(c.name, r)), c.v0) << c.name << " " << c.a0;
        if (std::string(c.name) == "__divdi3") EXPECT_EQ(gpr_u64(r, kV1), c.v1) << c.a0;
    }
}

TEST_F(HeapMathTest, RandRepeatsAfterTheSameSeed) {
    auto draw = [&] {
        std::vector<int64_t> v;
        R5900Context c = frame({1234});
        run_on("srand", c);
        for (int i = 0; i < 8; ++i) {
            // A new frame for each draw shows that the generator's state is not kept in the
            // context's registers.
            c = frame({});
            v.push_back(run_on("rand", c));
            EXPECT_GE(v.back(), 0);
            EXPECT_LE(v.back(), 32767);
        }
        return v;
    };
    EXPECT_EQ(draw(), draw());
}

} // namespace
