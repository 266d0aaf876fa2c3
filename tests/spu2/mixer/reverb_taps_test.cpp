// The reverb's tap positions, stepped on from one sample to the next, against positions taken afresh every
// sample: the same memory and frames, also where the register sums wrap past 2^32 over a work area whose
// size does not divide 2^32. And the upsampler that filters one channel and takes the other's centre once
// the steps have settled, against both channels filtered every sample, across pauses that unsettle it.
#include "spu2/clock/spu2_clock.h"
#include "spu2/instance/spu2_instance.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/qor_spu2.h"
#include "spu2/registers/register_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace qor_spu2 {
namespace {

struct Area {
    const char* name;
    uint16_t startHigh, startLow, endHigh;
    uint32_t firstSum; // every address register starts near this
};
void PrintTo(const Area& a, std::ostream* os) { *os << a.name; }

class Rig {
public:
    Rig() : s_(std::make_unique<Spu2Instance>()) {
        s_->ring.reset(new float[2 * kRingFrames]());
        spu2ResetHardware(*s_);
    }
    Spu2Instance& s() { return *s_; }
    void write(uint32_t offset, uint16_t value) { spu2WriteRegister(*s_, kSpu2RegisterBase + offset, value); }
    std::vector<float> frames() {
        std::vector<float> out(2 * kRingFrames);
        out.resize(2 * spu2PullFrames(*s_, out.data(), kRingFrames));
        return out;
    }

private:
    std::unique_ptr<Spu2Instance> s_;
};

void setUp(Rig& r, const Area& a) {
    std::mt19937 rng(99);
    for (uint32_t w = 0x40000; w < 0x80000; ++w) r.s().soundRam[w] = static_cast<int16_t>(rng());
    r.write(0x2E0, a.startHigh);
    r.write(0x2E2, a.startLow);
    r.write(0x33C, a.endHigh);
    for (uint32_t k = 0; k < 22; ++k) {
        const uint32_t sum = a.firstSum + 0x40 * k;
        r.write(0x2E4 + 4 * k, static_cast<uint16_t>(sum >> 16));
        r.write(0x2E4 + 4 * k + 2, static_cast<uint16_t>(sum));
    }
    for (uint32_t k = 0; k < 10; ++k) r.write(0x760 + 0x14 + 2 * k, static_cast<uint16_t>(rng()));
    r.write(0x760 + 0x4, 0x7FFF);
    r.write(0x760 + 0x6, 0x7FFF);
    r.write(0x760 + 0x0, 0x3FFF);
    r.write(0x760 + 0x2, 0x3FFF);
    r.write(0x400 + 0x198, 0xFFC);
    r.write(0x788 + 0x0, 0x3FFF);
    r.write(0x788 + 0x2, 0x3FFF);
    r.write(0x19A, 0x8080); // effects on
}

class ReverbTapsTest : public testing::TestWithParam<Area> {};

TEST_P(ReverbTapsTest, SteppedPositionsEqualFreshOnes) {
    Rig stepped, fresh;
    setUp(stepped, GetParam());
    setUp(fresh, GetParam());
    // 3,000 samples: the sums near 2^32 pass it after about 2,000.
    for (int t = 0; t < 3000; ++t) {
        spu2Advance(stepped.s(), kCyclesPerSample);
        for (ReverbTaps& taps : fresh.s().cores[0].taps) taps.size = 0;
        spu2Advance(fresh.s(), kCyclesPerSample);
    }
    ASSERT_EQ(0, std::memcmp(stepped.s().soundRam, fresh.s().soundRam, sizeof(stepped.s().soundRam)));
    const std::vector<float> a = stepped.frames(), b = fresh.frames();
    ASSERT_EQ(a.size(), 6000u);
    EXPECT_EQ(a, b);
    bool loud = false;
    for (float f : a) loud = loud || f != 0.0f;
    EXPECT_TRUE(loud) << "the reverb should return something";
}

TEST(ReverbUpsampler, SettledShortcutEqualsBothChannelsFiltered) {
    const Area area{"odd_size", 0x6, 0x1000, 0x7, 0x00001234};
    Rig settled, filtered;
    setUp(settled, area);
    setUp(filtered, area);
    std::mt19937 rng(7);
    for (int t = 0; t < 4000; ++t) {
        // An empty work area for a few samples now and then: the reverb pauses, the samples run on.
        const bool pause = t % 500 >= 497 - static_cast<int>(rng() % 2);
        for (Rig* r : {&settled, &filtered}) {
            r->write(0x33C, pause ? 0x5 : area.endHigh);
            r->s().soundRam[0x2000 + r->s().outPos] = static_cast<int16_t>(t * 977);
        }
        filtered.s().cores[0].reverbRun = 0;
        spu2Advance(settled.s(), kCyclesPerSample);
        spu2Advance(filtered.s(), kCyclesPerSample);
    }
    ASSERT_EQ(0, std::memcmp(settled.s().soundRam, filtered.s().soundRam, sizeof(settled.s().soundRam)));
    const std::vector<float> a = settled.frames(), b = filtered.frames();
    ASSERT_EQ(a.size(), 8000u);
    EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, ReverbTapsTest,
    testing::Values(Area{"size_divides_2_32_sums_wrap", 0x6, 0x0000, 0x6, 0xFFFFFC00},
                    Area{"odd_size_sums_wrap", 0x6, 0x1000, 0x7, 0xFFFFFC00},
                    Area{"odd_size_sums_low", 0x6, 0x1000, 0x7, 0x00001234},
                    Area{"offsets_reach_the_area_end", 0x6, 0x0000, 0x6, 0x0000FA00}),
    [](const testing::TestParamInfo<Area>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qor_spu2
