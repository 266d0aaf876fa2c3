/*
 * Turns stereo blocks into 3 to 8 channels by placing each frequency in a square sound field.
 * Decode runs two half-overlapping windows per block; process_window transforms left and right,
 * derives a position from their level and phase differences, bends it by the settings and looks up
 * how loudly each speaker plays there. The gain tables are built once and shared, while input_ and
 * output_ carry audio from one call to the next. Blocks therefore have to arrive in order, with a
 * Flush wherever the audio breaks off.
 */
#include "core/audio/SurroundDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qor::audio {
namespace {

// Single-precision values of pi held in doubles; exact double constants would change the results
// slightly.
constexpr double kPi = 3.1415927410125732, kTwoPi = 6.2831854820251465, kQuarterPi = 0.7853981852531433,
                 kThreeHalfPi = 4.71238911151886;
// 21 points make 20 cells along each axis, so valid indices run from 0 to 20.
constexpr u32 kGrid = 21;

// A gain map given at the nine points (rows 20, 10, 0 by columns 0, 10, 20), between them bilinear.
using Nine = std::array<float, 9>;
struct ChannelMap {
    const Nine* nine;
    bool mirrored; // a right-side channel: its left partner's map, left to right
    s32 side;      // the phase it takes: -1 left, 0 centre, +1 right
};

// Column 0 is the far left, and row 20 is where in-phase sound lands. In the maps with 0.71 at a
// middle column, the channel and its mirrored partner share a centred sound at about equal power,
// as 0.71 squared is close to a half.
constexpr Nine kS0Left = {1.00f, 0.71f, 0, 0.95f, 0.64f, 0.32f, 0.89f, 0.71f, 0.45f};
constexpr Nine kS1Front = {1.00f, 0.71f, 0, 0.71f, 0.32f, 0, 0, 0, 0};
constexpr Nine kBack = {0, 0, 0, 0.71f, 0.32f, 0, 1.00f, 0.71f, 0};
constexpr Nine kS2Front = {1.00f, 0, 0, 0.71f, 0.22f, 0, 0, 0, 0};
constexpr Nine kCentre = {0, 1.00f, 0, 0, 0.13f, 0, 0, 0, 0};
constexpr Nine kS3Front = {1.00f, 0, 0, 0, 0.13f, 0, 0, 0, 0};
constexpr Nine kS3Side = {0, 0, 0, 1.00f, 0.13f, 0, 0, 0, 0};
constexpr Nine kS3Back = {0, 0, 0, 0, 0.23f, 0, 1.00f, 0.71f, 0};
constexpr Nine kS4Front = {1.00f, 0, 0, 0.71f, 0, 0, 0, 0, 0};
constexpr Nine kS4Centre = {0, 1.00f, 0, 0, 0.82f, 0, 0, 0, 0};
constexpr Nine kS4Surround = {0, 0, 0, 0.71f, 0.41f, 0, 1.00f, 0.71f, 0};

struct Setup {
    u32 channels; // with the LFE channel, always last
    ChannelMap maps[7];
};
// The order of the maps is the order of the output channels, and AudioStream's channel picks
// depend on it.
const Setup kSetups[5] = {
    {3, {{&kS0Left, false, -1}, {&kS0Left, true, 1}}},
    {5, {{&kS1Front, false, -1}, {&kS1Front, true, 1}, {&kBack, false, -1}, {&kBack, true, 1}}},
    {6, {{&kS2Front, false, -1}, {&kCentre, false, 0}, {&kS2Front, true, 1}, {&kBack, false, -1}, {&kBack, true, 1}}},
    {8,
     {{&kS3Front, false, -1},
      {&kCentre, false, 0},
      {&kS3Front, true, 1},
      {&kS3Side, false, -1},
      {&kS3Side, true, 1},
      {&kS3Back, false, -1},
      {&kS3Back, true, 1}}},
    {6,
     {{&kS4Front, false, -1},
      {&kS4Centre, false, 0},
      {&kS4Front, true, 1},
      {&kS4Surround, false, -1},
      {&kS4Surround, true, 1}}},
};

// Row 15, column 5 of kS1Front lies halfway between four points: the upper pair gives 0.855, the
// lower 0.515, and the result is 0.685. Row 10 and column 10 land exactly on given points from
// either side.
float nine_at(const Nine& n, u32 row, u32 column) {
    // The nine points: index 0-2 row 20, 3-5 row 10, 6-8 row 0; within a row columns 0, 10, 20.
    const u32 r = row >= 10 ? 0 : 1; // the band above this row
    const float fr = row >= 10 ? (20 - row) / 10.0f : (10 - row) / 10.0f;
    const u32 c = column >= 10 ? 1 : 0;
    const float fc = column >= 10 ? (column - 10) / 10.0f : column / 10.0f;
    auto at = [&n](u32 band, u32 col) { return n[band * 3 + col]; };
    const float top = at(r, c) * (1 - fc) + at(r, c + 1) * fc;
    const float bottom = at(r + 1, c) * (1 - fc) + at(r + 1, c + 1) * fc;
    return top * (1 - fr) + bottom * fr;
}

struct Maps {
    float g[5][7][kGrid][kGrid];
    Maps() {
        // The LFE channel has no map, so the channel loop stops one short of the count.
        for (u32 s = 0; s < 5; s++)
            for (u32 ch = 0; ch + 1 < kSetups[s].channels; ch++)
                for (u32 r = 0; r < kGrid; r++)
                    for (u32 c = 0; c < kGrid; c++) {
                        const ChannelMap& m = kSetups[s].maps[ch];
                        // A mirrored channel reads its partner's map from the other end: its
                        // column 20 is the partner's column 0.
                        g[s][ch][r][c] = nine_at(*m.nine, r, m.mirrored ? kGrid - 1 - c : c);
                    }
    }
};
const Maps& maps() {
    // Built on the first call, and the language makes that initialisation thread-safe.
    static const Maps m;
    return m;
}

double clamp1(double v) {
    return std::clamp(v, -1.0, 1.0);
}
// The distance from the field's centre to its edge in the direction theta.
double edge(double theta) {
    // The field reaches 1 in each direction, so the edge is 1 away straight ahead and about 1.414
    // at 45 degrees. At theta 0 the second term is infinite and the minimum discards it.
    const double t = std::tan(theta);
    return std::min(std::sqrt(1 + t * t), std::sqrt(1 + 1 / (t * t)));
}
} // namespace

u32 SurroundDecoder::ChannelsOf(u32 setup) {
    return kSetups[std::min(setup, 4u)].channels;
}

// Unlike ChannelsOf this clamps nothing: setup has to be below 5, channel below 7, row and column
// below 21.
float SurroundDecoder::Gain(u32 setup, u32 channel, u32 row, u32 column) {
    return maps().g[setup][channel][row][column];
}

// The real FFT needs an even length, so an odd block size loses one frame: 1025 becomes 1024.
SurroundDecoder::SurroundDecoder(u32 setup, u32 block_size)
    : setup_(std::min(setup, 4u)), n_(std::max(4u, block_size & ~1u)), channels_(kSetups[setup_].channels) {
    low_ = static_cast<float>((n_ / 2) * 40 / 22050);
    high_ = static_cast<float>((n_ / 2) * 90 / 22050);
    window_.resize(n_);
    for (u32 k = 0; k < n_; k++) {
        const float arg = static_cast<float>(k) * 6.2831855f / static_cast<float>(n_);
        // The root of a Hann window, divided by the root of n_. It is applied before the forward
        // and after the inverse transform, so the product is Hann / n_. That cancels the factor n_
        // of the unscaled transform pair, and half-overlapped Hann windows add up to 1.
        window_[k] = static_cast<float>(std::sqrt(0.5 * (1.0 - static_cast<double>(std::cos(arg))) / n_));
    }
    left_.resize(n_);
    right_.resize(n_);
    time_.resize(n_);
    left_spec_.resize(n_ / 2 + 1);
    right_spec_.resize(n_ / 2 + 1);
    // The zeros matter: process_window leaves the first and last bins alone, so they stay silent.
    channel_spec_.assign(channels_, std::vector<kiss_fft_cpx>(n_ / 2 + 1, kiss_fft_cpx{0, 0}));
    forward_ = kiss_fftr_alloc(static_cast<int>(n_), 0, nullptr, nullptr);
    inverse_ = kiss_fftr_alloc(static_cast<int>(n_), 1, nullptr, nullptr);
    // Room for one and a half stereo blocks: the half kept from the last call and the new block.
    input_.assign(3 * n_, 0.0f);
    output_.assign(static_cast<size_t>(n_ + n_ / 2) * channels_, 0.0f);
}

SurroundDecoder::~SurroundDecoder() {
    kiss_fftr_free(forward_);
    kiss_fftr_free(inverse_);
}

void SurroundDecoder::Flush() {
    std::fill(input_.begin(), input_.end(), 0.0f);
    std::fill(output_.begin(), output_.end(), 0.0f);
}

// Takes n_ stereo frames and returns n_ finished frames, half a block late: with 1024, the first
// 512 belong to the end of the previous block. The pointer leads into output_, which the next
// Decode overwrites.
const float* SurroundDecoder::Decode(const float* stereo) {
    std::memcpy(input_.data() + n_, stereo, sizeof(float) * 2 * n_);
    process_window(input_.data());
    process_window(input_.data() + n_);
    // Keeps the newest half block as the start of the next call's first window.
    std::memmove(input_.data(), input_.data() + 2 * n_, sizeof(float) * n_);
    return output_.data();
}

void SurroundDecoder::process_window(const float* in) {
    if (!forward_ || !inverse_) return;
    for (u32 k = 0; k < n_; k++) {
        left_[k] = in[2 * k] * window_[k];
        right_[k] = in[2 * k + 1] * window_[k];
    }
    kiss_fftr(forward_, left_.data(), left_spec_.data());
    kiss_fftr(forward_, right_.data(), right_spec_.data());
    const Setup& setup = kSetups[setup_];
    const u32 lfe = channels_ - 1;
    for (u32 f = 1; f < n_ / 2; f++) {
        const kiss_fft_cpx L = left_spec_[f], R = right_spec_[f];
        const double aL = std::hypot(L.r, L.i), aR = std::hypot(R.r, R.i);
        const double phL = std::atan2(L.i, L.r), phR = std::atan2(R.i, R.r);
        const double sum = aL + aR;
        // Level balance from -1, left alone, to 1, right alone: 0.3 against 0.1 gives -0.5. Near
        // silence counts as centred, which avoids a division by 0.
        const double a = sum < 0.000001 ? 0.0 : clamp1((aR - aL) / sum);
        double p = std::fabs(phL - phR);
        // Folds the difference into 0 to pi: phases of 3 and -3 are 6 apart, which becomes about
        // 0.28.
        if (p > kPi) p = kTwoPi - p;
        const double a2 = a * a, a3 = a2 * a, a4 = a2 * a2, a5 = a4 * a, a7 = a5 * a2, a8 = a4 * a4, a10 = a8 * a2;
        const double p2 = p * p, p3 = p2 * p, p4 = p2 * p2, p5 = p4 * p, p6 = p3 * p3, p7 = p6 * p, p9 = p7 * p2,
                     p10 = p5 * p5, p11 = p10 * p, p12 = p6 * p6;
        // Each term has an odd power of a, so swapping left and right mirrors x and leaves y as it
        // is. Equal levels in phase give y near 0.99, and in opposite phase -1, the rear.
        double x = clamp1(1.0047 * a + 0.46804 * a * p3 - 0.2042 * a * p4 + 0.0080586 * a * p7 - 0.0001526 * a * p10 -
                          0.073512 * a3 * p - 0.2499 * a3 * p4 + 0.016932 * a3 * p7 - 0.00027707 * a3 * p10 +
                          0.048105 * a5 * p7 - 0.0065947 * a5 * p10 + 0.0016006 * a5 * p11 - 0.0071132 * a7 * p9 +
                          0.0022336 * a7 * p11 - 0.0004804 * a7 * p12);
        double y = clamp1(0.98592 - 0.62237 * p + 0.077875 * p2 - 0.0026929 * p5 + 0.4971 * a2 * p -
                          0.00032124 * a2 * p6 + 0.0000092491 * a4 * p10 + 0.051549 * a8 +
                          0.000000000000010727 * a10);
        // 90 maps each angle to itself. Other values spread the front 90 degrees over wrap_
        // degrees and squeeze the rest: at 180, an angle of 30 becomes 60. Dividing by edge() and
        // multiplying again keeps the relative distance to the edge.
        if (wrap_ != 90.0f) {
            double theta = std::atan2(x, y);
            double len = std::sqrt(x * x + y * y) / edge(theta);
            const double ref = wrap_ * kPi / 180.0;
            if (std::fabs(theta) < kQuarterPi) theta = theta * ref / (kPi / 2);
            else theta = kPi + (theta < 0 ? -1.0 : 1.0) * (kPi - std::fabs(theta)) * (ref - kTwoPi) / kThreeHalfPi;
            len *= edge(theta);
            x = clamp1(std::sin(theta) * len);
            y = clamp1(std::cos(theta) * len);
        }
        y = clamp1(y - shift_);
        // Scales the distance from the front edge: a depth of 2 moves y from 0.5 to 0.
        y = clamp1(1 - depth_ * (1 - y));
        if (focus_ != 0.0f) {
            const double theta = std::atan2(x, y), e = edge(theta);
            double len = std::min(std::sqrt(x * x + y * y) / e, 1.0);
            // A positive focus pushes sounds to the edge, a negative one to the centre: at a
            // length of 0.5, focus 0.1 gives 0.875 and -0.1 gives 0.125.
            len = focus_ > 0 ? 1 - std::pow(1 - len, 1 + 20 * focus_) : std::pow(len, 1 - 20 * focus_);
            x = clamp1(std::sin(theta) * len * e);
            y = clamp1(std::cos(theta) * len * e);
        }
        x *= front_sep_ * (1 + y) / 2 + rear_sep_ * (1 - y) / 2;
        const double gy = (y + 1) / 2 * 20, gx = x > 1 ? 20.0 : x < -1 ? 0.0 : (x + 1) / 2 * 20;
        // Capped at 19 so that row + 1 and col + 1 stay in the grid; a position of exactly 20
        // becomes cell 19 with a fraction of 1.
        const u32 row = std::min(static_cast<u32>(gy), 19u), col = std::min(static_cast<u32>(gx), 19u);
        const double fy = gy - row, fx = gx - col;
        const double amp = std::sqrt(aL * aL + aR * aR);
        const double phC = std::atan2(L.i + R.i, L.r + R.r);
        double keep = 1.0;
        // The LFE takes all of a bin below low_ and fades out towards high_, and the other
        // channels keep the rest: with low_ 0 and high_ 2, bin 1 is split in half.
        if (lfe_ && high_ > static_cast<float>(f)) {
            const float g = static_cast<float>(f) < low_
                                ? 1.0f
                                : (1.0f + std::cos((static_cast<float>(f) - low_) * static_cast<float>(kPi) /
                                                   (high_ - low_))) / 2.0f;
            channel_spec_[lfe][f] = {static_cast<float>(g * amp * std::cos(phC)), static_cast<float>(g * amp * std::sin(phC))};
            keep = 1.0 - g;
        } else {
            // Clears what the previous window left in this bin.
            channel_spec_[lfe][f] = {0, 0};
        }
        for (u32 c = 0; c < lfe; c++) {
            const auto& m = maps().g[setup_][c];
            const double gain = (1 - fx) * (1 - fy) * m[row][col] + fx * (1 - fy) * m[row][col + 1] +
                                (1 - fx) * fy * m[row + 1][col] + fx * fy * m[row + 1][col + 1];
            const s32 side = setup.maps[c].side;
            // Side channels keep the phase of their own input, and the centre takes that of the
            // sum.
            const double ph = side < 0 ? phL : side > 0 ? phR : phC;
            const double v = gain * amp * keep;
            channel_spec_[c][f] = {static_cast<float>(v * std::cos(ph)), static_cast<float>(v * std::sin(ph))};
        }
    }
    const u32 half = n_ / 2;
    // Moves the unfinished overlap half a window forward and clears the space behind it, because
    // the loop below adds to what is there.
    std::memmove(output_.data(), output_.data() + static_cast<size_t>(half) * channels_,
                 sizeof(float) * static_cast<size_t>(n_) * channels_);
    std::fill(output_.begin() + static_cast<size_t>(n_) * channels_, output_.end(), 0.0f);
    for (u32 c = 0; c < channels_; c++) {
        kiss_fftri(inverse_, channel_spec_[c].data(), time_.data());
        for (u32 k = 0; k < n_; k++) output_[static_cast<size_t>(half + k) * channels_ + c] += window_[k] * time_[k];
    }
}

} // namespace qor::audio
