// A long mixed run of 48 voices with reverb, noise, pitch modulation, sweeps and keys written between
// steps: its frames and sound memory hash to the values this mixer has always given, stepped sample by
// sample or in runs, so a faster mixer is held to the same output bit for bit.
#include "spu2/clock/spu2_clock.h"
#include "spu2/instance/spu2_instance.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/qor_spu2.h"
#include "spu2/registers/register_decoder.h"
#include "tests/spu2/instance_rig.h"
#include "tests/spu2/random_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace qor_spu2 {
namespace {

// FNV-1a over bytes.
struct Hash {
    uint64_t value = 0xCBF29CE484222325ull;
    void add(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001B3ull;
    }
};

struct Outcome {
    uint64_t frames = 0, memory = 0;
    float loudest = 0;
};

class Rig : public spu2_test::InstanceRig {
public:
    using InstanceRig::InstanceRig;
    void advance(uint64_t cycles) {
        spu2Advance(s(), cycles);
        float frames[2 * 1024];
        while (uint64_t n = spu2PullFrames(s(), frames, 1024)) {
            frameHash_.add(frames, 2 * n * sizeof(float));
            for (uint64_t i = 0; i < 2 * n; ++i) loudest_ = std::max(loudest_, std::fabs(frames[i]));
        }
    }
    Outcome outcome() {
        Hash memory;
        memory.add(s().soundRam, sizeof(s().soundRam));
        for (const Spu2Core& c : s().cores) memory.add(&c.ENDX, sizeof(c.ENDX));
        return {frameHash_.value, memory.value, loudest_};
    }

private:
    Hash frameHash_;
    float loudest_ = 0;
};

Outcome longRun(bool exact) {
    std::mt19937 rng(2024);
    Rig r(exact);
    spu2_test::SceneOptions scene;
    scene.adsr1Mask = 0x7F7F;
    scene.drawStartOfStreams = false;
    scene.tapRange = 0x2000;
    scene.randomKeys = false;
    spu2_test::setUpScene(r, rng, scene);
    // About four seconds, in steps of every length, with keys, pitches and new stream blocks between.
    for (int step = 0; step < 400; ++step) {
        const uint32_t samples = step % 4 == 0 ? 1024 : 1 + rng() % 700;
        r.advance(768ull * samples + rng() % 768);
        const uint32_t core = rng() % 2, voice = rng() % 24;
        r.write(core * 0x400 + (rng() % 3 ? 0x1A0 : 0x1A4), static_cast<uint16_t>(rng()));
        r.write(core * 0x400 + voice * 0x10 + 0x4, static_cast<uint16_t>(rng() % 0x3FFF));
        spu2_test::fillBlocks(r, rng, 0x20000 + 8 * (rng() % 88), 8, 96);
    }
    return r.outcome();
}

TEST(MixOutputHash, LongRunGivesThePinnedFramesAndMemory) {
    for (bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "sample by sample" : "in runs");
        const Outcome o = longRun(exact);
        EXPECT_GT(o.loudest, 0.05f) << "the run should be loud enough for its hash to mean something";
        EXPECT_EQ(o.frames, 17633991267114867065ull);
        EXPECT_EQ(o.memory, 875583656139657571ull);
    }
}

} // namespace
} // namespace qor_spu2
