// Products whose HI/LO the function reads only at some of its instructions or ways out: rd, HI and LO come out
// as the console gives them wherever something may see them (an MFHI, a callee, the caller after the return, a
// checkpoint that leaves and resumes the loop).
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

int64_t widened(uint32_t w) {
    return static_cast<int64_t>(static_cast<int32_t>(w));
}
struct Product {
    int64_t lo, hi;
};
Product signed_product(uint32_t a, uint32_t b) {
    const uint64_t p = static_cast<uint64_t>(widened(a) * widened(b));
    return {widened(static_cast<uint32_t>(p)), widened(static_cast<uint32_t>(p >> 32))};
}
Product unsigned_product(uint32_t a, uint32_t b) {
    const uint64_t p = static_cast<uint64_t>(a) * b;
    return {widened(static_cast<uint32_t>(p)), widened(static_cast<uint32_t>(p >> 32))};
}

// Operands at the edges of both products: signs, the largest words, words whose product carries into HI.
const std::vector<uint32_t> kWords = {0u,          1u,          2u,          0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u,
                                      0x80000001u, 0x0000FFFFu, 0x00010000u, 0x0019660Du, 0x3C6EF35Fu, 0xDEADBEEFu};
const uint64_t kDeadlines[] = {0, ~uint64_t(0)}; // 0: every back branch leaves and resumes

struct Seen {
    uint64_t v0;
    int64_t lo, hi;
};
void expect_seen(const Seen& want, kiro_test::ModuleHarness& h, uint64_t v0) {
    EXPECT_EQ(want.v0, v0);
    EXPECT_EQ(want.lo, static_cast<int64_t>(h.ctx().lo.ud[0]));
    EXPECT_EQ(want.hi, static_cast<int64_t>(h.ctx().hi.ud[0]));
}

TEST(HiLoReads, ChainsKeepTheLastProductForTheCaller) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (const uint32_t passes : {1u, 2u, 7u, 300u})
        for (const uint32_t a : kWords)
            for (const uint32_t b : {0x0019660Du, 0xFFFFFFFFu, 0x80000000u, 3u}) {
                // hl_chain: x = x * a + 1, then x * b + 1, from x = a.
                uint32_t x = a;
                Product last{};
                for (uint32_t i = 0; i < passes; ++i) {
                    x = x * a + 1;
                    last = signed_product(x, b);
                    x = x * b + 1;
                }
                const Seen chain{static_cast<uint64_t>(widened(x)), last.lo, last.hi};
                // hl_chain_u: x = x * a + 3, then HI/LO of x * b (no rd).
                uint32_t y = a;
                Product last_u{};
                for (uint32_t i = 0; i < passes; ++i) {
                    y = y * a + 3;
                    last_u = unsigned_product(y, b);
                }
                const Seen chain_u{static_cast<uint64_t>(widened(y)), last_u.lo, last_u.hi};
                for (const uint64_t deadline : kDeadlines) {
                    SCOPED_TRACE(testing::Message() << std::hex << a << " " << b << " passes " << std::dec << passes
                                                    << " deadline " << deadline);
                    h.block().deadline = deadline;
                    h.ctx().lo.ud[0] = h.ctx().hi.ud[0] = 0x5555555555555555ull;
                    expect_seen(chain, h, h.call("hl_chain", {passes, a, b}));
                    h.ctx().lo.ud[0] = h.ctx().hi.ud[0] = 0x5555555555555555ull;
                    expect_seen(chain_u, h, h.call("hl_chain_u", {passes, a, b}));
                    if (testing::Test::HasFailure()) return;
                }
            }
}

TEST(HiLoReads, ReadsInsideThePassAndByACallee) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    for (const uint32_t a : kWords)
        for (const uint32_t b : kWords) {
            const uint32_t step = b ^ 0x00010001u;
            // hl_read: five passes of sum += HI(x * b) + LO(x * x), x += step.
            uint32_t x = a, sum = 0;
            Product last{};
            for (int i = 0; i < 5; ++i) {
                last = signed_product(x, b);
                sum += static_cast<uint32_t>(last.hi) + static_cast<uint32_t>(signed_product(x, x).lo);
                x += step;
            }
            const Seen read{static_cast<uint64_t>(widened(sum)), last.lo, last.hi};
            // hl_call: the callee's HI - LO of a * b, plus LO of a * step unsigned after MTHI set HI to a1 whole.
            const Product first = signed_product(a, b), second = unsigned_product(a, step);
            const uint32_t diff = static_cast<uint32_t>(first.hi) - static_cast<uint32_t>(first.lo);
            const Seen call{static_cast<uint64_t>(widened(diff) + second.lo), second.lo, static_cast<int64_t>(uint64_t(b))};
            for (const uint64_t deadline : kDeadlines) {
                SCOPED_TRACE(testing::Message() << std::hex << a << " " << b << " deadline " << deadline);
                h.block().deadline = deadline;
                expect_seen(read, h, h.call("hl_read", {a, b, step}));
                expect_seen(call, h, h.call("hl_call", {a, b, step}));
                if (testing::Test::HasFailure()) return;
            }
        }
}

} // namespace
