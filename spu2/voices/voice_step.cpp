#include "spu2/voices/voice_step.h"

#include "spu2/dma/spu2_interrupts.h"
#include "spu2/voices/adpcm_block.h"
#include "spu2/voices/envelope.h"
#include "spu2/voices/gauss_table.h"
#include "spu2/voices/voice_batch.h"
#include "spu2/voices/volume_slide.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_spu2 {
namespace {

// Only blocks above the mixer's own areas can stay decoded: those below are rewritten every sample.
constexpr uint32_t kFirstCachedWord = 0x2800;

// Four taps over four samples in a row, each product shifted before the sum.
int32_t interpolate(const Spu2Voice& v) {
    const GaussRow& row = kGaussTable[(v.pitchCounter >> 4) & 0xFF];
    const int16_t* x = &v.buffer[v.bufRead & 31];
#if defined(__SSE2__)
    const __m128i samples = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x));
    const __m128i taps = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.data()));
    const __m128i products = _mm_unpacklo_epi16(_mm_mullo_epi16(samples, taps), _mm_mulhi_epi16(samples, taps));
    __m128i sum = _mm_srai_epi32(products, 15);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
#else
    return ((row[0] * x[0]) >> 15) + ((row[1] * x[1]) >> 15) + ((row[2] * x[2]) >> 15) + ((row[3] * x[3]) >> 15);
#endif
}

// In a batched run (`b` set) a decode that another voice could see is refused (null), and the entry it
// replaces is kept for putting back.
const BlockCacheEntry* enterBlock(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, uint32_t address,
                                  VoiceBatch* b) {
    BlockCacheEntry& e = s.blockCache[(address >> 3) & (kBlockCacheEntries - 1)];
    if (e.valid && e.startPrev1 == v.prev1 && e.startPrev2 == v.prev2) {
        v.prev1 = e.samples[27];
        v.prev2 = e.samples[26];
        return &e;
    }
    if (b) {
        if (b->decodeCount == VoiceBatch::kMostDecodes || spu2BlockShared(*b, c, voice, address)) return nullptr;
        b->decoded[b->decodeCount] = &e;
        b->replaced[b->decodeCount++] = e;
    }
    if (address >= kFirstCachedWord) {
        e.valid = 1;
        e.startPrev1 = v.prev1;
        e.startPrev2 = v.prev2;
    }
    spu2DecodeBlock(&s.soundRam[address & 0xFFFF8], e.samples, v.prev1, v.prev2);
    return &e;
}

// In a batched run interrupt tests are left out: the plan found no interrupt address in the voice's reach.
template <bool kBatch>
void checkIrq(Spu2Instance& s, uint32_t address) {
    if constexpr (!kBatch) spu2CheckIrq(s, address);
}

// Takes the next data word's four samples into the ring and moves to the next word, or past the block end.
template <bool kBatch>
bool fetchWord(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, VoiceBatch* b) {
    const uint32_t a = v.nextAddr;
    if (v.envelope.phase != 0) {
        if (!v.block) {
            v.block = enterBlock(s, c, v, voice, a, b);
            if (kBatch && !v.block) return false;
        }
        const int16_t* src = v.block->samples + 4 * ((a - 1) & 7);
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t at = (v.bufWrite + j) & 31;
            v.buffer[at] = src[j];
            if (at < 4) v.buffer[at + 32] = src[j];
        }
    }
    v.bufWrite += 4;
    checkIrq<kBatch>(s, a);
    v.nextAddr = (a + 1) & kAddressMask;
    if ((a & 7) != 7) return true;
    if (v.loopFlags & 1) {
        c.ENDX |= 1u << voice;
        v.nextAddr = v.loopAddr;
        if (!(v.loopFlags & 2)) {
            v.envelope.level = 0;
            v.envelope.phase = 0;
        }
    }
    checkIrq<kBatch>(s, v.nextAddr);
    v.nextAddr = (v.nextAddr + 1) & kAddressMask;
    v.block = nullptr;
    return true;
}

// One sample of one voice up to its pitch step; `modSource` is the previous voice's output of this sample.
// False only in a batched run, at a refused decode.
template <bool kBatch>
bool stepVoice(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, int32_t modSource, uint32_t noiseOut,
               VoiceBatch* b, int32_t& forMemory) {
    spu2UpdateVolumeSlide(v.volLeft);
    spu2UpdateVolumeSlide(v.volRight);

    const uint32_t header = v.nextAddr & 0xFFFF8;
    checkIrq<kBatch>(s, header);
    const uint16_t h = static_cast<uint16_t>(s.soundRam[header]);
    v.loopFlags = static_cast<uint8_t>(h >> 8);
    if ((h & 0x400) && !v.fixedLoop) v.loopAddr = header;

    if (v.bufWrite - v.bufRead <= 12 && !fetchWord<kBatch>(s, c, v, voice, b)) return false;

    forMemory = 0;
    if (v.envelope.phase != 0) {
        const int32_t sample = v.noise ? static_cast<int16_t>(noiseOut) : interpolate(v);
        if (!spu2StepEnvelope(v.envelope)) {
            v.envelope.level = 0;
            v.envelope.phase = 0;
        }
        const auto o = static_cast<int32_t>((int64_t{sample} * v.envelope.level) >> 15);
        v.lastOut = o;
        forMemory = o;
    }

    int64_t p = v.pitch;
    if (voice != 0 && v.modulated)
        p = std::clamp<int64_t>((p * (int64_t{modSource} + 0x8000)) >> 15, 0, 0x3FFF);
    p = std::min<int64_t>(p, 0x3FFF);
    v.pitchCounter += static_cast<uint32_t>(p);
    v.bufRead += v.pitchCounter >> 12;
    v.pitchCounter &= 0xFFF;
    return true;
}

} // namespace

uint32_t spu2VoiceMemoryArea(const Spu2Core& c, int voice) {
    return (c.index == 0 ? 0x400u : 0xC00u) + (voice == 3 ? 0x200u : 0u);
}

int32_t spu2StepVoice(Spu2Instance& s, Spu2Core& c, int voice) {
    Spu2Voice& v = c.voices[voice];
    const int32_t modSource = voice != 0 ? c.voices[voice - 1].lastOut : 0;
    int32_t forMemory = 0;
    stepVoice<false>(s, c, v, voice, modSource, c.noiseOut, nullptr, forMemory);
    if (voice == 1 || voice == 3) {
        const uint32_t address = spu2VoiceMemoryArea(c, voice) + s.outPos;
        spu2CheckIrq(s, address);
        s.soundRam[address] = static_cast<int16_t>(forMemory);
    }
    return forMemory;
}

bool spu2StepVoiceBatch(Spu2Instance& s, Spu2Core& c, int voice, VoiceBatch& b, int32_t* lastOuts) {
    Spu2Voice& v = c.voices[voice];
    const uint32_t k = c.index;
    int32_t* memory = voice == 1 ? b.forMemory[k][0] : voice == 3 ? b.forMemory[k][1] : nullptr;
    for (uint32_t t = 0; t < b.samples; ++t) {
        int32_t o = 0;
        if (!stepVoice<true>(s, c, v, voice, lastOuts[t], b.noiseAt[k][t], &b, o)) return false;
        lastOuts[t] = v.lastOut;
        if (memory) memory[t] = o;
        const int32_t left = spu2VoiceSide(o, v.volLeft.level);
        const int32_t right = spu2VoiceSide(o, v.volRight.level);
        b.dryLeft[k][t] += static_cast<uint32_t>(left & v.dryLeft);
        b.dryRight[k][t] += static_cast<uint32_t>(right & v.dryRight);
        b.wetLeft[k][t] += static_cast<uint32_t>(left & v.wetLeft);
        b.wetRight[k][t] += static_cast<uint32_t>(right & v.wetRight);
    }
    return true;
}

void spu2KeyOnVoices(Spu2Core& c, uint32_t mask) {
    c.ENDX &= ~mask;
    for (int i = 0; i < kVoicesPerCore; ++i) {
        if (!(mask & (1u << i))) continue;
        Spu2Voice& v = c.voices[i];
        v.envelope.phase = 1;
        v.envelope.counter = 0;
        v.envelope.level = 0;
        v.fixedLoop = 0;
        v.loopFlags = 0;
        v.pitchCounter = 0;
        v.nextAddr = v.startAddr | 1;
        v.prev1 = v.prev2 = 0;
        v.block = nullptr;
        v.bufWrite = v.bufRead = 0;
    }
}

void spu2KeyOffVoices(Spu2Core& c, uint32_t mask) {
    for (int i = 0; i < kVoicesPerCore; ++i) {
        Spu2Voice& v = c.voices[i];
        if ((mask & (1u << i)) && v.envelope.phase != 0) {
            v.envelope.phase = 4;
            v.envelope.counter = 0;
        }
    }
}

} // namespace qor_spu2
