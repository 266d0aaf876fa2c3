// Mixing cost: voices playing a looping ADPCM tone through their envelopes, with and without reverb, in
// multiples of real time on one core.
#include "spu2/qor_spu2.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kSampleAddress = 0x10000;
constexpr uint32_t kBlocks = 64;

void write(uint32_t offset, uint16_t value) { qor_spu2_write16(kSpu2RegisterBase + offset, value); }

// A looping block run of noise-like nibbles with every filter in turn, so decoding is not trivial.
std::vector<uint8_t> loopingSample() {
    std::vector<uint8_t> bytes(16 * kBlocks);
    uint32_t seed = 12345;
    for (uint32_t b = 0; b < kBlocks; ++b) {
        uint8_t* block = &bytes[16 * b];
        block[0] = static_cast<uint8_t>(((b % 5) << 4) | 6);
        block[1] = b == 0 ? 0x04 : b == kBlocks - 1 ? 0x03 : 0x00;
        for (int i = 2; i < 16; ++i) {
            seed = seed * 1103515245 + 12345;
            block[i] = static_cast<uint8_t>(seed >> 16);
        }
    }
    return bytes;
}

void setUp(int voices, bool reverb) {
    qor_spu2_open();
    const std::vector<uint8_t> sample = loopingSample();
    write(0x1A8, kSampleAddress >> 16);
    write(0x1AA, kSampleAddress & 0xFFFF);
    qor_spu2_dma_write(0, sample.data(), static_cast<uint32_t>(sample.size()));
    qor_spu2_advance(24 * sample.size());
    for (int i = 0; i < voices; ++i) {
        const uint32_t core = i / 24, voice = i % 24, base = core * 0x400 + voice * 0x10;
        const uint32_t addr = core * 0x400 + 0x1C0 + voice * 0xC;
        write(base + 0x0, 0x1800);
        write(base + 0x2, 0x1800);
        write(base + 0x4, static_cast<uint16_t>(0x0800 + 97 * i)); // pitches around half rate to 1.5x
        write(base + 0x6, 0x0F0F);                                  // quick attack, slow decay
        write(base + 0x8, 0x5FC0);                                  // sustain decreasing slowly
        write(addr + 0x0, kSampleAddress >> 16);
        write(addr + 0x2, kSampleAddress & 0xFFFF);
    }
    for (uint32_t core = 0; core < 2; ++core) {
        const uint32_t c = core * 0x400, v = 0x760 + core * 0x28;
        write(v + 0x0, 0x3FFF);
        write(v + 0x2, 0x3FFF);
        if (reverb) {
            // A work area of 0x10000 words at the top of each core's half, with taps spread over it.
            const uint32_t start = 0x60000 + core * 0x20000;
            write(c + 0x2E0, static_cast<uint16_t>(start >> 16));
            write(c + 0x2E2, 0);
            write(c + 0x33C, static_cast<uint16_t>(start >> 16));
            const uint16_t taps[22] = {0x3E0, 0x230, 0x1F00, 0x1EF0, 0x1D00, 0x1CF0, 0x1B00, 0x1AF0, 0x1980, 0x1970, 0x1800,
                                       0x17F0, 0x1600, 0x15F0, 0x1400, 0x13F0, 0x1200, 0x11F0, 0x0F00, 0x0EF0, 0x0C00, 0x0BF0};
            for (int r = 0; r < 22; ++r) write(c + 0x2E4 + 4 * r + 2, taps[r]);
            const uint16_t coefs[10] = {0x7000, 0x5000, 0xB000, 0x4000, 0xC000, 0x6000, 0x5800, 0x5000, 0x8000, 0x8000};
            for (int k = 0; k < 10; ++k) write(v + 0x14 + 2 * k, coefs[k]);
            write(v + 0x4, 0x3000);
            write(v + 0x6, 0x3000);
            write(c + 0x19A, 0xC080); // effects on
        } else {
            // A work area that ends before it starts: the reverb does nothing at all.
            write(c + 0x2E0, 0x000F);
            write(c + 0x2E2, 0xFFF8);
            write(c + 0x33C, 0x0000);
        }
        write(c + 0x198, 0xFFF);
        // Every voice into the dry and the wet sums of both sides.
        for (uint32_t gate = 0x188; gate <= 0x196; gate += 4) {
            write(c + gate, 0xFFFF);
            write(c + gate + 2, 0x00FF);
        }
    }
    // Key-on bits gather until the next sample, so only the voices asked for are written: the others stay
    // silent and show what skipping them costs.
    const uint32_t mask0 = voices >= 24 ? 0xFFFFFF : (1u << voices) - 1;
    const uint32_t mask1 = voices > 24 ? (1u << (voices - 24)) - 1 : 0;
    write(0x1A0, mask0 & 0xFFFF);
    write(0x1A2, mask0 >> 16);
    write(0x400 + 0x1A0, mask1 & 0xFFFF);
    write(0x400 + 0x1A2, mask1 >> 16);
    qor_spu2_advance(768 * 4800); // past the attack
}

void BM_Mix(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const bool reverb = state.range(1) != 0;
    setUp(voices, reverb);
    std::vector<float> frames(2 * 1024);
    for (auto _ : state) {
        qor_spu2_advance(768 * 1024);
        while (qor_spu2_pull_output(frames.data(), 1024) != 0) {
        }
    }
    state.counters["x_realtime"] = benchmark::Counter(1024.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["s_per_sample"] =
        benchmark::Counter(1024.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    qor_spu2_close();
}

BENCHMARK(BM_Mix)->ArgNames({"voices", "reverb"})->ArgsProduct({{0, 1, 8, 24, 48}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
