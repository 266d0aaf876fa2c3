// The clock's catch-up: one sample per 768 cycles whatever the steps, the remainder carried to the next
// advance; at most 100 ms mixed when the target runs far ahead; a target a few cycles behind ignored.
#include "spu2/clock/spu2_clock.h"
#include "spu2/instance/spu2_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qor_spu2 {
namespace {

// The ring holds two floats per frame, zeroed by the trailing parentheses, and is in place before
// anything is mixed.
std::unique_ptr<Spu2Instance> fresh(bool exact) {
    auto s = std::make_unique<Spu2Instance>();
    s->ring.reset(new float[2 * kRingFrames]());
    spu2ResetHardware(*s);
    s->exactMix = exact;
    return s;
}

// Each entry of cycles is one spu2Advance call; name becomes the test's suffix, where gtest
// accepts only letters, digits and underscores.
struct Steps {
    const char* name;
    std::vector<uint64_t> cycles;
};

class ClockSteps : public testing::TestWithParam<Steps> {};

TEST_P(ClockSteps, EverySampleDueIsMixedOnceAndTheRemainderCarries) {
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "sample by sample" : "in runs");
        auto s = fresh(exact);
        uint64_t total = 0;
        for (uint64_t step : GetParam().cycles) {
            spu2Advance(*s, step);
            total += step;
            ASSERT_EQ(s->cycle, total);
            ASSERT_EQ(s->sampleCount, total / kCyclesPerSample) << "after " << total << " cycles";
            // Dividing and multiplying back rounds down to a sample boundary: after 1534 cycles,
            // one sample is mixed and mixedCycle is 768.
            ASSERT_EQ(s->mixedCycle, total / kCyclesPerSample * kCyclesPerSample);
            // Nothing is pulled here and a full ring drops frames, so a step list must stay within
            // kRingFrames samples in total.
            ASSERT_EQ(s->ringWrite.load(), total / kCyclesPerSample);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ClockSteps,
    testing::Values(Steps{"single_cycles", std::vector<uint64_t>(2 * kCyclesPerSample + 5, 1)},
                    Steps{"just_short_of_a_sample", {767, 767, 767, 1, 766}},
                    Steps{"whole_samples", {768, 768 * 7, 768 * 256, 768 * 1024}},
                    Steps{"longer_than_one_step", {768 * 1024 + 1, 768 * 3000 + 767, 5}},
                    Steps{"odd_lengths", {1000, 12345, 769, 99999, 3}}),
    [](const testing::TestParamInfo<Steps>& info) { return std::string(info.param.name); });

TEST(ClockCatchUp, ATargetFarAheadMixesOnlyTheLast100Milliseconds) {
    auto s = fresh(false);
    // 3,686,400 cycles are 4800 samples, so about 24,000 are due but 4800 get mixed. mixedCycle
    // still lands on the target itself, odd 100 cycles included, and the next sample is due 768
    // cycles after that.
    const uint64_t target = 3'686'400ull * 5 + 100;
    spu2CatchUp(*s, target);
    EXPECT_EQ(s->sampleCount, 4800u);
    EXPECT_EQ(s->mixedCycle, target);
    spu2CatchUp(*s, target + kCyclesPerSample);
    EXPECT_EQ(s->sampleCount, 4801u);
}

TEST(ClockCatchUp, ATargetAFewCyclesBehindIsIgnored) {
    auto s = fresh(false);
    spu2CatchUp(*s, 768 * 10);
    ASSERT_EQ(s->sampleCount, 10u);
    // Cycles are unsigned, so a plain difference for a target behind would wrap to a huge number
    // and look like one far ahead.
    for (uint64_t behind : {1, 7, 14}) {
        spu2CatchUp(*s, 768 * 10 - behind);
        EXPECT_EQ(s->sampleCount, 10u) << behind << " cycles behind";
        EXPECT_EQ(s->mixedCycle, 768u * 10);
    }
}

} // namespace
} // namespace qor_spu2
