#include "spu2/mixer/mix_run.h"

#include "spu2/dma/spu2_input.h"
#include "spu2/mixer/reverb.h"
#include "spu2/voices/voice_step.h"
#include "spu2/voices/volume_slide.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_spu2 {
namespace {

constexpr uint32_t kRow = kMixBatchSamples;

int32_t clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }
int32_t scale(int32_t v, int32_t volume) { return static_cast<int32_t>((int64_t{v} * volume) >> 15); }

// The words a core's reverb reads and writes, as one range above the mixer's areas; false when it may
// touch anything else. `used` is cleared when it touches nothing.
bool reverbArea(const Spu2Core& c, WordRange& area, bool& used) {
    used = false;
    if (c.effectsStart >= c.effectsEnd) return true;
    const uint32_t size = (c.effectsEnd & 0x3F0000) - (c.effectsStart & 0x3FFFFF) + 0x10000;
    if (size == 0) return true;
    if (size >= kSoundRamWords) return false;
    area.low = c.effectsStart & kAddressMask;
    area.high = area.low + size - 1;
    used = true;
    return area.low >= 0x2800 && area.high <= kAddressMask;
}

bool coresApart(const Spu2Instance& s) {
    if (s.irqEnabledCores != 0 || s.playMode == 2 || s.playMode == 4 || s.playMode == 8) return false;
    WordRange areas[2];
    bool used[2];
    for (uint32_t k = 0; k < 2; ++k)
        if (!spu2InputIdle(s.cores[k]) || !reverbArea(s.cores[k], areas[k], used[k])) return false;
    return !used[0] || !used[1] || areas[0].high < areas[1].low || areas[1].high < areas[0].low;
}

// Row entries [0, n) into the 512-word area at `base` from sample position `pos` on, wrapping at its end;
// each entry's low 16 bits, as a store of the sample keeps.
void storeRow(int16_t* ram, uint32_t base, uint32_t pos, const int32_t* row, uint32_t n) {
    for (uint32_t t = 0; t < n;) {
        const uint32_t at = (pos + t) & 511;
        const uint32_t m = std::min(n - t, 512 - at);
        int16_t* to = ram + base + at;
        const int32_t* from = row + t;
        uint32_t i = 0;
#if defined(__SSE2__)
        for (; i + 8 <= m; i += 8) {
            auto low = [&](uint32_t j) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j));
                return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
            };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packs_epi32(low(i), low(i + 4)));
        }
#endif
        for (; i < m; ++i) to[i] = static_cast<int16_t>(from[i]);
        t += m;
    }
}

// One side's rows through the run (left or right), each padded to a whole number of four.
struct SideRows {
    alignas(16) int32_t in[kRow], ext[kRow], dry[kRow], wet[kRow], master[kRow], rev[kRow], out[kRow];
};

// The gates of one side of a core's dry or wet path.
struct SideGates {
    int32_t input, external, voices;
};

SideGates sideGates(const CoreGates& g, int side) {
    return side == 0 ? SideGates{g.inputLeft, g.externalLeft, g.voicesLeft}
                     : SideGates{g.inputRight, g.externalRight, g.voicesRight};
}

#if defined(__SSE2__)
__m128i load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
void store(int32_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// Products of lanes that hold 16-bit values, exact in 32 bits, shifted as `scale` shifts them.
__m128i scale16(__m128i v, __m128i volume) {
    return _mm_srai_epi32(_mm_madd_epi16(v, _mm_and_si128(volume, _mm_set1_epi32(0xFFFF))), 15);
}

__m128i clampLanes(__m128i v) {
    const __m128i packed = _mm_packs_epi32(v, v);
    return _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
}

__m128i gated(__m128i v, int32_t gate) { return _mm_and_si128(v, _mm_set1_epi32(gate)); }
#endif

// Before the reverb: the input scaled, the voices' sums clamped and the reverb's input.
void beforeReverb(SideRows& r, const uint32_t* drySums, const uint32_t* wetSums, int32_t inputVolume,
                  SideGates wet, uint32_t n) {
    uint32_t t = 0;
#if defined(__SSE2__)
    const __m128i volume = _mm_set1_epi32(inputVolume);
    for (; t < n; t += 4) {
        const __m128i in = scale16(load(r.in + t), volume);
        const __m128i wetSum = clampLanes(load(wetSums + t));
        store(r.in + t, in);
        store(r.dry + t, clampLanes(load(drySums + t)));
        store(r.wet + t, wetSum);
        store(r.rev + t, _mm_add_epi32(_mm_add_epi32(gated(in, wet.input), gated(load(r.ext + t), wet.external)),
                                       gated(wetSum, wet.voices)));
    }
#endif
    for (; t < n; ++t) {
        r.in[t] = scale(r.in[t], inputVolume);
        r.dry[t] = clamp16(static_cast<int32_t>(drySums[t]));
        r.wet[t] = clamp16(static_cast<int32_t>(wetSums[t]));
        r.rev[t] = (wet.input & r.in[t]) + (wet.external & r.ext[t]) + (wet.voices & r.wet[t]);
    }
}

// After the reverb, whose outputs are in `rev`: the side's output.
void afterReverb(SideRows& r, int32_t effectVolume, SideGates dry, uint32_t n) {
    uint32_t t = 0;
#if defined(__SSE2__)
    const __m128i volume = _mm_set1_epi32(effectVolume);
    for (; t < n; t += 4) {
        const __m128i sum = _mm_add_epi32(
            _mm_add_epi32(gated(load(r.in + t), dry.input), gated(load(r.ext + t), dry.external)),
            _mm_add_epi32(gated(load(r.dry + t), dry.voices), scale16(load(r.rev + t), volume)));
        store(r.out + t, scale16(clampLanes(sum), load(r.master + t)));
    }
#endif
    for (; t < n; ++t) {
        const int32_t x = clamp16((dry.input & r.in[t]) + (dry.external & r.ext[t]) + (dry.voices & r.dry[t]) +
                                  scale(r.rev[t], effectVolume));
        r.out[t] = scale(x, r.master[t]);
    }
}

// Core `k`'s part of each of the run's `n` samples. Core 1 takes core 0's outputs from `core0`; its own go
// to the run's frames.
void mixCoreRun(Spu2Instance& s, uint32_t k, uint32_t n, SideRows (&rows)[2], const SideRows* core0) {
    Spu2Core& c = s.cores[k];
    const VoiceBatch& b = s.batch;
    const uint32_t padded = (n + 3) & ~3u;
    for (uint32_t t = 0; t < n; ++t) {
        const StereoSample input = spu2ReadIdleInput(s, k, (s.outPos + t) & 511);
        rows[0].in[t] = input.left;
        rows[1].in[t] = input.right;
    }
    // The master volumes step apart from the inputs; a fixed one holds its level through the run.
    if (((c.masterLeft.reg | c.masterRight.reg) & 0x8000) == 0) {
        std::fill_n(rows[0].master, n, c.masterLeft.level);
        std::fill_n(rows[1].master, n, c.masterRight.level);
    } else {
        for (uint32_t t = 0; t < n; ++t) {
            spu2UpdateVolumeSlide(c.masterLeft);
            spu2UpdateVolumeSlide(c.masterRight);
            rows[0].master[t] = c.masterLeft.level;
            rows[1].master[t] = c.masterRight.level;
        }
    }
    for (int side = 0; side < 2; ++side) {
        SideRows& r = rows[side];
        std::fill(r.in + n, r.in + padded, 0);
        std::fill(r.master + n, r.master + padded, 0);
        // Core 0's output may reach 0x8000, past 16 bits, but its product with a 16-bit volume fits 32.
        if (core0) {
            const int32_t* out = core0[side].out;
            const int32_t volume = c.AVOL[side];
            for (uint32_t t = 0; t < padded; ++t) r.ext[t] = (out[t] * volume) >> 15;
        } else {
            std::fill_n(r.ext, padded, 0);
        }
        beforeReverb(r, b.sums[k][side], b.sums[k][2 + side], c.BVOL[side], sideGates(c.wetGate, side), padded);
    }
    const uint32_t areas = k == 0 ? 0x1000 : 0x1800;
    for (int w = 0; w < 2; ++w)
        storeRow(s.soundRam, spu2VoiceMemoryArea(c, 1 + 2 * w), s.outPos, b.forMemory[k][w], n);
    for (int side = 0; side < 2; ++side) {
        storeRow(s.soundRam, areas + 0x200 * side, s.outPos, rows[side].dry, n);
        storeRow(s.soundRam, areas + 0x400 + 0x200 * side, s.outPos, rows[side].wet, n);
    }

    spu2ReverbRun(s, c, s.sampleCount, n, {rows[0].rev, rows[1].rev});
    for (int side = 0; side < 2; ++side) {
        SideRows& r = rows[side];
        std::fill(r.rev + n, r.rev + padded, 0);
        afterReverb(r, c.EVOL[side], sideGates(c.dryGate, side), padded);
        if (k == 0) storeRow(s.soundRam, side == 0 ? 0x800 : 0xA00, s.outPos, r.out, n);
    }
    if (k == 1)
        for (uint32_t t = 0; t < n; ++t) {
            s.batch.frames[t][0] = rows[0].out[t];
            s.batch.frames[t][1] = rows[1].out[t];
        }
}

} // namespace

bool spu2MixBatchedRun(Spu2Instance& s, uint32_t n) {
    if (!coresApart(s)) return false;
    SideRows core0[2], core1[2];
    mixCoreRun(s, 0, n, core0, nullptr);
    mixCoreRun(s, 1, n, core1, core0);
    s.outPos = static_cast<uint16_t>((s.outPos + n) & 511);
    return true;
}

} // namespace qor_spu2
