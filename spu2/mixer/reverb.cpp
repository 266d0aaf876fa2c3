#include "spu2/mixer/reverb.h"

#include "spu2/dma/spu2_interrupts.h"
#include "spu2/mixer/reverb_resampler.h"
#include "spu2/mixer/reverb_steps.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_spu2 {
namespace {

int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// A product of a coefficient and a sample, shifted before it is added.
int32_t mul(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} * b) >> 15); }

// x mod d from a precomputed 64-bit reciprocal of d, exact for every 32-bit x and d.
uint32_t fastMod(uint32_t x, uint64_t magic, uint32_t d) {
    const uint64_t low = magic * x;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d) >> 64);
}

// The work-area addresses of the taps of channel `ch` at step t. While the registers and the area stay as
// they were, each offset moves one on from the last step's, until one reaches the area's size or its
// register sum wraps to 0: those steps are counted when the remainders are taken, and only step the
// addresses.
const uint32_t* tapAddresses(Spu2Core& c, uint32_t ch, uint32_t t, uint32_t size, uint64_t magic) {
    ReverbTaps& held = c.taps[ch];
    const bool onward = held.size == size && held.addressWrites == c.reverbAddrWrites && held.t + 1 == t &&
                        held.start == c.effectsStart && held.quiet > 0;
    held.t = t;
    if (onward) {
        --held.quiet;
#if defined(__SSE2__)
        const __m128i one = _mm_set1_epi32(1);
        const __m128i mask = _mm_set1_epi32(static_cast<int32_t>(kAddressMask));
        for (int q = 0; q < 4; ++q) {
            auto* at = reinterpret_cast<__m128i*>(held.addresses + 4 * q);
            _mm_store_si128(at, _mm_and_si128(_mm_add_epi32(_mm_load_si128(at), one), mask));
        }
#else
        for (uint32_t& a : held.addresses) a = (a + 1) & kAddressMask;
#endif
        return held.addresses;
    }
    const uint32_t* r = c.reverbAddr;
    auto reg = [&](int leftRegister) { return r[leftRegister + static_cast<int>(ch)]; };
    const uint32_t bases[kReverbTaps] = {reg(SAME_SRC_L), reg(SAME_DST_L), reg(SAME_DST_L) - 1, reg(DIFF_SRC_L),
                                         reg(DIFF_DST_L), reg(DIFF_DST_L) - 1, reg(COMB1_L), reg(COMB2_L),
                                         reg(COMB3_L), reg(COMB4_L), reg(APF1_DST_L), reg(APF1_DST_L) - r[APF1_SIZE],
                                         reg(APF2_DST_L), reg(APF2_DST_L) - r[APF2_SIZE]};
    held.size = size;
    held.addressWrites = c.reverbAddrWrites;
    held.start = c.effectsStart;
    uint32_t quiet = UINT32_MAX;
    for (int i = 0; i < kReverbTaps; ++i) {
        const uint32_t sum = bases[i] + t;
        const uint32_t offset = fastMod(sum, magic, size);
        held.addresses[i] = (c.effectsStart + offset) & kAddressMask;
        // Steps before the offset would reach the size, and before the sum would come round to 0.
        quiet = std::min(quiet, size - 1 - offset);
        if (sum != 0) quiet = std::min(quiet, (0u - sum) - 1);
    }
    held.quiet = quiet;
    return held.addresses;
}

void storeTwice(int16_t* channel, uint32_t pos, int16_t value) {
    channel[pos] = value;
    channel[pos + 64] = value;
}

// The work area's size, 0 when the reverb does nothing; keeps the reciprocal for it.
uint32_t workAreaSize(Spu2Core& c) {
    if (c.effectsStart >= c.effectsEnd) return 0;
    const uint32_t size = (c.effectsEnd & 0x3F0000) - (c.effectsStart & 0x3FFFFF) + 0x10000;
    if (size != 0 && size != c.modSize) {
        c.modSize = size;
        c.modMagic = UINT64_MAX / size + 1;
    }
    return size;
}

void countStep(Spu2Core& c, uint32_t sample) {
    c.reverbRun = sample == c.reverbLastSample + 1 ? std::min(c.reverbRun + 1, kUpsamplerSettled) : 0;
    c.reverbLastSample = sample;
}

// The coefficients and the effect switch, held apart from the core: sound memory's stores could alias them.
struct ReverbSettings {
    int32_t v[kReverbCoefficientCount];
    bool fxEnable;
    explicit ReverbSettings(const Spu2Core& c) : fxEnable(c.fxEnable != 0) {
        std::copy(std::begin(c.reverbCoef), std::end(c.reverbCoef), v);
    }
};

// The taps of one step of channel `ch` (`tap(i)` is tap i's word of sound memory) from its downsampled
// input `x`; with effects on the step also writes its four taps. Returns the step's output before the
// upsampler.
template <class Tap>
[[gnu::always_inline]] inline int16_t reverbStep(const ReverbSettings& settings, Tap&& tap, uint32_t ch, int32_t x) {
    const int32_t* v = settings.v;
    const int32_t comb = mul(v[COMB1_VOL], tap(6)) + mul(v[COMB2_VOL], tap(7)) + mul(v[COMB3_VOL], tap(8)) +
                         mul(v[COMB4_VOL], tap(9));
    const int32_t apf1Src = tap(11), apf2Src = tap(13);
    const int32_t apf1 = comb - mul(v[APF1_VOL], apf1Src);
    const int32_t y1 = apf1Src + mul(v[APF1_VOL], apf1);
    const int32_t apf2 = y1 - mul(v[APF2_VOL], apf2Src);
    const int32_t y = apf2Src + mul(v[APF2_VOL], apf2);

    if (settings.fxEnable) {
        // Taps 0-5: same source, same destination and the word before it, then the same for diff.
        const int32_t in = mul(ch == 0 ? v[IN_VOL_L] : v[IN_VOL_R], x);
        const int32_t samePrev = tap(2), diffPrev = tap(5);
        const int32_t same = samePrev + mul(v[IIR_VOL], in + mul(v[WALL_VOL], tap(0)) - samePrev);
        const int32_t diff = diffPrev + mul(v[IIR_VOL], in + mul(v[WALL_VOL], tap(3)) - diffPrev);
        tap(1) = clamp16(same);
        tap(4) = clamp16(diff);
        tap(10) = clamp16(apf1);
        tap(12) = clamp16(apf2);
    }
    return clamp16(y);
}

// Both channels' upsampled outputs from windows `up[0]`, `up[1]` (the step's channel `ch`): once settled,
// the step's channel has its outputs at the even taps and a zero at the centre, the other the reverse.
void upsample(const int16_t* const* up, uint32_t ch, bool settled, int32_t* out) {
    int16_t pair[2];
    if (settled) {
        pair[ch] = spu2ResampleUp(up[ch]);
        pair[ch ^ 1] = spu2ResampleUpCentre(up[ch ^ 1][19]);
    } else {
        spu2ResampleUpPair(up[0], up[1], pair);
    }
    out[0] = pair[0];
    out[1] = pair[1];
}

} // namespace

StereoSample spu2DoReverb(Spu2Instance& s, Spu2Core& c, int32_t left, int32_t right) {
    const uint32_t size = workAreaSize(c);
    if (size == 0) return {};
    countStep(c, s.sampleCount);
    const uint32_t pos = c.resamplePos;
    storeTwice(c.downBuf[0], pos, clamp16(left));
    storeTwice(c.downBuf[1], pos, clamp16(right));

    const uint32_t ch = s.sampleCount & 1;
    const uint32_t* a = tapAddresses(c, ch, s.sampleCount >> 1, size, c.modMagic);
    if (c.fxEnable) {
        const uint32_t start = c.effectsStart, end = c.effectsEnd;
        for (uint32_t k = 0; k < 2; ++k) {
            const Spu2Core& other = s.cores[k];
            const uint32_t irqa = other.IRQA;
            if (!other.irqEnable || irqa < start || irqa > end) continue;
            for (int i = 0; i < kReverbTaps; ++i) {
                if (a[i] == irqa) {
                    spu2RaiseIrq(s, k);
                    break;
                }
            }
        }
    }

    const int32_t x = spu2ResampleDown(&c.downBuf[ch][(pos + 25) & 63]);
    const int16_t y = reverbStep(ReverbSettings(c), [&](int i) -> int16_t& { return s.soundRam[a[i]]; }, ch, x);
    storeTwice(c.upBuf[ch], pos, y);
    storeTwice(c.upBuf[ch ^ 1], pos, 0);
    c.resamplePos = (pos + 1) & 63;
    const uint32_t w = (c.resamplePos + 25) & 63;
    const int16_t* up[2] = {&c.upBuf[0][w], &c.upBuf[1][w]};
    int32_t out[2];
    upsample(up, ch, c.reverbRun == kUpsamplerSettled, out);
    return {out[0], out[1]};
}

void spu2ReverbRun(Spu2Instance& s, Spu2Core& c, uint32_t first, uint32_t n, int32_t* const (&rows)[2]) {
    if (n == 0) return;
    const uint32_t size = workAreaSize(c);
    if (size == 0) {
        std::fill_n(rows[0], n, 0);
        std::fill_n(rows[1], n, 0);
        return;
    }
    // Each filter's history in a row: the ring's 64 entries from the oldest, then the run's. The
    // upsampler's last window reads one entry past the run, which weighs nothing.
    constexpr uint32_t kHistory = 64;
    alignas(16) int16_t down[2][kHistory + kMixBatchSamples + 8];
    alignas(16) int16_t up[2][kHistory + kMixBatchSamples + 8];
    const uint32_t pos = c.resamplePos;
    for (uint32_t ch = 0; ch < 2; ++ch) {
        for (uint32_t j = 0; j < kHistory; ++j) {
            down[ch][j] = c.downBuf[ch][(pos + j) & 63];
            up[ch][j] = c.upBuf[ch][(pos + j) & 63];
        }
        std::fill_n(up[ch] + kHistory + n, 8, 0);
    }
    for (uint32_t ch = 0; ch < 2; ++ch) {
        uint32_t t = 0;
#if defined(__SSE2__)
        // Saturating packs clamp as clamp16 does.
        for (; t + 8 <= n; t += 8) {
            auto four = [&](uint32_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[ch] + i)); };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&down[ch][kHistory + t]), _mm_packs_epi32(four(t), four(t + 4)));
        }
#endif
        for (; t < n; ++t) down[ch][kHistory + t] = clamp16(rows[ch][t]);
    }
    // Each channel steps at every other sample, from its first step `t0[ch]`: its downsampled inputs first.
    const uint32_t t0[2] = {first & 1, (first & 1) ^ 1};
    int16_t x[2][kMixBatchSamples / 2];
    uint32_t steps[2];
    for (uint32_t ch = 0; ch < 2; ++ch) {
        steps[ch] = t0[ch] < n ? (n - t0[ch] + 1) / 2 : 0;
        spu2ResampleDownEveryOther(&down[ch][t0[ch] + 25], steps[ch], x[ch]);
    }
    // Each channel's taps as its last recomputed (or held) step found them, and the steps since, which only
    // moved them one on each: no reload of the held addresses at every step. The work area lies inside sound
    // memory, so that the taps stay inside it until their remainders are taken again.
    alignas(16) uint32_t taps[2][16];
    int16_t* words[2][kReverbTaps];
    uint32_t since[2] = {}, onward[2] = {};
    bool found[2] = {};
    auto hold = [&](uint32_t ch) {
        ReverbTaps& held = c.taps[ch];
        for (int i = 0; i < 16; ++i) held.addresses[i] = (taps[ch][i] + since[ch]) & kAddressMask;
        held.t += since[ch];
        held.quiet = onward[ch];
    };
    const ReverbSettings settings(c);
    // The run's steps are one sample apart: after the first, the count only climbs to where it settles.
    countStep(c, first);
    const uint32_t settledFrom = std::min(n, kUpsamplerSettled - c.reverbRun);
    c.reverbRun = std::min(c.reverbRun + (n - 1), kUpsamplerSettled);
    c.reverbLastSample = first + n - 1;
    // How eight steps of each channel may go, kept while neither channel's taps are taken afresh and the
    // channels keep their order and distance.
    const bool eightAtOnce = spu2ReverbStepsHaveAvx2();
    uint32_t afresh = 0;
    struct {
        uint32_t afresh = ~0u, leader = 0, lead = 0;
        ReverbSteps plan = ReverbSteps::OneByOne;
    } known;
    auto plan = [&](uint32_t leader) {
        const uint32_t lead = since[leader] - since[leader ^ 1];
        if (known.afresh != afresh || known.leader != leader || known.lead != lead) {
            uint32_t at[2][kReverbTaps];
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kReverbTaps; ++i) at[ch][i] = (taps[ch][i] + since[ch] + 1) & kAddressMask;
            known = {afresh, leader, lead, spu2ReverbStepsPlan(at[leader], at[leader ^ 1], settings.fxEnable)};
        }
        return known.plan;
    };
    for (uint32_t t = 0; t < n;) {
        const uint32_t leader = (first + t) & 1;
        const ReverbSteps steps = eightAtOnce && t + 16 <= n && found[0] && found[1] && onward[0] >= 8 &&
                                          onward[1] >= 8
                                      ? plan(leader)
                                      : ReverbSteps::OneByOne;
        if (steps != ReverbSteps::OneByOne) {
            // Outputs by the order of the channels' steps: the leader's first.
            alignas(16) int16_t y[2][8];
            int16_t* at[2][kReverbTaps];
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kReverbTaps; ++i) at[ch][i] = words[ch][i] + since[ch] + 1;
            auto inputs = [&](uint32_t ch) { return &x[ch][(t + (ch ^ leader)) >> 1]; };
            if (steps == ReverbSteps::BothAtOnce) {
                spu2ReverbBothChannelsAvx2(settings.v, {at[0], at[1]}, settings.fxEnable, {inputs(0), inputs(1)},
                                           {y[leader], y[leader ^ 1]});
            } else {
                for (uint32_t h = 0; h < 2; ++h) {
                    const uint32_t ch = leader ^ h;
                    spu2ReverbEightStepsAvx2(settings.v, at[ch], ch, settings.fxEnable, inputs(ch), y[h]);
                }
            }
            for (uint32_t ch = 0; ch < 2; ++ch) {
                since[ch] += 8;
                onward[ch] -= 8;
            }
            // Each channel's outputs at its own steps, zeros at the other's.
            for (uint32_t h = 0; h < 2; ++h) {
                int16_t* to = &up[leader ^ h][kHistory + t];
                for (uint32_t k = 0; k < 8; ++k) {
                    to[2 * k + h] = y[h][k];
                    to[2 * k + (h ^ 1)] = 0;
                }
            }
            t += 16;
            continue;
        }
        const uint32_t sample = first + t;
        const uint32_t ch = sample & 1;
        if (found[ch] && onward[ch] > 0) {
            --onward[ch];
            ++since[ch];
        } else {
            if (found[ch]) hold(ch);
            const uint32_t* a = tapAddresses(c, ch, sample >> 1, size, c.modMagic);
            std::copy_n(a, 16, taps[ch]);
            for (int i = 0; i < kReverbTaps; ++i) words[ch][i] = &s.soundRam[a[i]];
            since[ch] = 0;
            onward[ch] = c.taps[ch].quiet;
            found[ch] = true;
            ++afresh;
        }
        int16_t* const* w = words[ch];
        const uint32_t j = since[ch];
        auto tap = [&](int i) -> int16_t& { return w[i][j]; };
        up[ch][kHistory + t] = reverbStep(settings, tap, ch, x[ch][t >> 1]);
        up[ch ^ 1][kHistory + t] = 0;
        ++t;
    }
    for (uint32_t ch = 0; ch < 2; ++ch)
        if (found[ch]) hold(ch);
    // Once settled, settled to the end of the run: each channel's outputs at its own steps through the whole
    // filter, at the other's through the centre alone.
    for (uint32_t t = 0; t < settledFrom; ++t) {
        const int16_t* windows[2] = {&up[0][t + 26], &up[1][t + 26]};
        int32_t pair[2];
        upsample(windows, (first + t) & 1, false, pair);
        rows[0][t] = pair[0];
        rows[1][t] = pair[1];
    }
    for (uint32_t ch = 0; ch < 2; ++ch) {
        const uint32_t from = settledFrom + ((t0[ch] ^ settledFrom) & 1);
        int16_t full[kMixBatchSamples / 2];
        const uint32_t count = from < n ? (n - from + 1) / 2 : 0;
        spu2ResampleUpEveryOther(&up[ch][from + 26], count, full);
        for (uint32_t j = 0; j < count; ++j) rows[ch][from + 2 * j] = full[j];
        const uint32_t centres = from == settledFrom + 1 ? settledFrom : from + 1;
        for (uint32_t t = centres; t < n; t += 2) rows[ch][t] = spu2ResampleUpCentre(up[ch][t + 45]);
    }
    // The rings keep the last 64 entries, each where its step stored it.
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = n; i < n + kHistory; ++i) {
            storeTwice(c.downBuf[ch], (pos + i) & 63, down[ch][i]);
            storeTwice(c.upBuf[ch], (pos + i) & 63, up[ch][i]);
        }
    c.resamplePos = (pos + n) & 63;
}

} // namespace qor_spu2
