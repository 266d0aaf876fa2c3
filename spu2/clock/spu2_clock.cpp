/*
 * Turns elapsed cycles into mixed samples and DMA progress. spu2Advance moves the instance's clock
 * in bounded steps and calls spu2CatchUp after each; that mixes whole samples until mixedCycle is
 * less than one sample behind, in batches where possible, then runs both DMA countdowns.
 */
#include "spu2/clock/spu2_clock.h"

#include "spu2/dma/spu2_dma.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/mixer/mix_run.h"
#include "spu2/mixer/mix_sample.h"
#include "spu2/voices/voice_batch.h"
#include "spu2/voices/voice_step.h"

#include <algorithm>

namespace qor_spu2 {
namespace {

constexpr uint32_t kBehindTolerance = 0xFFFFFFF1; // a target up to 14 cycles behind is ignored
constexpr uint32_t kMostCyclesPerCatchUp = 3'686'400; // 4,800 samples, 100 ms
constexpr uint64_t kMostCyclesPerStep = 0xC0000;      // 1,024 samples
constexpr uint32_t kLeastBatch = 8;                    // shorter runs do not repay saving the voices

void applyKeys(Spu2Core& c) {
    if ((c.pendingKeyOff | c.pendingKeyOn) == 0) return;
    spu2KeyOffVoices(c, c.pendingKeyOff);
    c.pendingKeyOff = 0;
    spu2KeyOnVoices(c, c.pendingKeyOn);
    c.pendingKeyOn = 0;
}

} // namespace

void spu2CatchUp(Spu2Instance& s, uint64_t target) {
    // The 32-bit difference wraps, so a target slightly behind appears as a huge number. Cycles
    // short of a whole sample stay owed: 2,000 give two samples and leave 464 for the next call.
    uint32_t d = static_cast<uint32_t>(target) - static_cast<uint32_t>(s.mixedCycle);
    if (d > kBehindTolerance) return;
    // The time beyond the cap is skipped, not mixed, and sampleCount does not include it.
    if (d >= kMostCyclesPerCatchUp + 1) {
        s.mixedCycle = target - kMostCyclesPerCatchUp;
        d = kMostCyclesPerCatchUp;
    }
    // After a run that could not be batched, the samples it would have covered are mixed one by one.
    uint32_t exactLeft = 0;
    while (d >= kCyclesPerSample) {
        // The clock moves before the sample is mixed. This counts the first sample of a batch too,
        // hence the run - 1 and t != 0 below.
        s.mixedCycle += kCyclesPerSample;
        s.sampleCount += 1;
        applyKeys(s.cores[0]);
        applyKeys(s.cores[1]);
        s.inMix = 1;
        const uint32_t run = std::min(d / kCyclesPerSample, kMixBatchSamples);
        // The voice step must stay last in this condition, since it does work and the cheaper
        // tests decide whether to try it. If a run of 32 fails, exactLeft keeps the next 31
        // samples from trying again.
        if (exactLeft == 0 && !s.exactMix && run >= kLeastBatch && spu2StepVoicesBatched(s, run)) {
            // No keys are pending after the first sample: register writes wait for the catch-up.
            if (spu2MixBatchedRun(s, run)) {
                s.mixedCycle += (run - 1) * kCyclesPerSample;
                s.sampleCount += run - 1;
            } else {
                for (uint32_t t = 0; t < run; ++t) {
                    if (t != 0) {
                        s.mixedCycle += kCyclesPerSample;
                        s.sampleCount += 1;
                    }
                    spu2MixBatchedSample(s, t);
                }
            }
            spu2EmitFrames(s, s.batch.frames, run);
            d -= run * kCyclesPerSample;
        } else {
            if (exactLeft == 0) exactLeft = run;
            spu2MixSample(s);
            d -= kCyclesPerSample;
            --exactLeft;
        }
        s.inMix = 0;
    }
    spu2DmaCountdown(s, 0);
    spu2DmaCountdown(s, 1);
}

void spu2Advance(Spu2Instance& s, uint64_t cycles) {
    const uint64_t target = s.cycle + cycles;
    while (s.cycle < target) {
        uint64_t stepEnd = std::min(s.cycle + kMostCyclesPerStep, target);
        for (const Spu2Core& c : s.cores) {
            if (c.dmaCountdown <= 0) continue;
            const uint64_t done = c.dmaLastClock + static_cast<uint64_t>(c.dmaCountdown);
            // Requiring done to lie after the current cycle guarantees that the loop moves
            // forward.
            if (done > s.cycle && done < stepEnd) stepEnd = done;
        }
        // The countdowns read s.cycle, not the target, so it has to be set before the catch-up.
        s.cycle = stepEnd;
        spu2CatchUp(s, s.cycle);
    }
}

} // namespace qor_spu2
