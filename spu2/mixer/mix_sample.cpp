/*
 * Mixes one stereo sample from both cores' inputs, voices and reverb. Core 0 goes first, because
 * its output, scaled by AVOL, is core 1's external input; core 1's output is the finished frame.
 * Both entry points run the same path and differ in where the voices' sums come from and whether
 * the frame goes to the output ring or to the batch. Intermediate results also land in sound
 * memory at the shared position outPos, and each such write is tested against the interrupt
 * addresses, so the order of writes is also the order of interrupts.
 */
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
// Volumes are fractions of 0x8000, and the shift rounds down: 32767 at volume 0x7FFF gives 32766.
// Two factors of -32768 give 32768, one past the 16-bit range.
int32_t scale(int32_t v, int32_t volume) { return static_cast<int32_t>((int64_t{v} * volume) >> 15); }

// Ten times a sample: kept inline.
[[gnu::always_inline]] inline void writeTested(Spu2Instance& s, uint32_t area, int32_t value) {
    // An area is 0x200 words and outPos stays below 512, so area 0x1200 at position 5 is word
    // 0x1205.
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

// The sum is clamped before the master volume applies: a sum of 40000 at master 0x4000 gives
// 16383, not 20000. The reverb has no gate here, only its volume.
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
    // This sample's voices have already been stepped, so the new noise value first counts for the
    // next sample.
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
    // The sum of the three sources is handed to the reverb unclamped, so it can exceed 16 bits.
    const int32_t revLeft = (wet.inputLeft & in.left) + (wet.externalLeft & ext.left) + (wet.voicesLeft & wl);
    const int32_t revRight = (wet.inputRight & in.right) + (wet.externalRight & ext.right) + (wet.voicesRight & wr);
    const StereoSample rev = spu2DoReverb(s, c, revLeft, revRight);

    // These play modes replace only the core's output. They return this late so that the volume
    // slides, memory writes and reverb still advance.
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
    // In play mode 8 core 1's input is read in spu2MixCore by spu2ReadInputHiFi instead.
    const StereoSample in1 = s.playMode == 8 ? StereoSample{} : scaled(spu2ReadInput(s, 1), c1.BVOL);

    const auto [sum0, sum1] = stepAll();

    const StereoSample out0 = spu2MixCore(s, c0, in0, {}, sum0, stepNoise);
    // Memory keeps the low 16 bits, while core 1 below gets the full value: an output of 32768 is
    // stored as -32768.
    writeTested(s, 0x800, out0.left);
    writeTested(s, 0xA00, out0.right);

    const StereoSample out1 = spu2MixCore(s, c1, in1, scaled(out0, c1.AVOL), sum1, stepNoise);
    emit(out1);
    // Moves only after both cores are done, since all of a sample's writes share one position; 511
    // is followed by 0.
    s.outPos = static_cast<uint16_t>((s.outPos + 1) & 511);
}

} // namespace

void spu2MixSample(Spu2Instance& s) {
    // The braces matter: they guarantee that core 0's voices step before core 1's, which
    // parentheses would leave open.
    mixSample(s, true, [&] { return std::pair{stepVoices(s, s.cores[0]), stepVoices(s, s.cores[1])}; },
              [&](StereoSample out) { spu2EmitFrame(s, out.left, out.right); });
}

// Index t picks the entry within the batch while outPos advances by itself, so calls must take t
// in order, below kMixBatchSamples.
void spu2MixBatchedSample(Spu2Instance& s, uint32_t t) {
    VoiceBatch& b = s.batch;
    mixSample(s, false, [&] {
        for (uint32_t k = 0; k < 2; ++k) {
            // Voices 1 and 3 write in voice order, as the voices would have one by one.
            for (int w = 0; w < 2; ++w) writeTested(s, spu2VoiceMemoryArea(s.cores[k], 1 + 2 * w), b.forMemory[k][w][t]);
        }
        auto sums = [&](uint32_t k) {
            // The rows lie in the order of the fields of VoiceSums: dry left, dry right, wet left,
            // wet right.
            const auto& x = b.sums[k];
            return VoiceSums{x[0][t], x[1][t], x[2][t], x[3][t]};
        };
        return std::pair{sums(0), sums(1)};
    }, [&](StereoSample out) {
        b.frames[t][0] = out.left;
        b.frames[t][1] = out.right;
    });
}

} // namespace qor_spu2
