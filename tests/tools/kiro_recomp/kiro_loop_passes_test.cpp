// The pass count of a counted loop against the loop itself, run pass by pass on 64-bit registers as the
// console runs it: the step is a 32-bit add, sign-extended; BNE/BEQ, SLT, SLTU and the branches against
// zero compare the whole registers.
namespace kiro_program {
constexpr unsigned kCodeBegin = 0x00100000u, kCodeEnd = 0x00200000u;
} // namespace kiro_program
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function" // the runtime's other helpers
#include "sdk/r5900/kiro_guest.h"
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

void* kiro_runtime_slot = nullptr;

namespace {

using namespace kiro_guest;

int64_t sext(uint32_t v) {
    return int64_t(int32_t(v));
}

bool goes_on(int test, bool is_unsigned, int64_t v, int64_t bound) {
    const bool below = is_unsigned ? uint64_t(v) < uint64_t(bound) : v < bound;
    const bool above = is_unsigned ? uint64_t(bound) < uint64_t(v) : bound < v;
    switch (test) {
    case kLoopWhileNe: return v != bound;
    case kLoopWhileEq: return v == bound;
    case kLoopWhileLt: return below;
    case kLoopWhileLe: return !above;
    case kLoopWhileGt: return above;
    default: return !below; // kLoopWhileGe
    }
}

// The passes the loop starts, or 0 when it runs on past limit; wraps: the counter came round the ends of
// the compare's range on the way.
uint32_t run_loop(int test, bool is_unsigned, int32_t step, bool late, uint32_t counter, uint32_t bound,
                  uint32_t limit, bool& wraps) {
    int64_t r = sext(counter);
    wraps = false;
    auto next = [&] {
        const uint32_t v = uint32_t(r) + uint32_t(step);
        wraps |= is_unsigned ? (step > 0 ? v < uint32_t(r) : v > uint32_t(r))
                             : int64_t(int32_t(uint32_t(r))) + step != sext(v);
        r = sext(v);
    };
    for (uint32_t pass = 1; pass <= limit; ++pass) {
        if (!late) next();
        const bool on = goes_on(test, is_unsigned, r, sext(bound));
        if (late) next();
        if (!on) return pass;
    }
    return 0;
}

template <int Test, bool Unsigned, int32_t Step, bool Late>
void check_counts() {
    SCOPED_TRACE(testing::Message() << "test " << Test << (Unsigned ? " unsigned" : " signed") << ", step " << Step
                                    << (Late ? ", late" : ""));
    // Counters and bounds near zero, the sign boundary and the ends of the unsigned range, a few passes apart.
    const std::vector<uint32_t> centres = {0u, 0x7FFFFFF0u, 0x80000000u, 0xFFFFFFF0u, 0x01000000u};
    for (uint32_t centre : centres)
        for (int32_t from = -40; from <= 40; from += 3)
            for (int32_t to = -40; to <= 40; to += 5) {
                const uint32_t counter = centre + uint32_t(from), bound = centre + uint32_t(to);
                const uint32_t n = loop_passes<Test, Unsigned, Step, Late>(uint64_t(sext(counter)),
                                                                           uint64_t(sext(bound)));
                // Operands the recompiler knows to be sign-extended words skip their check, not the count.
                EXPECT_EQ(n, (loop_passes<Test, Unsigned, Step, Late, true>(uint64_t(sext(counter)),
                                                                            uint64_t(sext(bound)))));
                bool wraps = false;
                const uint32_t ran = run_loop(Test, Unsigned, Step, Late, counter, bound, 200, wraps);
                if (n != 0) {
                    EXPECT_EQ(ran, n) << std::hex << counter << " " << bound;
                } else if (Test != kLoopWhileNe && Test != kLoopWhileEq) {
                    // Unknown only where the counter comes round the ends of the range or runs on.
                    EXPECT_TRUE(ran == 0 || wraps) << std::hex << counter << " " << bound;
                } else {
                    EXPECT_EQ(0u, ran) << std::hex << counter << " " << bound;
                }
            }
    // A register that is no sign-extended word is never counted.
    EXPECT_EQ(0u, (loop_passes<Test, Unsigned, Step, Late>(0x100000000ull, 8)));
    EXPECT_EQ(0u, (loop_passes<Test, Unsigned, Step, Late>(0, 0x80000000ull)));
}

template <int Test>
void check_test() {
    check_counts<Test, false, 1, false>();
    check_counts<Test, false, 4, true>();
    check_counts<Test, false, -1, true>();
    check_counts<Test, false, -4, false>();
    check_counts<Test, false, 7, false>();
    check_counts<Test, true, 1, true>();
    check_counts<Test, true, 4, false>();
    check_counts<Test, true, -4, true>();
}

TEST(LoopPasses, CountWhatTheLoopRuns) {
    check_test<kLoopWhileNe>();
    check_test<kLoopWhileEq>();
    check_test<kLoopWhileLt>();
    check_test<kLoopWhileLe>();
    check_test<kLoopWhileGt>();
    check_test<kLoopWhileGe>();
}

} // namespace
