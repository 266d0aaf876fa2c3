#include "spu2/mixer/reverb.h"

#include "spu2/dma/spu2_interrupts.h"
#include "spu2/mixer/reverb_resampler.h"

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

} // namespace

StereoSample spu2DoReverb(Spu2Instance& s, Spu2Core& c, int32_t left, int32_t right) {
    const uint32_t start = c.effectsStart;
    const uint32_t end = c.effectsEnd;
    if (start >= end) return {};
    const uint32_t size = (end & 0x3F0000) - (start & 0x3FFFFF) + 0x10000;
    if (size == 0) return {};

    if (size != c.modSize) {
        c.modSize = size;
        c.modMagic = UINT64_MAX / size + 1;
    }
    const uint64_t magic = c.modMagic;

    c.reverbRun = s.sampleCount == c.reverbLastSample + 1 ? std::min(c.reverbRun + 1, kUpsamplerSettled) : 0;
    c.reverbLastSample = s.sampleCount;
    const uint32_t pos = c.resamplePos;
    storeTwice(c.downBuf[0], pos, clamp16(left));
    storeTwice(c.downBuf[1], pos, clamp16(right));

    const uint32_t ch = s.sampleCount & 1;
    const uint32_t t = s.sampleCount >> 1;
    const uint32_t* a = tapAddresses(c, ch, t, size, magic);
    const uint32_t sameSrc = a[0], sameDst = a[1], samePrev = a[2], diffSrc = a[3], diffDst = a[4], diffPrev = a[5];
    const uint32_t comb1 = a[6], comb2 = a[7], comb3 = a[8], comb4 = a[9];
    const uint32_t apf1Dst = a[10], apf1Src = a[11], apf2Dst = a[12], apf2Src = a[13];

    if (c.fxEnable) {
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
    const int16_t* m = s.soundRam;
    const int16_t* v = c.reverbCoef;
    const int32_t comb = mul(v[COMB1_VOL], m[comb1]) + mul(v[COMB2_VOL], m[comb2]) + mul(v[COMB3_VOL], m[comb3]) +
                         mul(v[COMB4_VOL], m[comb4]);
    const int32_t apf1 = comb - mul(v[APF1_VOL], m[apf1Src]);
    const int32_t y1 = m[apf1Src] + mul(v[APF1_VOL], apf1);
    const int32_t apf2 = y1 - mul(v[APF2_VOL], m[apf2Src]);
    const int32_t y = m[apf2Src] + mul(v[APF2_VOL], apf2);

    if (c.fxEnable) {
        const int32_t in = mul(ch == 0 ? v[IN_VOL_L] : v[IN_VOL_R], x);
        const int32_t same = m[samePrev] + mul(v[IIR_VOL], in + mul(v[WALL_VOL], m[sameSrc]) - m[samePrev]);
        const int32_t diff = m[diffPrev] + mul(v[IIR_VOL], in + mul(v[WALL_VOL], m[diffSrc]) - m[diffPrev]);
        s.soundRam[sameDst] = clamp16(same);
        s.soundRam[diffDst] = clamp16(diff);
        s.soundRam[apf1Dst] = clamp16(apf1);
        s.soundRam[apf2Dst] = clamp16(apf2);
    }

    storeTwice(c.upBuf[ch], pos, clamp16(y));
    storeTwice(c.upBuf[ch ^ 1], pos, 0);
    c.resamplePos = (pos + 1) & 63;
    const uint32_t w = (c.resamplePos + 25) & 63;
    int16_t up[2];
    if (c.reverbRun == kUpsamplerSettled) {
        // This step's channel has its outputs at the even taps and a zero at the centre; the other channel
        // the reverse.
        up[ch] = spu2ResampleUp(&c.upBuf[ch][w]);
        up[ch ^ 1] = spu2ResampleUpCentre(c.upBuf[ch ^ 1][w + 19]);
    } else {
        spu2ResampleUpPair(&c.upBuf[0][w], &c.upBuf[1][w], up);
    }
    return {up[0], up[1]};
}

} // namespace qor_spu2
