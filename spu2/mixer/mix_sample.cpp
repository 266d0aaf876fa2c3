#include "spu2/mixer/mix_sample.h"

#include "spu2/dma/spu2_input.h"
#include "spu2/dma/spu2_interrupts.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/mixer/reverb.h"
#include "spu2/voices/noise.h"
#include "spu2/voices/voice_step.h"
#include "spu2/voices/volume_slide.h"

#include <algorithm>
#include <utility>

namespace qor_spu2 {
namespace {

// The voices' sums of one core, added in 32 bits with wrap-around.
struct VoiceSums {
    uint32_t dryLeft = 0, dryRight = 0, wetLeft = 0, wetRight = 0;
};

int32_t clamp16(int32_t v) { return std::clamp(v, -32768, 32767); }
int32_t scale(int32_t v, int32_t volume) { return static_cast<int32_t>((int64_t{v} * volume) >> 15); }

// Ten times a sample: kept inline.
[[gnu::always_inline]] inline void writeTested(Spu2Instance& s, uint32_t area, int32_t value) {
    const uint32_t address = area + s.outPos;
    spu2CheckIrq(s, address);
    s.soundRam[address] = static_cast<int16_t>(value);
}

// The voices step in order first; their sides and sums follow apart, off the voices' own chain of work.
VoiceSums stepVoices(Spu2Instance& s, Spu2Core& c) {
    int32_t samples[kVoicesPerCore];
    for (int i = 0; i < kVoicesPerCore; ++i) samples[i] = spu2StepVoice(s, c, i);
    VoiceSums sum;
    for (int i = 0; i < kVoicesPerCore; ++i) {
        const Spu2Voice& v = c.voices[i];
        const int32_t left = spu2VoiceSide(samples[i], v.volLeft.level);
        const int32_t right = spu2VoiceSide(samples[i], v.volRight.level);
        sum.dryLeft += static_cast<uint32_t>(left & v.dryLeft);
        sum.dryRight += static_cast<uint32_t>(right & v.dryRight);
        sum.wetLeft += static_cast<uint32_t>(left & v.wetLeft);
        sum.wetRight += static_cast<uint32_t>(right & v.wetRight);
    }
    return sum;
}

int32_t outputSide(int32_t in, int32_t ext, int32_t voices, int32_t reverb, int32_t inGate, int32_t extGate,
                   int32_t voicesGate, int32_t evol, int32_t master) {
    const int32_t x = clamp16((inGate & in) + (extGate & ext) + (voicesGate & voices) + scale(reverb, evol));
    return scale(x, master);
}

// `stepNoise` is clear when a batched run has stepped the noise already.
StereoSample spu2MixCore(Spu2Instance& s, Spu2Core& c, StereoSample in, StereoSample ext, const VoiceSums& sum,
                         bool stepNoise) {
    spu2UpdateVolumeSlide(c.masterLeft);
    spu2UpdateVolumeSlide(c.masterRight);
    if (stepNoise) spu2UpdateNoise(c);

    const int32_t dl = clamp16(static_cast<int32_t>(sum.dryLeft));
    const int32_t dr = clamp16(static_cast<int32_t>(sum.dryRight));
    const int32_t wl = clamp16(static_cast<int32_t>(sum.wetLeft));
    const int32_t wr = clamp16(static_cast<int32_t>(sum.wetRight));
    const uint32_t areas = c.index == 0 ? 0x1000 : 0x1800;
    writeTested(s, areas, dl);
    writeTested(s, areas + 0x200, dr);
    writeTested(s, areas + 0x400, wl);
    writeTested(s, areas + 0x600, wr);

    const CoreGates& wet = c.wetGate;
    const int32_t revLeft = (wet.inputLeft & in.left) + (wet.externalLeft & ext.left) + (wet.voicesLeft & wl);
    const int32_t revRight = (wet.inputRight & in.right) + (wet.externalRight & ext.right) + (wet.voicesRight & wr);
    const StereoSample rev = spu2DoReverb(s, c, revLeft, revRight);

    if (c.index == 0 && s.playMode == 4) return {};
    if (c.index == 1 && s.playMode == 8) return spu2ReadInputHiFi(s);
    const CoreGates& dry = c.dryGate;
    return {outputSide(in.left, ext.left, dl, rev.left, dry.inputLeft, dry.externalLeft, dry.voicesLeft, c.EVOL[0],
                       c.masterLeft.level),
            outputSide(in.right, ext.right, dr, rev.right, dry.inputRight, dry.externalRight, dry.voicesRight,
                       c.EVOL[1], c.masterRight.level)};
}

StereoSample scaled(StereoSample v, const int32_t* volume) {
    return {scale(v.left, volume[0]), scale(v.right, volume[1])};
}

// The voices' part of a sample comes from `stepAll`, which returns both cores' sums; the frame goes to `emit`.
template <class StepAll, class Emit>
void mixSample(Spu2Instance& s, bool stepNoise, StepAll&& stepAll, Emit&& emit) {
    Spu2Core& c0 = s.cores[0];
    Spu2Core& c1 = s.cores[1];
    const StereoSample in0 = scaled(spu2ReadInput(s, 0), c0.BVOL);
    const StereoSample in1 = s.playMode == 8 ? StereoSample{} : scaled(spu2ReadInput(s, 1), c1.BVOL);

    const auto [sum0, sum1] = stepAll();

    const StereoSample out0 = spu2MixCore(s, c0, in0, {}, sum0, stepNoise);
    writeTested(s, 0x800, out0.left);
    writeTested(s, 0xA00, out0.right);

    const StereoSample out1 = spu2MixCore(s, c1, in1, scaled(out0, c1.AVOL), sum1, stepNoise);
    emit(out1);
    s.outPos = static_cast<uint16_t>((s.outPos + 1) & 511);
}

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

// Core `k`'s part of each of the run's `n` samples: core 0's outputs go to `out`, from which core 1 takes
// them; core 1's go to the run's frames.
void mixCoreRun(Spu2Instance& s, uint32_t k, uint32_t n, int32_t (*out)[2]) {
    Spu2Core& c = s.cores[k];
    const VoiceBatch& b = s.batch;
    alignas(16) int32_t in[kMixBatchSamples][2], ext[kMixBatchSamples][2], dry[kMixBatchSamples][2];
    alignas(16) int32_t wet[kMixBatchSamples][2], rev[kMixBatchSamples][2], master[kMixBatchSamples][2];
    const uint32_t areas = k == 0 ? 0x1000 : 0x1800;
    const uint32_t voiceAreas[2] = {spu2VoiceMemoryArea(c, 1), spu2VoiceMemoryArea(c, 3)};
    const CoreGates& wg = c.wetGate;
    for (uint32_t t = 0; t < n; ++t) {
        const uint32_t pos = (s.outPos + t) & 511;
        const StereoSample input = scaled(spu2ReadIdleInput(s, k, pos), c.BVOL);
        in[t][0] = input.left;
        in[t][1] = input.right;
        for (int w = 0; w < 2; ++w) s.soundRam[voiceAreas[w] + pos] = static_cast<int16_t>(b.forMemory[k][w][t]);
        spu2UpdateVolumeSlide(c.masterLeft);
        spu2UpdateVolumeSlide(c.masterRight);
        master[t][0] = c.masterLeft.level;
        master[t][1] = c.masterRight.level;
        for (int side = 0; side < 2; ++side) {
            dry[t][side] = clamp16(static_cast<int32_t>(b.sums[k][side][t]));
            wet[t][side] = clamp16(static_cast<int32_t>(b.sums[k][2 + side][t]));
            s.soundRam[areas + 0x200 * side + pos] = static_cast<int16_t>(dry[t][side]);
            s.soundRam[areas + 0x400 + 0x200 * side + pos] = static_cast<int16_t>(wet[t][side]);
        }
        const StereoSample e = k == 0 ? StereoSample{} : scaled({out[t][0], out[t][1]}, c.AVOL);
        ext[t][0] = e.left;
        ext[t][1] = e.right;
        rev[t][0] = (wg.inputLeft & in[t][0]) + (wg.externalLeft & ext[t][0]) + (wg.voicesLeft & wet[t][0]);
        rev[t][1] = (wg.inputRight & in[t][1]) + (wg.externalRight & ext[t][1]) + (wg.voicesRight & wet[t][1]);
    }
    spu2ReverbRun(s, c, s.sampleCount, n, rev, rev);
    const CoreGates& dg = c.dryGate;
    for (uint32_t t = 0; t < n; ++t) {
        const int32_t left = outputSide(in[t][0], ext[t][0], dry[t][0], rev[t][0], dg.inputLeft, dg.externalLeft,
                                        dg.voicesLeft, c.EVOL[0], master[t][0]);
        const int32_t right = outputSide(in[t][1], ext[t][1], dry[t][1], rev[t][1], dg.inputRight, dg.externalRight,
                                         dg.voicesRight, c.EVOL[1], master[t][1]);
        if (k == 0) {
            const uint32_t pos = (s.outPos + t) & 511;
            s.soundRam[0x800 + pos] = static_cast<int16_t>(left);
            s.soundRam[0xA00 + pos] = static_cast<int16_t>(right);
            out[t][0] = left;
            out[t][1] = right;
        } else {
            s.batch.frames[t][0] = left;
            s.batch.frames[t][1] = right;
        }
    }
}

} // namespace

void spu2MixSample(Spu2Instance& s) {
    mixSample(s, true, [&] { return std::pair{stepVoices(s, s.cores[0]), stepVoices(s, s.cores[1])}; },
              [&](StereoSample out) { spu2EmitFrame(s, out.left, out.right); });
}

void spu2MixBatchedSample(Spu2Instance& s, uint32_t t) {
    VoiceBatch& b = s.batch;
    mixSample(s, false, [&] {
        for (uint32_t k = 0; k < 2; ++k) {
            // Voices 1 and 3 write in voice order, as the voices would have one by one.
            for (int w = 0; w < 2; ++w) writeTested(s, spu2VoiceMemoryArea(s.cores[k], 1 + 2 * w), b.forMemory[k][w][t]);
        }
        auto sums = [&](uint32_t k) {
            const auto& x = b.sums[k];
            return VoiceSums{x[0][t], x[1][t], x[2][t], x[3][t]};
        };
        return std::pair{sums(0), sums(1)};
    }, [&](StereoSample out) {
        b.frames[t][0] = out.left;
        b.frames[t][1] = out.right;
    });
}

bool spu2MixBatchedRun(Spu2Instance& s, uint32_t n) {
    if (!coresApart(s)) return false;
    alignas(16) int32_t core0[kMixBatchSamples][2];
    mixCoreRun(s, 0, n, core0);
    mixCoreRun(s, 1, n, core0);
    s.outPos = static_cast<uint16_t>((s.outPos + n) & 511);
    return true;
}

} // namespace qor_spu2
