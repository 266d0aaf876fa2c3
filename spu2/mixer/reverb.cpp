#include "spu2/mixer/reverb.h"

#include "spu2/dma/spu2_interrupts.h"
#include "spu2/mixer/reverb_resampler.h"

#include <algorithm>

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

    const uint32_t pos = c.resamplePos;
    storeTwice(c.downBuf[0], pos, clamp16(left));
    storeTwice(c.downBuf[1], pos, clamp16(right));

    const uint32_t ch = s.sampleCount & 1;
    const uint32_t t = s.sampleCount >> 1;
    const uint32_t* r = c.reverbAddr;
    auto reg = [&](int leftRegister) { return r[leftRegister + static_cast<int>(ch)]; };
    auto at = [&](uint32_t x) { return (start + fastMod(x, magic, size)) & kAddressMask; };

    const uint32_t sameSrc = at(reg(SAME_SRC_L) + t);
    const uint32_t sameDst = at(reg(SAME_DST_L) + t);
    const uint32_t samePrev = at(reg(SAME_DST_L) + t - 1);
    const uint32_t diffSrc = at(reg(DIFF_SRC_L) + t);
    const uint32_t diffDst = at(reg(DIFF_DST_L) + t);
    const uint32_t diffPrev = at(reg(DIFF_DST_L) + t - 1);
    const uint32_t comb1 = at(reg(COMB1_L) + t);
    const uint32_t comb2 = at(reg(COMB2_L) + t);
    const uint32_t comb3 = at(reg(COMB3_L) + t);
    const uint32_t comb4 = at(reg(COMB4_L) + t);
    const uint32_t apf1Dst = at(reg(APF1_DST_L) + t);
    const uint32_t apf1Src = at(reg(APF1_DST_L) - r[APF1_SIZE] + t);
    const uint32_t apf2Dst = at(reg(APF2_DST_L) + t);
    const uint32_t apf2Src = at(reg(APF2_DST_L) - r[APF2_SIZE] + t);

    if (c.fxEnable) {
        for (uint32_t k = 0; k < 2; ++k) {
            const Spu2Core& other = s.cores[k];
            const uint32_t irqa = other.IRQA;
            if (!other.irqEnable || irqa < start || irqa > end) continue;
            for (uint32_t a : {sameSrc, sameDst, samePrev, diffSrc, diffDst, diffPrev, comb1, comb2, comb3, comb4,
                               apf1Dst, apf1Src, apf2Dst, apf2Src}) {
                if (a == irqa) {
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
    return {spu2ResampleUp(&c.upBuf[0][w]), spu2ResampleUp(&c.upBuf[1][w])};
}

} // namespace qor_spu2
