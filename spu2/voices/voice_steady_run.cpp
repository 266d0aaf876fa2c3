#include "spu2/voices/voice_steady_run.h"

#include "spu2/voices/envelope.h"
#include "spu2/voices/gauss_interpolate.h"
#include "spu2/voices/voice_steady_loop.h"
#include "spu2/voices/voice_step.h"
#include "spu2/voices/voice_walk.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor_spu2 {
namespace {

// The buffered samples before the run, then four per fetch: one fetch per sample at most.
constexpr uint32_t kRowLength = kMostSteadyGap + 4 * kMixBatchSamples + 8;

// The fetches of the run in order, decoding into `row` while the voice sounds.
class SteadyWalk {
public:
    SteadyWalk(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, VoiceBatch& b, int16_t* row, uint32_t gap)
        : s_(s), c_(c), v_(v), voice_(voice), b_(b), row_(row), gap_(gap), block_(v.block) {
        walk_.nextAddr = v.nextAddr;
        walk_.loopAddr = v.loopAddr;
        walk_.loopFlags = v.loopFlags;
        walk_.fixedLoop = v.fixedLoop != 0;
    }

    // The next `count` fetches; those from index `decoding` on decode nothing. False when a decode was refused.
    bool fetch(uint32_t count, uint32_t decoding) {
        while (count > 0) {
            spu2ReadBlockHeader(s_.soundRam, walk_);
            const uint32_t word = walk_.nextAddr & 7;
            const uint32_t inBlock = std::min(count, 8 - word);
            const uint32_t decoded = stoppedAt_ == kNever && done_ < decoding ? std::min(inBlock, decoding - done_) : 0;
            if (decoded > 0) {
                if (!block_) {
                    block_ = spu2EnterBlock(s_, c_, v_, voice_, walk_.nextAddr, &b_);
                    if (!block_) return false;
                }
                // A data word's four samples at a time: fixed-size copies, no call.
                const int16_t* from = block_->samples + 4 * (word - 1);
                int16_t* to = row_ + gap_ + 4 * done_;
                for (uint32_t f = 0; f < decoded; ++f) std::memcpy(to + 4 * f, from + 4 * f, 8);
                sounded_ = done_ + decoded;
            }
            const bool stoppedBefore = walk_.stopped;
            spu2FetchInBlock(walk_, inBlock);
            if (walk_.leftBlock) {
                block_ = nullptr;
                walk_.leftBlock = false;
                left_ = true;
            }
            // A loop end without repeat that this voice reached sounding stops it at that fetch.
            if (walk_.stopped && !stoppedBefore && decoded == inBlock) stoppedAt_ = done_ + inBlock - 1;
            done_ += inBlock;
            count -= inBlock;
        }
        return true;
    }
    void readHeader() { spu2ReadBlockHeader(s_.soundRam, walk_); }

    static constexpr uint32_t kNever = ~0u;
    const VoiceWalk& walk() const { return walk_; }
    const BlockCacheEntry* block() const { return block_; }
    bool leftBlock() const { return left_; }
    uint32_t stoppedAt() const { return stoppedAt_; } // the fetch that stopped the voice
    uint32_t sounded() const { return sounded_; }     // fetches that decoded

private:
    Spu2Instance& s_;
    Spu2Core& c_;
    Spu2Voice& v_;
    int voice_;
    VoiceBatch& b_;
    int16_t* row_;
    uint32_t gap_;
    VoiceWalk walk_;
    const BlockCacheEntry* block_;
    uint32_t done_ = 0, sounded_ = 0, stoppedAt_ = kNever;
    bool left_ = false;
};

// Interpolated samples, enveloped samples and their sides all fit 16 bits, so that 16-bit products give
// them exactly: every row's taps weigh less than 1.0 in all.
constexpr bool rowsWeighUnderOne() {
    for (const GaussRow& r : kGaussTable) {
        int32_t weight = 0;
        for (int16_t tap : r) weight += tap < 0 ? -tap : tap;
        if (weight > 32767) return false;
    }
    return true;
}
static_assert(rowsWeighUnderOne());

#if defined(__SSE2__)
// Exact 32-bit products of the 16-bit lanes 0-3 of `a` and `b`, shifted right by 15.
inline __m128i mulShift15(__m128i a, __m128i b) {
    return _mm_srai_epi32(_mm_unpacklo_epi16(_mm_mullo_epi16(a, b), _mm_mulhi_epi16(a, b)), 15);
}

// The 32-bit products of two samples' four taps each (samples in the low and high halves), shifted.
inline void tapProducts(__m128i x, __m128i taps, __m128i& low, __m128i& high) {
    const __m128i lo = _mm_mullo_epi16(x, taps), hi = _mm_mulhi_epi16(x, taps);
    low = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 15);
    high = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 15);
}

inline __m128i pairOf(const int16_t* a, const int16_t* b) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
}

// Four samples' interpolations, one lane each, from their rows and phases.
inline __m128i interpolateFour(const int16_t* row, uint32_t position, uint32_t p) {
    const uint32_t q[4] = {position, position + p, position + 2 * p, position + 3 * p};
    auto taps = [&](int i) { return kGaussTable[(q[i] >> 4) & 0xFF].data(); };
    auto at = [&](int i) { return row + (q[i] >> 12); };
    __m128i p0, p1, p2, p3;
    tapProducts(pairOf(at(0), at(1)), pairOf(taps(0), taps(1)), p0, p1);
    tapProducts(pairOf(at(2), at(3)), pairOf(taps(2), taps(3)), p2, p3);
    // Transposed sums: lane i adds the four products of sample i.
    const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(p0, p1), _mm_unpackhi_epi32(p0, p1));
    const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(p2, p3), _mm_unpackhi_epi32(p2, p3));
    return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

inline __m128i to16(__m128i v) { return _mm_packs_epi32(v, v); }
#endif

// Envelope steps from the envelope's state for samples [0, n): each sample's level, and the sample whose
// step ended the voice (its level 0), or n. Between level changes a step that would pass no target only
// moves the counter, so such steps are taken together. `flat` is set, and `levels` left, when the level
// holds through all n.
uint32_t envelopeLevels(const Envelope& e, uint32_t n, int32_t* levels, uint8_t& phase, uint32_t& counter,
                        int32_t& level, bool& flat) {
    phase = e.phase;
    counter = e.counter;
    level = e.level;
    flat = false;
    uint32_t t = 0;
    while (t < n) {
        const EnvelopePhase& p = e.phases[phase];
        const uint32_t step = p.exponential && !p.decreasing && level > 0x6000 ? p.counterStep2000 : p.counterStep8000;
        const bool holds = phase == 3 ? level != 0 : !(p.decreasing ? level <= p.target : level >= p.target);
        const uint32_t quiet = counter < 0x8000 ? (0x7FFF - counter) / step : 0;
        if (holds && quiet > 0) {
            const uint32_t m = std::min(quiet, n - t);
            if (t == 0 && m == n) {
                flat = true;
                counter += m * step;
                return n;
            }
            std::fill_n(levels + t, m, level);
            counter += m * step;
            t += m;
            continue;
        }
        if (!spu2StepEnvelopeState(e.phases, phase, counter, level)) {
            level = 0;
            phase = 0;
            levels[t] = 0;
            return t;
        }
        levels[t++] = level;
    }
    return n;
}

VoiceLoopBuild spu2VoiceLoop(const Spu2Instance& s) {
    return s.voiceLoop == VoiceLoopBuild::Best ? spu2BestVoiceLoop() : s.voiceLoop;
}

} // namespace

SteadyRun spu2StepSteadyVoice(Spu2Instance& s, Spu2Core& c, int voice, VoiceBatch& b, int32_t* lastOuts) {
    Spu2Voice& v = c.voices[voice];
    const uint32_t n = b.samples;
    const uint32_t gap = v.bufWrite - v.bufRead;
    if (v.envelope.phase == 0 || (voice != 0 && v.modulated) || ((v.volLeft.reg | v.volRight.reg) & 0x8000) ||
        gap < kLeastSteadyGap || gap > kMostSteadyGap || v.envelope.level < 0 || v.envelope.level > 0x7FFF ||
        (v.nextAddr & 7) == 0)
        return SteadyRun::NotSteady;

    const uint32_t p = std::min<uint32_t>(v.pitch, 0x3FFF);
    const uint32_t pc = v.pitchCounter;
    alignas(32) int32_t levels[kMixBatchSamples];
    uint8_t phase;
    uint32_t envCounter;
    int32_t level;
    bool flat;
    const uint32_t envEnd = envelopeLevels(v.envelope, n, levels, phase, envCounter, level, flat);

    // The samples in the buffer, then the run's fetches; those after the envelope's end decode nothing.
    alignas(16) int16_t row[kRowLength];
    for (uint32_t i = 0; i < gap; ++i) row[i] = v.buffer[(v.bufRead + i) & 31];
    const uint32_t all = spu2FetchesWithin(gap, pc, p, n);
    const uint32_t beforeLast = spu2FetchesWithin(gap, pc, p, n - 1);
    const uint32_t decoding = envEnd == n ? all : spu2FetchesWithin(gap, pc, p, envEnd + 1);
    SteadyWalk walk(s, c, v, voice, b, row, gap);
    if (!walk.fetch(beforeLast, decoding)) return SteadyRun::Refused;
    walk.readHeader();
    if (all > beforeLast && !walk.fetch(1, decoding)) return SteadyRun::Refused;

    // Samples from `sounding` on are silent: the envelope ended, or a loop end without repeat stopped the
    // voice at its fetch, before the envelope's step.
    uint32_t sounding = std::min(n, envEnd + 1);
    if (walk.stoppedAt() != SteadyWalk::kNever) {
        const uint32_t stop = spu2FetchSample(gap, pc, p, walk.stoppedAt());
        if (stop < sounding) {
            sounding = stop;
            Envelope e = v.envelope;
            envelopeLevels(e, stop, levels, phase, envCounter, level, flat);
            phase = 0;
            level = 0;
        }
    }

    const uint32_t k = c.index;
    int32_t* memory = voice == 1 ? b.forMemory[k][0] : voice == 3 ? b.forMemory[k][1] : nullptr;
    const int32_t volLeft = v.volLeft.level, volRight = v.volRight.level;
    uint32_t (&sums)[4][kMixBatchSamples] = b.sums[k];
    // Each row with its side, or none where the voice's gate is shut.
    const int32_t gates[4] = {v.dryLeft, v.dryRight, v.wetLeft, v.wetRight};
    int32_t lastOut = v.lastOut;
    uint32_t position = pc;
    uint32_t t = 0;
    const int32_t flatLevel = v.envelope.level;
    const bool wholeVolumes = volLeft >= -32768 && volLeft <= 32767 && volRight >= -32768 && volRight <= 32767;
    if (wholeVolumes && sounding >= 8 && spu2VoiceLoop(s) == VoiceLoopBuild::Avx2) {
        SteadyLoop l;
        l.row = row;
        l.position = pc;
        l.pitch = p;
        l.levels = flat ? nullptr : levels;
        l.level = flatLevel;
        l.noise = v.noise ? b.noiseAt[k] : nullptr;
        l.volLeft = volLeft;
        l.volRight = volRight;
        // A side whose dry and wet gates are both open adds once, to its shared row.
        for (int side = 0; side < 2; ++side) {
            const bool dry = gates[side] != 0, wet = gates[2 + side] != 0;
            l.sides[side] = dry && wet ? b.sharedSums[k][side] : dry ? sums[side] : wet ? sums[2 + side] : nullptr;
            if (dry && wet) b.sharedUsed[k] = 1;
        }
        l.lastOuts = lastOuts;
        l.memory = memory;
        t = sounding & ~7u;
        lastOut = spu2SteadyLoopAvx2(l, t);
        position += t * p;
    }
#if defined(__SSE2__)
    // Four samples at a time.
    const auto left16 = static_cast<int16_t>(std::clamp(volLeft, -32768, 32767));
    const auto right16 = static_cast<int16_t>(std::clamp(volRight, -32768, 32767));
    const __m128i volumes = _mm_setr_epi16(left16, left16, left16, left16, right16, right16, right16, right16);
    const __m128i flatLevels = _mm_set1_epi32(flatLevel);
    for (; wholeVolumes && t + 4 <= sounding; t += 4, position += 4 * p) {
        __m128i sample;
        if (v.noise)
            sample = _mm_srai_epi32(_mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&b.noiseAt[k][t])), 16), 16);
        else
            sample = interpolateFour(row, position, p);
        const __m128i stepLevels = flat ? flatLevels : _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + t));
        const __m128i o = mulShift15(to16(sample), to16(stepLevels));
        if (lastOuts) _mm_storeu_si128(reinterpret_cast<__m128i*>(lastOuts + t), o);
        if (memory) _mm_storeu_si128(reinterpret_cast<__m128i*>(memory + t), o);
        // Both sides in one multiply: the samples twice over, against the left and the right volume.
        const __m128i o16 = _mm_packs_epi32(o, o);
        const __m128i lo = _mm_mullo_epi16(o16, volumes), hi = _mm_mulhi_epi16(o16, volumes);
        const __m128i left = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 15);
        const __m128i right = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 15);
        for (int r = 0; r < 4; ++r) {
            if (!gates[r]) continue;
            __m128i* at = reinterpret_cast<__m128i*>(&sums[r][t]);
            _mm_store_si128(at, _mm_add_epi32(_mm_load_si128(at), r & 1 ? right : left));
        }
        lastOut = _mm_cvtsi128_si32(_mm_shuffle_epi32(o, _MM_SHUFFLE(3, 3, 3, 3)));
    }
#endif
    for (; t < sounding; ++t, position += p) {
        const int32_t sample = v.noise ? static_cast<int16_t>(b.noiseAt[k][t])
                                       : spu2Interpolate(row + (position >> 12), position >> 4);
        const int32_t o = (sample * (flat ? flatLevel : levels[t])) >> 15;
        lastOut = o;
        if (lastOuts) lastOuts[t] = o;
        if (memory) memory[t] = o;
        const int32_t left = (o * volLeft) >> 15;
        const int32_t right = (o * volRight) >> 15;
        for (int r = 0; r < 4; ++r) sums[r][t] += static_cast<uint32_t>((r & 1 ? right : left) & gates[r]);
    }
    if (lastOuts) std::fill(lastOuts + sounding, lastOuts + n, lastOut);
    if (memory) std::fill(memory + sounding, memory + n, 0);

    // The buffer keeps the last 32 samples decoded into it: up to its end, then on from its start.
    const uint32_t written = gap + 4 * walk.sounded();
    const uint32_t from = std::max(gap, written >= 32 ? written - 32 : 0u);
    if (from < written) {
        const uint32_t at = (v.bufRead + from) & 31;
        const uint32_t first = std::min(written - from, 32 - at);
        std::memcpy(v.buffer + at, row + from, 2 * first);
        std::memcpy(v.buffer, row + from + first, 2 * (written - from - first));
        std::memcpy(v.buffer + 32, v.buffer, 8);
    }
    const VoiceWalk& w = walk.walk();
    if (w.endedLoop) c.ENDX |= 1u << voice;
    v.nextAddr = w.nextAddr;
    v.loopAddr = w.loopAddr;
    v.loopFlags = w.loopFlags;
    v.block = walk.block();
    v.bufWrite += 4 * all;
    const uint32_t total = pc + n * p;
    v.bufRead += total >> 12;
    v.pitchCounter = total & 0xFFF;
    v.envelope.phase = phase;
    v.envelope.counter = envCounter;
    v.envelope.level = level;
    v.lastOut = lastOut;
    return SteadyRun::Done;
}

} // namespace qor_spu2
