// The reverb filters' builds: the sixteen-lane AVX2 build gives the eight-lane library's results while no
// sum overflows, and each saturates where its own order of sums does.
#include "core/SPU2/Spu2ReverbBuilds.h"

#include "spu2/mixer/reverb_resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

s16 sat(int v) {
    return static_cast<s16>(std::clamp(v, -32768, 32767));
}
s16 term(int t, int x) {
    return static_cast<s16>((t * x + 0x4000) >> 15);
}
int tap(int k, bool up) {
    if (k >= 39) return 0;
    if (k == 19) return up ? 32767 : qor_spu2::kResampleTaps[19];
    return up ? 2 * qor_spu2::kResampleTaps[k] : qor_spu2::kResampleTaps[k];
}
// `lanes` lanes over the window's taps, group by group with saturation, then rounds of saturating pairs.
s16 lane_sum(const s16* x, int lanes, bool up) {
    std::vector<s16> acc(lanes, 0);
    for (int k = 0; k < (lanes == 8 ? 40 : 48); ++k) acc[k % lanes] = sat(acc[k % lanes] + term(tap(k, up), x[k]));
    for (int n = lanes; n > 1; n /= 2)
        for (int i = 0; i < n / 2; ++i) acc[i] = sat(acc[2 * i] + acc[2 * i + 1]);
    return acc[0];
}

class ReverbBuilds : public testing::Test {
protected:
    void SetUp() override {
        if (Spu2DetectVectorLevel() != Spu2VectorLevel::Avx2) GTEST_SKIP() << "this processor has no AVX2";
    }
    void TearDown() override { Spu2SelectReverbBuild(Spu2VectorLevel::Sse41); }
};

TEST_F(ReverbBuilds, Avx2AgreesWithTheLibraryWhileNoSumOverflows) {
    std::mt19937 rng(5);
    std::vector<s16> ring(128);
    for (int n = 0; n < 2000; ++n) {
        for (s16& v : ring) v = static_cast<s16>(static_cast<int>(rng() % 4001) - 2000);
        const s16* w = &ring[rng() % 64];
        ASSERT_EQ(Spu2ReverbDownsampleAvx2(w), qor_spu2::spu2ResampleDownPortable(w)) << n;
        ASSERT_EQ(Spu2ReverbUpsampleAvx2(w), qor_spu2::spu2ResampleUpPortable(w)) << n;
    }
}

// Windows at full scale in the taps' signs overflow the sums: the library saturates as eight lanes do, the
// AVX2 build as sixteen, and the two differ.
TEST_F(ReverbBuilds, EachBuildSaturatesInItsOwnOrder) {
    std::mt19937 rng(9);
    int differ = 0;
    for (int n = 0; n < 500; ++n) {
        std::vector<s16> x(48);
        for (int k = 0; k < 48; ++k) {
            const int t = tap(k, true);
            x[k] = static_cast<s16>(t > 0 ? 32767 - static_cast<int>(rng() % 3000) : t < 0 ? -32768 + static_cast<int>(rng() % 3000) : static_cast<int>(rng() % 65536) - 32768);
        }
        if (n % 2) std::reverse(x.begin(), x.begin() + 40);
        for (const bool up : {false, true}) {
            const s16 eight = lane_sum(x.data(), 8, up), sixteen = lane_sum(x.data(), 16, up);
            ASSERT_EQ(up ? qor_spu2::spu2ResampleUpPortable(x.data()) : qor_spu2::spu2ResampleDownPortable(x.data()), eight);
            ASSERT_EQ(up ? Spu2ReverbUpsampleAvx2(x.data()) : Spu2ReverbDownsampleAvx2(x.data()), sixteen);
            if (eight != sixteen) ++differ;
        }
    }
    EXPECT_GT(differ, 0) << "no window showed the two orders apart";
}

// The reverb's runs take windows two entries apart sixteen at a time; each must equal its window filtered
// alone, in small and saturating data, for counts around the lane groups and the 64-window chunks, and read
// nothing past the last window's end.
TEST_F(ReverbBuilds, RunsOfWindowsGiveEachWindowsOwnResult) {
    std::mt19937 rng(13);
    for (const u32 count : {1u, 2u, 15u, 16u, 17u, 63u, 64u, 65u, 100u, 129u}) {
        for (const bool loud : {false, true}) {
            const u32 entries = 2 * (count - 1) + 39;
            std::vector<s16> x(entries);
            for (u32 k = 0; k < entries; ++k) {
                const int t = tap(static_cast<int>(k % 40), (k / 40) % 2 == 0);
                x[k] = static_cast<s16>(!loud ? static_cast<int>(rng() % 4001) - 2000
                                        : t > 0 ? 32767 - static_cast<int>(rng() % 3000)
                                        : t < 0 ? -32768 + static_cast<int>(rng() % 3000)
                                                : static_cast<int>(rng() % 65536) - 32768);
            }
            // The single-window filter loads up to entry 39: give it room past the run's last window.
            std::vector<s16> padded(x);
            padded.resize(entries + 16, 0);
            std::vector<s16> down(count), up(count);
            // The run reads from a buffer of exactly its entries, so the sanitizer build sees any read past it.
            Spu2ReverbDownsampleEveryOtherAvx2(x.data(), count, down.data());
            Spu2ReverbUpsampleEveryOtherAvx2(x.data(), count, up.data());
            for (u32 j = 0; j < count; ++j) {
                ASSERT_EQ(down[j], Spu2ReverbDownsampleAvx2(padded.data() + 2 * j)) << count << " " << j;
                ASSERT_EQ(up[j], Spu2ReverbUpsampleAvx2(padded.data() + 2 * j)) << count << " " << j;
            }
        }
    }
    // Through the library's slot, as the reverb calls it.
    Spu2SelectReverbBuild(Spu2VectorLevel::Avx2);
    std::vector<s16> x(2 * 40 + 39 + 16);
    for (s16& v : x) v = static_cast<s16>(static_cast<int>(rng() % 65536) - 32768);
    std::vector<s16> out(41);
    qor_spu2::spu2ResampleUpEveryOther(x.data(), 41, out.data());
    for (u32 j = 0; j < 41; ++j) ASSERT_EQ(out[j], lane_sum(x.data() + 2 * j, 16, true)) << j;
    qor_spu2::spu2ResampleDownEveryOther(x.data(), 41, out.data());
    for (u32 j = 0; j < 41; ++j) ASSERT_EQ(out[j], lane_sum(x.data() + 2 * j, 16, false)) << j;
}

// The installed build is the one the library's reverb calls.
TEST_F(ReverbBuilds, TheSelectedBuildFillsTheLibrarysSlot) {
    std::vector<s16> x(48);
    for (int k = 0; k < 48; ++k) x[k] = static_cast<s16>(tap(k, true) >= 0 ? 32767 : -32768);
    Spu2SelectReverbBuild(Spu2VectorLevel::Avx2);
    EXPECT_EQ(qor_spu2::spu2ResampleUp(x.data()), lane_sum(x.data(), 16, true));
    Spu2SelectReverbBuild(Spu2VectorLevel::Avx);
    EXPECT_EQ(qor_spu2::spu2ResampleUp(x.data()), lane_sum(x.data(), 8, true));
    Spu2SelectReverbBuild(Spu2VectorLevel::Sse41);
    EXPECT_EQ(qor_spu2::spu2ResampleUp(x.data()), lane_sum(x.data(), 8, true));
}

} // namespace
