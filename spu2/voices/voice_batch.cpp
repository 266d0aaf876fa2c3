/*
 * Steps each voice through a whole run of samples before the next voice starts. The plan first
 * checks that no voice's reach meets memory written or watched during the run; then the state is
 * saved, the noise is stepped ahead and the voices run in order, passing their outputs along. A
 * voice may still refuse partway, and then voices, noise and decoded blocks are put back.
 */
#include "spu2/voices/voice_batch.h"

#include "spu2/voices/noise.h"

#include <algorithm>

namespace qor_spu2 {
namespace {

// Below this the mixer's areas and the input areas change during every sample.
constexpr uint32_t kFirstStableWord = 0x2800;

bool overlaps(const WordRange& a, uint32_t low, uint32_t high) { return a.low <= high && low <= a.high; }

// The words a core's reverb writes, as at most two ranges; false when it writes nothing.
int reverbWrites(const Spu2Core& c, WordRange* out) {
    if (!c.fxEnable || c.effectsStart >= c.effectsEnd) return 0;
    // The end is rounded up to the last word of its 0x10000-word page: start 0xE0000 and end
    // 0xE1234 give a size of 0x10000.
    const uint32_t size = (c.effectsEnd & 0x3F0000) - (c.effectsStart & 0x3FFFFF) + 0x10000;
    if (size == 0) return 0;
    if (size >= kSoundRamWords) {
        out[0] = {0, kAddressMask};
        return 1;
    }
    const uint32_t low = c.effectsStart & kAddressMask;
    const uint32_t high = low + size - 1;
    if (high <= kAddressMask) {
        out[0] = {low, high};
        return 1;
    }
    out[0] = {low, kAddressMask};
    out[1] = {0, high & kAddressMask};
    return 2;
}

} // namespace

bool spu2PlanVoiceBatch(const Spu2Instance& s, VoiceBatch& b, uint32_t samples) {
    b.samples = samples;
    // A voice takes at most one data word per sample, two across a header.
    const uint32_t walk = 2 * samples + 16;
    WordRange written[4];
    int writtenCount = 0;
    for (const Spu2Core& c : s.cores) writtenCount += reverbWrites(c, written + writtenCount);

    for (uint32_t k = 0; k < 2; ++k) {
        const Spu2Core& c = s.cores[k];
        for (int i = 0; i < kVoicesPerCore; ++i) {
            const Spu2Voice& v = c.voices[i];
            // Silent voices go through the checks below as well; the flag lets spu2BlockShared
            // pass over them.
            b.sounding[k][i] = v.envelope.phase != 0;
            // Addresses past sound memory are tested for interrupts unmasked: left to the exact path.
            if (v.nextAddr > kAddressMask || v.loopAddr > kAddressMask) return false;
            const uint32_t from[2] = {v.nextAddr & kAddressMask, v.loopAddr & kAddressMask};
            for (int r = 0; r < 2; ++r) {
                // Rounded down to the block's header word, which is read too. With 64 samples, a
                // voice at 0x5003 reaches 0x5000 to 0x5093.
                const WordRange reach{from[r] & 0xFFFF8, from[r] + walk};
                if (reach.low < kFirstStableWord || reach.high > kAddressMask) return false;
                for (int w = 0; w < writtenCount; ++w)
                    if (overlaps(reach, written[w].low, written[w].high)) return false;
                for (const Spu2Core& irq : s.cores)
                    if (irq.irqEnable && reach.contains(irq.IRQA)) return false;
                b.reach[k][i][r] = reach;
            }
        }
    }
    return true;
}

bool spu2BlockShared(const VoiceBatch& b, const Spu2Core& core, int voice, uint32_t address) {
    const uint32_t low = address & 0xFFFF8, high = low + 7;
    for (uint32_t k = 0; k < 2; ++k)
        for (int i = 0; i < kVoicesPerCore; ++i) {
            if (!b.sounding[k][i] || (k == core.index && i == voice)) continue;
            if (overlaps(b.reach[k][i][0], low, high) || overlaps(b.reach[k][i][1], low, high)) return true;
        }
    return false;
}

bool spu2StepVoicesBatched(Spu2Instance& s, uint32_t samples) {
    VoiceBatch& b = s.batch;
    // No voice has changed yet, so a refusal here needs no undoing.
    if (!spu2PlanVoiceBatch(s, b, samples)) return false;
    b.decodeCount = 0;
    for (uint32_t k = 0; k < 2; ++k) {
        Spu2Core& c = s.cores[k];
        // These copies must come before the noise steps below, or a refused run would restore a
        // noise state already moved on.
        std::copy(std::begin(c.voices), std::end(c.voices), b.saved[k]);
        b.savedEndx[k] = c.ENDX;
        b.savedNoiseCount[k] = c.noiseCount;
        b.savedNoiseOut[k] = c.noiseOut;
        // The noise steps after the voices of each sample and does not depend on them.
        spu2StepNoise(c, samples, b.noiseAt[k]);
        for (uint32_t (&row)[kMixBatchSamples] : b.sums[k]) std::fill_n(row, samples, 0u);
        for (uint32_t (&row)[kMixBatchSamples] : b.sharedSums[k]) std::fill_n(row, samples, 0u);
        b.sharedUsed[k] = 0;
    }
    for (uint32_t k = 0; k < 2; ++k) {
        Spu2Core& c = s.cores[k];
        // Starts at zero for each core, so its first voice never sees the other core's last
        // output.
        int32_t lastOuts[kMixBatchSamples] = {};
        for (int i = 0; i < kVoicesPerCore; ++i) {
            if (spu2StepVoiceBatch(s, c, i, b, lastOuts)) continue;
            // Both cores go back, since the noise of both has moved and core 0 may be finished
            // when core 1 refuses. The sums need no undoing, as each run clears them first.
            for (uint32_t r = 0; r < 2; ++r) {
                Spu2Core& back = s.cores[r];
                std::copy(std::begin(b.saved[r]), std::end(b.saved[r]), back.voices);
                back.ENDX = b.savedEndx[r];
                back.noiseCount = b.savedNoiseCount[r];
                back.noiseOut = b.savedNoiseOut[r];
            }
            // Undone last first: if one entry was replaced twice, its oldest contents end up in
            // it.
            while (b.decodeCount > 0) {
                --b.decodeCount;
                *b.decoded[b.decodeCount] = b.replaced[b.decodeCount];
            }
            return false;
        }
        // The shared rows hold what goes to dry and wet alike, added once per voice and folded
        // into both here.
        if (!b.sharedUsed[k]) continue;
        for (int side = 0; side < 2; ++side) {
            // Three rows apart, so the adds run side by side.
            const uint32_t* __restrict shared = b.sharedSums[k][side];
            uint32_t* __restrict dry = b.sums[k][side];
            uint32_t* __restrict wet = b.sums[k][2 + side];
            for (uint32_t t = 0; t < samples; ++t) {
                dry[t] += shared[t];
                wet[t] += shared[t];
            }
        }
    }
    return true;
}

} // namespace qor_spu2
