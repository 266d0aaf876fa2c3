// The reverb's steps taken eight at a time a channel at a time, against the mix sample by sample, over tap
// layouts whose reads and writes come within a few words of each other: in the same channel and across the
// two, ahead and behind, at the same word, and two writes side by side. Frames and sound memory stay the
// same; layouts whose steps may not be taken together must fall back to one step at a time.
#include "spu2/clock/spu2_clock.h"
#include "spu2/instance/spu2_instance.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/qor_spu2.h"
#include "spu2/registers/register_decoder.h"
#include "tests/spu2/instance_rig.h"
#include "tests/spu2/random_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace qor_spu2 {
namespace {

class Rig : public spu2_test::InstanceRig {
public:
    using InstanceRig::InstanceRig;
    void advance(uint64_t cycles) {
        spu2Advance(s(), cycles);
        float f[2 * 1024];
        while (uint64_t n = spu2PullFrames(s(), f, 1024)) frames_.insert(frames_.end(), f, f + 2 * n);
    }
    const std::vector<float>& frames() const { return frames_; }

private:
    std::vector<float> frames_;
};

// Tap `moved` placed `delta` words from tap `anchor` (both address registers in register order), or the
// all-pass sizes set.
struct Layout {
    const char* name;
    int moved, anchor, delta;
    bool effects = true;
};
void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

// Four voices a core, each on a looping sample of its own, into both sums of both sides; the work areas
// full of noise.
void setUp(Rig& r, const Layout& l) {
    std::mt19937 rng(31);
    for (uint32_t w = 0x60000; w < 0xA0000; ++w) r.poke(w, static_cast<int16_t>(rng()));
    for (uint32_t core = 0; core < 2; ++core) {
        const uint32_t c = core * 0x400, vol = 0x760 + core * 0x28;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t start = 0x10000 + 0x1000 * (4 * core + i);
            spu2_test::fillBlocks(r, rng, start, 16, 16);
            const uint32_t base = c + i * 0x10, addr = c + 0x1C0 + i * 0xC;
            r.write(base + 0x0, 0x1800);
            r.write(base + 0x2, 0x1800);
            r.write(base + 0x4, static_cast<uint16_t>(0x0C00 + 0x1A3 * (4 * core + i)));
            r.write(base + 0x6, 0x0F0F);
            r.write(base + 0x8, 0x5FC0);
            r.write(addr + 0x0, static_cast<uint16_t>(start >> 16));
            r.write(addr + 0x2, static_cast<uint16_t>(start & 0xFFFF));
        }
        for (uint32_t gate = 0x188; gate <= 0x196; gate += 4) {
            r.write(c + gate, 0x000F);
            r.write(c + gate + 2, 0);
        }
        r.write(c + 0x198, 0xFFF);
        r.write(vol + 0x0, 0x3FFF);
        r.write(vol + 0x2, 0x3FFF);
        r.write(vol + 0x4, 0x3000);
        r.write(vol + 0x6, 0x3000);
        for (uint32_t k = 0; k < 10; ++k) r.write(vol + 0x14 + 2 * k, static_cast<uint16_t>(rng()));
        const uint32_t area = 0x60000 + core * 0x20000;
        r.write(c + 0x2E0, static_cast<uint16_t>(area >> 16));
        r.write(c + 0x2E2, 0);
        r.write(c + 0x33C, static_cast<uint16_t>((area >> 16) + 1));
        // Every register 0x180 words from the last, the all-pass sizes well inside that.
        uint32_t at[22];
        for (int k = 0; k < 22; ++k) at[k] = 0x200 + 0x180 * static_cast<uint32_t>(k);
        at[APF1_SIZE] = 0x90;
        at[APF2_SIZE] = 0x70;
        at[l.moved] = l.anchor < 0 ? static_cast<uint32_t>(l.delta) : at[l.anchor] + static_cast<uint32_t>(l.delta);
        for (int k = 0; k < 22; ++k) {
            r.write(c + 0x2E4 + 4 * k, static_cast<uint16_t>(at[k] >> 16));
            r.write(c + 0x2E4 + 4 * k + 2, static_cast<uint16_t>(at[k]));
        }
        r.write(c + 0x19A, static_cast<uint16_t>(l.effects ? 0xC080 : 0x8000));
        r.write(c + 0x1A0, 0x000F);
    }
}

class ReverbStepsTest : public testing::TestWithParam<Layout> {};

TEST_P(ReverbStepsTest, EightAtOnceEqualsOneByOne) {
    Rig runs(false), exact(true);
    setUp(runs, GetParam());
    setUp(exact, GetParam());
    for (int step = 0; step < 12; ++step) {
        // Whole runs, and one of an odd length so that the channels swap who leads.
        const uint64_t cycles = 768ull * (step == 5 ? 333 : 1024);
        runs.advance(cycles);
        exact.advance(cycles);
    }
    ASSERT_EQ(0, std::memcmp(runs.s().soundRam, exact.s().soundRam, sizeof(runs.s().soundRam)));
    ASSERT_EQ(runs.frames().size(), exact.frames().size());
    EXPECT_EQ(runs.frames(), exact.frames());
    float loudest = 0;
    for (float f : exact.frames()) loudest = std::max(loudest, std::fabs(f));
    EXPECT_GT(loudest, 0.01f) << "the run should be loud enough to mean something";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReverbStepsTest,
    testing::Values(Layout{"far_apart", SAME_SRC_L, SAME_SRC_L, 0},
                    Layout{"source_three_behind_its_destination", SAME_SRC_L, SAME_DST_L, -3},
                    Layout{"source_three_ahead_of_its_destination", SAME_SRC_L, SAME_DST_L, 3},
                    Layout{"source_at_the_other_channels_destination", DIFF_SRC_R, SAME_DST_L, 0},
                    Layout{"source_eight_past_the_other_channels_destination", DIFF_SRC_R, SAME_DST_L, 8},
                    Layout{"source_just_behind_the_other_channels_destination", DIFF_SRC_L, SAME_DST_R, -5},
                    Layout{"source_just_ahead_of_the_other_channels_destination", DIFF_SRC_R, SAME_DST_L, 5},
                    Layout{"comb_seven_past_a_destination", COMB1_R, DIFF_DST_L, 7},
                    Layout{"comb_eight_before_a_destination", COMB2_L, APF1_DST_L, -8},
                    Layout{"destinations_side_by_side", SAME_DST_R, SAME_DST_L, 4},
                    Layout{"destinations_at_one_word", DIFF_DST_L, APF2_DST_R, 0},
                    Layout{"all_pass_of_three_words", APF1_SIZE, -1, 3},
                    Layout{"all_pass_of_eight_words", APF2_SIZE, -1, 8},
                    Layout{"effects_off_over_overlapping_taps", SAME_SRC_L, SAME_DST_L, -3, false}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qor_spu2
