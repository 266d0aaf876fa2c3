// A long mixed run of 48 voices with reverb, noise, pitch modulation, sweeps and keys written between
// steps: its frames and sound memory hash to the values this mixer has always given, stepped sample by
// sample or in runs, so a faster mixer is held to the same output bit for bit.
#include "spu2/clock/spu2_clock.h"
#include "spu2/instance/spu2_instance.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/qor_spu2.h"
#include "spu2/registers/register_decoder.h"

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

class Rig {
public:
    explicit Rig(bool exact) : s_(std::make_unique<Spu2Instance>()) {
        s_->ring.reset(new float[2 * kRingFrames]());
        spu2ResetHardware(*s_);
        s_->exactMix = exact;
    }
    void write(uint32_t offset, uint16_t value) { spu2WriteRegister(*s_, kSpu2RegisterBase + offset, value); }
    void poke(uint32_t address, int16_t value) {
        s_->soundRam[address] = value;
        s_->blockCache[address >> 3].valid = 0;
    }
    void advance(uint64_t cycles) {
        spu2Advance(*s_, cycles);
        float frames[2 * 1024];
        while (uint64_t n = spu2PullFrames(*s_, frames, 1024)) {
            frameHash_.add(frames, 2 * n * sizeof(float));
            for (uint64_t i = 0; i < 2 * n; ++i) loudest_ = std::max(loudest_, std::fabs(frames[i]));
        }
    }
    Outcome outcome() {
        Hash memory;
        memory.add(s_->soundRam, sizeof(s_->soundRam));
        for (const Spu2Core& c : s_->cores) memory.add(&c.ENDX, sizeof(c.ENDX));
        return {frameHash_.value, memory.value, loudest_};
    }

private:
    std::unique_ptr<Spu2Instance> s_;
    Hash frameHash_;
    float loudest_ = 0;
};

void fillBlocks(Rig& r, std::mt19937& rng, uint32_t address, uint32_t blocks, uint32_t loopBlocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t at = address + 8 * b;
        uint8_t flags = 0;
        if (b % loopBlocks == 0) flags |= 0x04;
        if (b % loopBlocks == loopBlocks - 1) flags |= (rng() % 4 == 0) ? 0x01 : 0x03;
        r.poke(at, static_cast<int16_t>((flags << 8) | (rng() % 5) << 4 | (rng() % 13)));
        for (uint32_t w = 1; w < 8; ++w) r.poke(at + w, static_cast<int16_t>(rng()));
    }
}

Outcome longRun(bool exact) {
    std::mt19937 rng(2024);
    Rig r(exact);
    fillBlocks(r, rng, 0x10000, 48, 16);
    fillBlocks(r, rng, 0x20000, 96, 96);
    fillBlocks(r, rng, 0x30000, 96, 3);
    for (uint32_t core = 0; core < 2; ++core) {
        const uint32_t c = core * 0x400, vol = 0x760 + core * 0x28;
        for (uint32_t i = 0; i < 24; ++i) {
            const uint32_t base = c + i * 0x10, addr = c + 0x1C0 + i * 0xC;
            r.write(base + 0x0, rng() % 3 == 0 ? static_cast<uint16_t>(0x8000 | (rng() & 0x7F7F)) : rng() & 0x3FFF);
            r.write(base + 0x2, static_cast<uint16_t>(rng() & 0x7FFF));
            r.write(base + 0x4, static_cast<uint16_t>(rng() % 8 == 0 ? rng() : rng() % 0x3000));
            r.write(base + 0x6, static_cast<uint16_t>(rng() & 0x7F7F));
            r.write(base + 0x8, static_cast<uint16_t>(rng()));
            const uint32_t start = (i % 6 == 5 ? 0x20000 + 0x100 * (i / 6) * (core + 1)
                                               : (rng() % 2 ? 0x10000 : 0x30000) + 8 * (rng() % 48));
            r.write(addr + 0x0, static_cast<uint16_t>(start >> 16));
            r.write(addr + 0x2, static_cast<uint16_t>(start & 0xFFFF));
        }
        r.write(c + 0x180, static_cast<uint16_t>(rng()));
        r.write(c + 0x182, static_cast<uint16_t>(rng() & 0xFF));
        r.write(c + 0x184, static_cast<uint16_t>(rng() & rng() & rng()));
        for (uint32_t g = 0x188; g <= 0x196; g += 2) r.write(c + g, static_cast<uint16_t>(rng()));
        r.write(c + 0x198, 0xFFF);
        r.write(vol + 0x0, 0x3FFF);
        r.write(vol + 0x2, 0x3FFF);
        r.write(vol + 0x4, 0x2000);
        r.write(vol + 0x6, 0x2000);
        for (uint32_t k = 0; k < 10; ++k) r.write(vol + 0x14 + 2 * k, static_cast<uint16_t>(rng()));
        const uint32_t area = 0x60000 + core * 0x20000;
        r.write(c + 0x2E0, static_cast<uint16_t>(area >> 16));
        r.write(c + 0x2E2, 0);
        r.write(c + 0x33C, static_cast<uint16_t>((area >> 16) + 1));
        for (uint32_t k = 0; k < 22; ++k) r.write(c + 0x2E4 + 4 * k + 2, static_cast<uint16_t>(rng() % 0x2000));
        r.write(c + 0x19A, static_cast<uint16_t>(0x8000 | (rng() % 0x40) << 8 | 0x80));
        r.write(c + 0x1A0, 0xFFFF);
        r.write(c + 0x1A2, 0x00FF);
    }
    // About four seconds, in steps of every length, with keys, pitches and new stream blocks between.
    for (int step = 0; step < 400; ++step) {
        const uint32_t samples = step % 4 == 0 ? 1024 : 1 + rng() % 700;
        r.advance(768ull * samples + rng() % 768);
        const uint32_t core = rng() % 2, voice = rng() % 24;
        r.write(core * 0x400 + (rng() % 3 ? 0x1A0 : 0x1A4), static_cast<uint16_t>(rng()));
        r.write(core * 0x400 + voice * 0x10 + 0x4, static_cast<uint16_t>(rng() % 0x3FFF));
        fillBlocks(r, rng, 0x20000 + 8 * (rng() % 88), 8, 96);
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
