// MULT and MULTU: LO and HI hold the low and high words of the 64-bit product, each sign-extended, whichever
// way the product is formed.
#include "sdk/r5900/kiro_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The cast through int32_t copies bit 31 into the upper half: 0x80000000 becomes
// 0xFFFFFFFF80000000, while 0x7FFFFFFF keeps its value.
int64_t widened(uint32_t w) {
    return static_cast<int64_t>(static_cast<int32_t>(w));
}

TEST(GuestMultiply, LoAndHiAreTheProductsWords) {
    std::vector<uint32_t> words = {0u,          1u,          2u,          0xFFFFFFFFu, 0xFFFFFFFEu, 0x7FFFFFFFu,
                                   0x80000000u, 0x80000001u, 0x0000FFFFu, 0x00010000u, 0x0019660Du, 0x3C6EF35Fu,
                                   0xDEADBEEFu, 0x00000003u, 0x55555555u, 0xAAAAAAABu};
    // A fixed seed gives the same 48 extra words on every run, so a failing pair can be
    // reproduced.
    std::mt19937 next(0x1664525u);
    for (int i = 0; i < 48; ++i) words.push_back(next());
    for (uint32_t a : words)
        for (uint32_t b : words) {
            // The signed product cannot overflow: its largest magnitude is 2^62, from 0x80000000
            // squared.
            const uint64_t s = static_cast<uint64_t>(widened(a) * widened(b));
            const uint64_t u = static_cast<uint64_t>(a) * b;
            const kiro_guest::HiLo m = kiro_guest::mult(a, b), mu = kiro_guest::multu(a, b);
            SCOPED_TRACE(testing::Message() << std::hex << a << " * " << b);
            EXPECT_EQ(widened(static_cast<uint32_t>(s)), m.lo);
            EXPECT_EQ(widened(static_cast<uint32_t>(s >> 32)), m.hi);
            // The unsigned product's words are sign-extended too: 0xFFFFFFFF squared is
            // 0xFFFFFFFE00000001, so LO is 1 and HI is -2.
            EXPECT_EQ(widened(static_cast<uint32_t>(u)), mu.lo);
            EXPECT_EQ(widened(static_cast<uint32_t>(u >> 32)), mu.hi);
            if (testing::Test::HasFailure()) return;
        }
}

} // namespace
