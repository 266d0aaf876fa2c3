// The surround upmixer: its gain maps at the telling points, a centred mono sine in the centre channel,
// opposite phases at the back, a pan from left to right over front left, centre and front right, and the
// bass redirection.
#include "core/audio/SurroundDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qor::audio::SurroundDecoder;

TEST(SurroundDecoder, GainMapsHoldTheirTellingValuesAndMirrorTheirPartners) {
    // (setup, channel, nine values at (20,0) (20,10) (20,20) (10,0) (10,10) (10,20) (0,0) (0,10) (0,20))
    const struct {
        u32 setup, channel;
        float v[9];
    } cases[] = {
        {0, 0, {1.00f, 0.71f, 0, 0.95f, 0.64f, 0.32f, 0.89f, 0.71f, 0.45f}},
        {1, 0, {1.00f, 0.71f, 0, 0.71f, 0.32f, 0, 0, 0, 0}},
        {1, 2, {0, 0, 0, 0.71f, 0.32f, 0, 1.00f, 0.71f, 0}},
        {2, 0, {1.00f, 0, 0, 0.71f, 0.22f, 0, 0, 0, 0}},
        {2, 1, {0, 1.00f, 0, 0, 0.13f, 0, 0, 0, 0}},
        {2, 3, {0, 0, 0, 0.71f, 0.32f, 0, 1.00f, 0.71f, 0}},
        {3, 0, {1.00f, 0, 0, 0, 0.13f, 0, 0, 0, 0}},
        {3, 1, {0, 1.00f, 0, 0, 0.13f, 0, 0, 0, 0}},
        {3, 3, {0, 0, 0, 1.00f, 0.13f, 0, 0, 0, 0}},
        {3, 5, {0, 0, 0, 0, 0.23f, 0, 1.00f, 0.71f, 0}},
        {4, 0, {1.00f, 0, 0, 0.71f, 0, 0, 0, 0, 0}},
        {4, 1, {0, 1.00f, 0, 0, 0.82f, 0, 0, 0, 0}},
        {4, 3, {0, 0, 0, 0.71f, 0.41f, 0, 1.00f, 0.71f, 0}},
    };
    const u32 rows[3] = {20, 10, 0}, cols[3] = {0, 10, 20};
    for (const auto& c : cases)
        for (u32 i = 0; i < 9; i++)
            EXPECT_NEAR(SurroundDecoder::Gain(c.setup, c.channel, rows[i / 3], cols[i % 3]), c.v[i], 0.0025f)
                << c.setup << "/" << c.channel << " point " << i;
    // Right-side partners mirror left to right; centres are symmetric.
    const struct {
        u32 setup, left, right;
    } pairs[] = {{0, 0, 1}, {1, 0, 1}, {1, 2, 3}, {2, 0, 2}, {2, 3, 4}, {2, 1, 1}, {3, 3, 4}, {3, 5, 6}, {4, 3, 4}};
    for (const auto& p : pairs)
        for (u32 r = 0; r <= 20; r++)
            for (u32 col = 0; col <= 20; col++)
                ASSERT_NEAR(SurroundDecoder::Gain(p.setup, p.left, r, col), SurroundDecoder::Gain(p.setup, p.right, r, 20 - col),
                            0.0025f);
}

constexpr u32 kN = 512;

// Runs `blocks` blocks of a sine at bin `bin` with the given left and right levels; the RMS of each output
// channel over the last block.
std::vector<double> run(SurroundDecoder& d, u32 bin, double left, double right, int blocks = 8) {
    std::vector<float> in(2 * kN);
    std::vector<double> rms(d.Channels(), 0.0);
    for (int b = 0; b < blocks; b++) {
        for (u32 k = 0; k < kN; k++) {
            const double s = std::sin(2 * M_PI * bin * (b * kN + k) / kN);
            in[2 * k] = static_cast<float>(left * s);
            in[2 * k + 1] = static_cast<float>(right * s);
        }
        const float* out = d.Decode(in.data());
        if (b + 1 < blocks) continue;
        for (u32 k = 0; k < kN; k++)
            for (u32 c = 0; c < d.Channels(); c++) rms[c] += double(out[k * d.Channels() + c]) * out[k * d.Channels() + c];
    }
    for (double& r : rms) r = std::sqrt(r / kN);
    return rms;
}

TEST(SurroundDecoder, ACentredMonoSineLandsInTheCentreChannel) {
    SurroundDecoder d(2, kN); // FL C FR BL BR LFE
    const std::vector<double> rms = run(d, 20, 0.5, 0.5);
    const double in_rms = 0.5 / std::sqrt(2.0);
    // At the front centre (x 0, y 0.98592) the centre's gain is 0.988 of the bin's amplitude |L, R|.
    EXPECT_NEAR(rms[1], 0.988 * std::sqrt(2.0) * in_rms, 0.01);
    for (u32 c : {0u, 2u, 3u, 4u}) EXPECT_LT(rms[c], 0.01 * rms[1]) << c;
    EXPECT_EQ(rms[5], 0.0) << "no bass redirection";
}

TEST(SurroundDecoder, OppositePhasesSitAtTheBack) {
    // p = pi puts the sound at the back edge's middle, where either back channel's gain is 0.71.
    SurroundDecoder d(2, kN);
    const std::vector<double> rms = run(d, 20, 0.5, -0.5);
    const double in_rms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms[3], 0.71 * std::sqrt(2.0) * in_rms, 0.01);
    EXPECT_NEAR(rms[4], rms[3], 0.001);
    EXPECT_LT(rms[0] + rms[1] + rms[2], 0.01);
}

TEST(SurroundDecoder, APanFollowsTheFrontChannels) {
    // In phase, from left to right: the loudest channel goes front left, centre, front right.
    const struct {
        double left, right;
        u32 loudest;
    } pan[] = {{1.0, 0.0001, 0}, {0.5, 0.5, 1}, {0.0001, 1.0, 2}};
    for (const auto& p : pan) {
        SurroundDecoder d(2, kN);
        const std::vector<double> rms = run(d, 33, p.left, p.right);
        const u32 loudest = static_cast<u32>(std::max_element(rms.begin(), rms.end()) - rms.begin());
        EXPECT_EQ(loudest, p.loudest) << p.left;
    }
    // Fully left sits at the front left corner, whose gain is 1: the channel carries the input as it is.
    SurroundDecoder d(2, kN);
    const std::vector<double> rms = run(d, 33, 1.0, 0.0001);
    EXPECT_NEAR(rms[0], 1.0 / std::sqrt(2.0), 0.01);
}

TEST(SurroundDecoder, BassBelowTheLowCutoffGoesToTheLfeChannel) {
    SurroundDecoder d(2, kN);
    d.SetBassRedirection(true);
    d.SetLowCutoff(8.0f / (kN / 2));   // bins below 8 whole
    d.SetHighCutoff(16.0f / (kN / 2)); // fading out to bin 16
    const std::vector<double> rms = run(d, 3, 0.5, 0.5);
    EXPECT_NEAR(rms[5], std::sqrt(2.0) * 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(rms[1], 0.05 * rms[5]);
    d.Flush();
    d.SetBassRedirection(false);
    EXPECT_EQ(run(d, 3, 0.5, 0.5)[5], 0.0);
}

} // namespace
