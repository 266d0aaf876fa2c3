#include "spu2/voices/voice_steady_run.h"

#include "spu2/voices/envelope.h"
#include "spu2/voices/gauss_interpolate.h"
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
                std::memcpy(row_ + gap_ + 4 * done_, block_->samples + 4 * (word - 1), 8 * decoded);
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

// Envelope steps from `state` for samples [0, n): each sample's level, and the sample whose step ended the
// voice (its level 0), or n.
uint32_t envelopeLevels(const Envelope& e, uint32_t n, int32_t* levels, uint8_t& phase, uint32_t& counter,
                        int32_t& level) {
    phase = e.phase;
    counter = e.counter;
    level = e.level;
    for (uint32_t t = 0; t < n; ++t) {
        if (!spu2StepEnvelopeState(e.phases, phase, counter, level)) {
            level = 0;
            phase = 0;
            levels[t] = 0;
            return t;
        }
        levels[t] = level;
    }
    return n;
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
    int32_t levels[kMixBatchSamples];
    uint8_t phase;
    uint32_t envCounter;
    int32_t level;
    const uint32_t envEnd = envelopeLevels(v.envelope, n, levels, phase, envCounter, level);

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
            envelopeLevels(e, stop, levels, phase, envCounter, level);
            phase = 0;
            level = 0;
        }
    }

    const uint32_t k = c.index;
    int32_t* memory = voice == 1 ? b.forMemory[k][0] : voice == 3 ? b.forMemory[k][1] : nullptr;
    const int32_t volLeft = v.volLeft.level, volRight = v.volRight.level;
    uint32_t (*sums)[4] = b.sums[k];
#if defined(__SSE2__)
    const __m128i gates = _mm_setr_epi32(v.dryLeft, v.dryRight, v.wetLeft, v.wetRight);
#endif
    int32_t lastOut = v.lastOut;
    uint32_t position = pc;
    for (uint32_t t = 0; t < sounding; ++t, position += p) {
        const int32_t sample = v.noise ? static_cast<int16_t>(b.noiseAt[k][t])
                                       : spu2Interpolate(row + (position >> 12), position >> 4);
        const int32_t o = (sample * levels[t]) >> 15;
        lastOut = o;
        lastOuts[t] = o;
        if (memory) memory[t] = o;
        const int32_t left = (o * volLeft) >> 15;
        const int32_t right = (o * volRight) >> 15;
#if defined(__SSE2__)
        __m128i* at = reinterpret_cast<__m128i*>(sums[t]);
        const __m128i sides = _mm_and_si128(_mm_setr_epi32(left, right, left, right), gates);
        _mm_store_si128(at, _mm_add_epi32(_mm_load_si128(at), sides));
#else
        sums[t][0] += static_cast<uint32_t>(left & v.dryLeft);
        sums[t][1] += static_cast<uint32_t>(right & v.dryRight);
        sums[t][2] += static_cast<uint32_t>(left & v.wetLeft);
        sums[t][3] += static_cast<uint32_t>(right & v.wetRight);
#endif
    }
    std::fill(lastOuts + sounding, lastOuts + n, lastOut);
    if (memory) std::fill(memory + sounding, memory + n, 0);

    // The buffer keeps the last 32 samples decoded into it.
    const uint32_t written = gap + 4 * walk.sounded();
    for (uint32_t i = std::max(gap, written >= 32 ? written - 32 : 0u); i < written; ++i) {
        const uint32_t at = (v.bufRead + i) & 31;
        v.buffer[at] = row[i];
        if (at < 4) v.buffer[at + 32] = row[i];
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
