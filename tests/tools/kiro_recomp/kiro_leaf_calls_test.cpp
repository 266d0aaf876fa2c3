// A loop that calls a leaf function of the program keeps in its locals across the call the registers the leaf
// never names, and takes back those it writes: the sum over the passes is the console's, with or without the
// checkpoint leaving at every back branch.
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

int64_t widened(uint32_t w) {
    return static_cast<int64_t>(static_cast<int32_t>(w));
}

// lc_caller's v0, pass by pass as the console runs it.
uint64_t caller_sum(uint32_t passes, uint32_t a1, uint32_t a2) {
    uint32_t t1 = 0, v0 = 0;
    uint64_t t2 = (uint64_t{a1} << 32) | a2;
    for (uint32_t i = 0; i < passes; ++i) {
        const uint32_t t0 = t1 + 7; // lc_leaf: t0 and f1
        v0 += t0;
        v0 += t0;
        v0 += static_cast<uint32_t>(t2 >> 32);
        t2 += 3;
        v0 ^= a2;
        t1 += 5;
        for (int k = 0; k < 8; ++k)
            v0 += v0 << 1;
    }
    return static_cast<uint64_t>(widened(v0));
}

TEST(LeafCalls, LocalsTheLeafNeverNamesStayAcrossTheCall) {
    kiro_test::ModuleHarness h(KIRO_PROBES_MODULE, KIRO_PROBES_ELF);
    ASSERT_TRUE(h.ok()) << h.error();
    // The 64-bit register's high word carries out of its low word over the passes where a2 is near 2^32.
    const uint32_t words[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x3C6EF35Fu};
    for (const uint32_t passes : {1u, 2u, 9u, 200u})
        for (const uint32_t a1 : words)
            for (const uint32_t a2 : words)
                for (const uint64_t deadline : {uint64_t{0}, ~uint64_t{0}}) {
                    SCOPED_TRACE(testing::Message() << std::hex << passes << " " << a1 << " " << a2 << " deadline "
                                                    << deadline);
                    h.block().deadline = deadline;
                    EXPECT_EQ(caller_sum(passes, a1, a2), h.call("lc_caller", {passes, a1, a2}));
                    if (testing::Test::HasFailure()) return;
                }
}

} // namespace
