// A random scene of both cores' 48 voices with reverb, noise, pitch modulation and sweeps, written into any
// rig that has `write(register offset, value)` and `poke(sound memory address, value)`. The options keep each
// test's own draws from the generator, so a pinned result stays what it was.
#pragma once

#include <cstdint>
#include <random>

namespace spu2_test {

struct SceneOptions {
    uint16_t adsr1Mask = 0xFFFF;
    bool drawStartOfStreams = true; // draw a sample start for the streamed voices too, then replace it
    bool lowMemory = false;         // some voices play from the mixer's own areas
    bool loopAddresses = false;     // some voices get a loop address of their own
    bool reverbOverSamples = false; // the work area lies over the samples
    uint16_t tapRange = 0x800;
    bool interrupts = false;
    bool randomKeys = true; // else every voice is keyed on
};

// Random blocks with every filter and shift; loop flags on the last block of every run of `loopBlocks`.
template <class Rig>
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

// A sample shared by many voices, streams of their own for a few, and every core register the mix reads.
template <class Rig>
void setUpScene(Rig& r, std::mt19937& rng, const SceneOptions& o) {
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
            r.write(base + 0x6, static_cast<uint16_t>(rng() & o.adsr1Mask));
            r.write(base + 0x8, static_cast<uint16_t>(rng()));
            const bool stream = i % 6 == 5;
            uint32_t start = 0;
            if (!stream || o.drawStartOfStreams) start = (rng() % 2 ? 0x10000 : 0x30000) + 8 * (rng() % 48);
            if (stream) start = 0x20000 + 0x100 * (i / 6) * (core + 1);
            if (o.lowMemory && i % 5 == 0) start = 8 * (rng() % 0x500);
            r.write(addr + 0x0, static_cast<uint16_t>(start >> 16));
            r.write(addr + 0x2, static_cast<uint16_t>(start & 0xFFFF));
            if (o.loopAddresses && rng() % 4 == 0) {
                const uint32_t loop = 0x30000 + 8 * (rng() % 96);
                r.write(addr + 0x4, static_cast<uint16_t>(loop >> 16));
                r.write(addr + 0x6, static_cast<uint16_t>(loop & 0xFFFF));
            }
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
        const uint32_t area = o.reverbOverSamples ? 0x30000 + core * 0x100 : 0x60000 + core * 0x20000;
        r.write(c + 0x2E0, static_cast<uint16_t>(area >> 16));
        r.write(c + 0x2E2, static_cast<uint16_t>(area & 0xFFFF));
        r.write(c + 0x33C, static_cast<uint16_t>((area >> 16) + (o.reverbOverSamples ? 0 : 1)));
        for (uint32_t k = 0; k < 22; ++k) r.write(c + 0x2E4 + 4 * k + 2, static_cast<uint16_t>(rng() % o.tapRange));
        const uint16_t noiseClock = static_cast<uint16_t>((rng() % 0x40) << 8);
        r.write(c + 0x19A, static_cast<uint16_t>(0x8000 | noiseClock | 0x80 | (o.interrupts ? 0x40 : 0)));
        if (o.interrupts) {
            const uint32_t irqa = 0x10000 + rng() % 0x300;
            r.write(c + 0x19C, static_cast<uint16_t>(irqa >> 16));
            r.write(c + 0x19E, static_cast<uint16_t>(irqa & 0xFFFF));
        }
        if (o.randomKeys) {
            r.write(c + 0x1A0, static_cast<uint16_t>(rng() | 0x3));
            r.write(c + 0x1A2, static_cast<uint16_t>(rng() & 0xFF));
        } else {
            r.write(c + 0x1A0, 0xFFFF);
            r.write(c + 0x1A2, 0x00FF);
        }
    }
}

} // namespace spu2_test
