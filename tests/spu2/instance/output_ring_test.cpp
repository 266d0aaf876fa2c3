// The output ring: frames leave in the order the mixer made them, scaled to -1..1 through the high-pass
// filter and clamped; a full ring drops new frames and keeps the old; pulls take what is there, across the
// ring's end too.
#include "spu2/instance/spu2_output_ring.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qor_spu2 {
namespace {

class OutputRing : public testing::Test {
protected:
    OutputRing() : s_(std::make_unique<Spu2Instance>()) { s_->ring.reset(new float[2 * kRingFrames]()); }
    std::vector<float> pull(uint32_t frames) {
        std::vector<float> out(2 * frames, -7.0f);
        out.resize(2 * spu2PullFrames(*s_, out.data(), frames));
        return out;
    }
    std::unique_ptr<Spu2Instance> s_;
};

TEST_F(OutputRing, ASteadyLevelComesOutScaledAndDecaysThroughTheHighPass) {
    for (int i = 0; i < 4; ++i) spu2EmitFrame(*s_, 16384, -8192);
    const std::vector<float> out = pull(8);
    ASSERT_EQ(out.size(), 8u);
    float left = 16384 / 32767.0f, right = -8192 / 32767.0f;
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], left) << "frame " << i;
        EXPECT_FLOAT_EQ(out[2 * i + 1], right) << "frame " << i;
        left *= 0.995f;
        right *= 0.995f;
    }
}

TEST_F(OutputRing, LevelsBeyondTheRangeAreClamped) {
    spu2EmitFrame(*s_, 100000, -100000);
    const std::vector<float> out = pull(1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -1.0f);
}

TEST_F(OutputRing, AFullRingKeepsItsFramesAndDropsTheNewOnes) {
    // Each frame its own level, the filter's memory cleared so that a frame's value names it.
    auto emit = [&](int32_t level) {
        s_->dcPrevIn[0] = s_->dcPrevIn[1] = s_->dcPrevOut[0] = s_->dcPrevOut[1] = 0;
        spu2EmitFrame(*s_, level, -level);
    };
    for (uint32_t i = 0; i < kRingFrames + 10; ++i) emit(static_cast<int32_t>(i % 30000));
    EXPECT_EQ(s_->ringWrite.load(), kRingFrames);
    std::vector<float> first = pull(3);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_FLOAT_EQ(first[0], 0.0f);
    EXPECT_FLOAT_EQ(first[2], 1 / 32767.0f);
    EXPECT_FLOAT_EQ(first[5], -2 / 32767.0f);
    // Room for three again: the next frames go in after the last that fitted, across the ring's end.
    for (int32_t level : {11111, 22222, 32000, 5}) emit(level);
    EXPECT_EQ(s_->ringWrite.load(), kRingFrames + 3);
    EXPECT_EQ(pull(kRingFrames).size(), 2u * kRingFrames);
    EXPECT_TRUE(pull(1).empty());
    emit(123);
    const std::vector<float> last = pull(4);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_FLOAT_EQ(last[0], 123 / 32767.0f);
}

TEST_F(OutputRing, APullTakesNoMoreThanAskedAndLeavesTheRest) {
    for (int i = 0; i < 10; ++i) spu2EmitFrame(*s_, 1000 * i, 0);
    EXPECT_EQ(pull(4).size(), 8u);
    EXPECT_EQ(s_->ringRead.load(), 4u);
    EXPECT_EQ(pull(100).size(), 12u);
    EXPECT_TRUE(pull(100).empty());
}

TEST_F(OutputRing, FramesAcrossTheRingsEndComeOutInOrder) {
    const uint64_t nearEnd = kRingFrames - 2;
    s_->ringWrite = nearEnd;
    s_->ringRead = nearEnd;
    for (int32_t level : {100, 200, 300, 400, 500}) {
        s_->dcPrevIn[0] = s_->dcPrevIn[1] = s_->dcPrevOut[0] = s_->dcPrevOut[1] = 0;
        spu2EmitFrame(*s_, level, level);
    }
    const std::vector<float> out = pull(5);
    ASSERT_EQ(out.size(), 10u);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(out[2 * i], 100 * (i + 1) / 32767.0f) << "frame " << i;
}

} // namespace
} // namespace qor_spu2
