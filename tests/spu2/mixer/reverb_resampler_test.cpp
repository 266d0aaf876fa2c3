// The reverb's half-band filters against the plain form of their sums: rounded terms, four saturating
// chains in their order.
#include "spu2/mixer/reverb_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace qor_spu2 {
namespace {

// Takes the sum in 32 bits so that it can pass the 16-bit range before it is clamped: 32767 +
// 32767 = 65534 becomes 32767.
int16_t sat(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The reference reads the twenty even entries 0 to 38 and the centre entry 19. The other odd
// entries have no term, so a build whose result depends on them fails on random windows.
int16_t plainFilter(const int16_t* x, bool up) {
    // Going up uses the same table at twice its values, except for the centre, which is held at
    // 32767, the largest 16-bit factor.
    const auto c = [&](int k) { return k == 19 && up ? 32767 : up ? 2 * kResampleTaps[k] : kResampleTaps[k]; };
    // A product rounded to 15 fractional bits: 32767 * 32767 >> 14 is 65532, and (65532 + 1) >> 1
    // gives 32766. Rounding each term before summing matters, because a single rounding of the
    // whole sum could differ in the last bit.
    const auto t = [&](int k) { return static_cast<int16_t>((((c(k) * x[k]) >> 14) + 1) >> 1); };
    // Clamps after every term, so the order of the indices is part of the result: 30000 + 10000 -
    // 10000 gives 22767 here, but 30000 with the last two swapped.
    const auto chain = [&](std::initializer_list<int> ks) {
        int16_t sum = 0;
        for (int k : ks) sum = sat(sum + t(k));
        return sum;
    };
    const int16_t a = chain({6, 14, 22, 30, 38});
    const int16_t b = chain({4, 12, 20, 28, 36});
    const int16_t cc = chain({2, 10, 18, 26, 34, 19});
    const int16_t d = chain({0, 8, 16, 24, 32});
    // The four chains are joined in pairs, each pair clamped before the final sum, so this
    // grouping also has to match.
    return sat(sat(d + cc) + sat(b + a));
}

TEST(ReverbResampler, ConstantWindows) {
    struct Case {
        int16_t value;
        int16_t down, up;
    };
    // Full-scale input stays just inside the range going down but reaches the limits going up. The
    // plain form is held to the same numbers, so the reference itself is pinned too.
    for (const Case c : {Case{32767, 32766, 32767}, Case{-32768, -32766, -32768}, Case{0, 0, 0}}) {
        std::vector<int16_t> window(40, c.value);
        EXPECT_EQ(spu2ResampleDown(window.data()), c.down) << c.value;
        EXPECT_EQ(spu2ResampleUp(window.data()), c.up) << c.value;
        EXPECT_EQ(plainFilter(window.data(), false), c.down);
        EXPECT_EQ(plainFilter(window.data(), true), c.up);
    }
}

struct Build {
    const char* name;
    int16_t (*down)(const int16_t*);
    int16_t (*up)(const int16_t*);
    void (*upPair)(const int16_t*, const int16_t*, int16_t*);
    // False where the processor lacks the instructions; the functions must then not be called.
    bool runs;
};

TEST(ReverbResampler, EveryBuildEqualsThePlainSumsOnAnyWindow) {
    const Build builds[] = {
        {"chosen", spu2ResampleDown, spu2ResampleUp, spu2ResampleUpPair, true},
        {"portable", spu2ResampleDownPortable, spu2ResampleUpPortable, spu2ResampleUpPairPortable, true},
        {"ssse3", spu2ResampleDownSsse3, spu2ResampleUpSsse3, spu2ResampleUpPairSsse3, spu2ResamplerHasSsse3()},
    };
    for (const Build& build : builds) {
        SCOPED_TRACE(build.name);
        if (!build.runs) continue;
        // Seeded anew inside the loop, so each build gets the same windows and a failing round
        // number can be compared between builds.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> sample(-32768, 32767);
        std::uniform_int_distribution<int> extreme(0, 3);
        for (int round = 0; round < 20000; ++round) {
            int16_t window[40];
            // Mostly loud windows, where the chains saturate.
            for (int16_t& v : window) {
                // A quarter of the entries are 32767, a quarter are -32768 and the rest are spread
                // over the full range.
                const int e = extreme(random);
                v = static_cast<int16_t>(e == 0 ? 32767 : e == 1 ? -32768 : sample(random));
            }
            ASSERT_EQ(build.down(window), plainFilter(window, false)) << round;
            ASSERT_EQ(build.up(window), plainFilter(window, true)) << round;
            // The pair form, with the window beside itself reversed as its other channel.
            int16_t other[40];
            std::reverse_copy(window, window + 40, other);
            int16_t pair[2];
            build.upPair(window, other, pair);
            ASSERT_EQ(pair[0], plainFilter(window, true)) << round;
            ASSERT_EQ(pair[1], plainFilter(other, true)) << round;
        }
    }
}

struct EveryOtherBuild {
    const char* name;
    // Takes the samples, the number of windows and the output, one value per window.
    void (*down)(const int16_t*, uint32_t, int16_t*);
    void (*up)(const int16_t*, uint32_t, int16_t*);
    bool runs;
};

// A channel's run of windows two apart, of every length around the builds' groups of eight and chunks of 64.
TEST(ReverbResampler, WindowsTwoApartEqualThePlainSumsOfEachWindow) {
    const EveryOtherBuild builds[] = {
        {"chosen", spu2ResampleDownEveryOther, spu2ResampleUpEveryOther, true},
        {"portable", spu2ResampleDownEveryOtherPortable, spu2ResampleUpEveryOtherPortable, true},
        {"ssse3", spu2ResampleDownEveryOtherSsse3, spu2ResampleUpEveryOtherSsse3, spu2ResamplerHasSsse3()},
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_int_distribution<int> extreme(0, 3);
    for (const EveryOtherBuild& build : builds) {
        SCOPED_TRACE(build.name);
        if (!build.runs) continue;
        // Zero must write nothing; 9, 65 and 71 leave 1, 1 and 7 windows over after whole groups
        // or chunks.
        for (uint32_t count : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 63u, 64u, 65u, 71u, 127u, 128u}) {
            SCOPED_TRACE(testing::Message() << count << " windows");
            // Exactly the entries the last window reads, so that the sanitizer sees any read past them.
            std::vector<int16_t> x(2 * count + 40, 0x5A5A);
            for (size_t i = 0; i + 1 < x.size(); ++i) {
                const int e = extreme(random);
                x[i] = static_cast<int16_t>(e == 0 ? 32767 : e == 1 ? -32768 : sample(random));
            }
            // One entry more than the count, holding 7, shows a write past the end.
            std::vector<int16_t> down(count + 1, 7), up(count + 1, 7);
            build.down(x.data(), count, down.data());
            build.up(x.data(), count, up.data());
            for (uint32_t j = 0; j < count; ++j) {
                // Window j starts at entry 2 * j, so neighbouring windows share most of their
                // samples.
                ASSERT_EQ(down[j], plainFilter(&x[2 * j], false)) << "window " << j;
                ASSERT_EQ(up[j], plainFilter(&x[2 * j], true)) << "window " << j;
            }
            EXPECT_EQ(down[count], 7) << "an output past the count";
            EXPECT_EQ(up[count], 7) << "an output past the count";
        }
    }
}

} // namespace
} // namespace qor_spu2
