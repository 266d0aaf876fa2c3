// The sound processor's whole state: the instance with its two cores of 24 voices, sound memory, the
// decoded-block cache, the batched voices' run, DMA staging, the event queue and the output ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace qor_spu2 {

inline constexpr uint32_t kSoundRamWords = 0x100000; // 2 MiB of 16-bit words
inline constexpr uint32_t kAddressMask = 0xFFFFF;
inline constexpr int kVoicesPerCore = 24;
inline constexpr uint32_t kCyclesPerSample = 768;
inline constexpr uint32_t kBlockCacheEntries = 0x20000;
inline constexpr uint32_t kStagingHalfwords = 0x80000; // 1 MiB per core
inline constexpr uint32_t kRingFrames = 0x40000;
inline constexpr uint32_t kRegisterCount = 1024;

struct VolumeSlide {
    uint16_t reg = 0;
    uint32_t counter = 0;
    int32_t level = 0;
};

struct EnvelopePhase {
    uint8_t decreasing = 0;
    uint8_t exponential = 0;
    uint8_t shift = 0;
    int8_t step = 0;
    int32_t target = 0;
    // Derived once from the above (the defaults are those of an all-zero phase): the level step and the
    // counter steps for the two bases.
    int32_t levelStep = 0;
    uint32_t counterStep8000 = 0x8000;
    uint32_t counterStep2000 = 0x2000;
};

struct Envelope {
    uint16_t adsr1 = 0;
    uint16_t adsr2 = 0;
    EnvelopePhase phases[5];
    uint32_t counter = 0;
    int32_t level = 0;
    uint8_t phase = 0; // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
};

struct BlockCacheEntry {
    uint8_t valid = 0;
    int16_t samples[32] = {}; // 28 decoded samples; the rest stays 0
    int32_t startPrev1 = 0;
    int32_t startPrev2 = 0;
};

struct Spu2Voice {
    VolumeSlide volLeft, volRight;
    Envelope envelope;
    uint16_t pitch = 0;
    uint32_t loopAddr = 0, startAddr = 0, nextAddr = 0;
    int32_t prev1 = 0, prev2 = 0;
    uint8_t modulated = 0, noise = 0, fixedLoop = 0, loopFlags = 0;
    uint32_t pitchCounter = 0;
    int32_t lastOut = 0;
    const BlockCacheEntry* block = nullptr;
    // 32 decoded samples used as a ring; entries 32-35 repeat 0-3, so that any four in a row are adjacent.
    int16_t buffer[36] = {};
    uint32_t bufWrite = 0, bufRead = 0;
    // Gates: 0 or -1, ANDed with the voice's output.
    int32_t dryLeft = 0, dryRight = 0, wetLeft = 0, wetRight = 0;
};

// The gate masks of one core's dry or wet path: 0 or -1 each.
struct CoreGates {
    int32_t inputLeft = 0, inputRight = 0;
    int32_t voicesLeft = 0, voicesRight = 0;
    int32_t externalLeft = 0, externalRight = 0;
};

// Reverb address registers, in register order from offset 0x2E4.
enum ReverbAddress : int {
    APF1_SIZE, APF2_SIZE, SAME_DST_L, SAME_DST_R, COMB1_L, COMB1_R, COMB2_L, COMB2_R, SAME_SRC_L, SAME_SRC_R,
    DIFF_DST_L, DIFF_DST_R, COMB3_L, COMB3_R, COMB4_L, COMB4_R, DIFF_SRC_L, DIFF_SRC_R, APF1_DST_L, APF1_DST_R,
    APF2_DST_L, APF2_DST_R, kReverbAddressCount
};
// Reverb coefficients, in register order from offset 0x14 of the volume block.
enum ReverbCoefficient : int {
    IIR_VOL, COMB1_VOL, COMB2_VOL, COMB3_VOL, COMB4_VOL, WALL_VOL, APF1_VOL, APF2_VOL, IN_VOL_L, IN_VOL_R,
    kReverbCoefficientCount
};

// One reverb channel's 14 tap addresses (two lanes spare) from its last step: the next step's are one on,
// in place of a remainder each, for as many steps as `quiet` counts.
inline constexpr int kReverbTaps = 14;
// After this many reverb steps one sample apart the upsampler's windows hold each channel at every other
// entry only, zeros between.
inline constexpr uint32_t kUpsamplerSettled = 40;
struct ReverbTaps {
    alignas(16) uint32_t addresses[16] = {};
    uint32_t size = 0; // 0: nothing held
    uint32_t t = 0;
    uint32_t addressWrites = 0;
    uint32_t start = 0;
    uint32_t quiet = 0; // steps on in which every offset only moves one on
};

struct Spu2Core {
    uint32_t index = 0;
    Spu2Voice voices[kVoicesPerCore];

    uint32_t PMON = 0, NON = 0, VMIXL = 0, VMIXR = 0, VMIXEL = 0, VMIXER = 0, ENDX = 0;
    uint16_t MMIX = 0, STATX = 0, ATTR = 0, ADMAS = 0;
    uint32_t IRQA = 0, TSA = 0, activeTsa = 0;
    uint32_t pendingKeyOn = 0, pendingKeyOff = 0;
    uint8_t irqEnable = 0, fxEnable = 0, dmaMode = 0, noiseClock = 0;
    CoreGates dryGate, wetGate;

    // Mixer and reverb.
    VolumeSlide masterLeft, masterRight;
    int32_t EVOL[2] = {}, AVOL[2] = {}, BVOL[2] = {};
    uint32_t effectsStart = 0, effectsEnd = 0;
    uint32_t reverbAddr[kReverbAddressCount] = {};
    uint32_t reverbAddrWrites = 0; // counts writes of reverbAddr, which make held tap positions stale
    int16_t reverbCoef[kReverbCoefficientCount] = {};
    int16_t downBuf[2][128] = {};
    int16_t upBuf[2][128] = {};
    uint32_t resamplePos = 0;
    // The work area's size and its reciprocal, for the taps' remainders without a division.
    uint32_t modSize = 0;
    uint64_t modMagic = 0;
    ReverbTaps taps[2];
    // Reverb steps in a row one sample apart (counted up to kUpsamplerSettled) and the last one's sample.
    uint32_t reverbRun = 0, reverbLastSample = 0;
    uint32_t noiseCount = 0, noiseOut = 0;

    // DMA and auto-DMA.
    int32_t dmaCountdown = 0;
    uint64_t dmaLastClock = 0;
    uint32_t transferLeft = 0;
    uint8_t transferIsRead = 0;
    uint32_t dmaSource = 0, dmaDest = 0; // halfword positions in this core's staging
    uint8_t admaInProgress = 0;
    uint32_t inputLeft = 0, inputProgress = 0, inputBacklog = 0, inputWritePos = 0;
};

// A run of samples whose voices step one voice at a time before the samples are mixed: as long as an
// advance step, so that a run's planning and the voices' set-up are paid once per step.
inline constexpr uint32_t kMixBatchSamples = 1024;

// Word range [low, high] of sound memory.
struct WordRange {
    uint32_t low = 0, high = 0;
    bool contains(uint32_t a) const { return a >= low && a <= high; }
};

struct VoiceBatch {
    uint32_t samples = 0;
    // Where each voice can read in the run: on from its block, and on from its loop address.
    WordRange reach[2][kVoicesPerCore][2];
    uint8_t sounding[2][kVoicesPerCore] = {};
    // The noise output each sample's voices read.
    uint32_t noiseAt[2][kMixBatchSamples];
    // The voices' sums per sample (32 bits with wrap-around), a row each for dry left, dry right, wet left
    // and wet right, so that a voice adds four samples of one in a step and skips those its gates shut; and
    // the samples of voices 1 and 3 for memory.
    alignas(16) uint32_t sums[2][4][kMixBatchSamples];
    // A side's row for voices whose dry and wet gates of that side are both open, so that such a voice adds
    // once; folded into the side's dry and wet rows after the core's voices (the sums wrap, so the order of
    // the adds does not change them).
    alignas(32) uint32_t sharedSums[2][2][kMixBatchSamples];
    uint8_t sharedUsed[2] = {};
    int32_t forMemory[2][2][kMixBatchSamples];
    // The run's mixed frames, which go to the output ring together at its end.
    int32_t frames[kMixBatchSamples][2];
    // The voices as the run found them, and the decoded blocks it replaced: put back when it is refused
    // halfway, since a voice may still be inside a block that it decoded again later in the run.
    Spu2Voice saved[2][kVoicesPerCore];
    static constexpr uint32_t kMostDecodes = 64;
    BlockCacheEntry* decoded[kMostDecodes] = {};
    BlockCacheEntry replaced[kMostDecodes];
    uint32_t decodeCount = 0;
    uint32_t savedEndx[2] = {}, savedNoiseCount[2] = {}, savedNoiseOut[2] = {};
};

// The build of the steady voices' inner loop: the best the processor runs, unless a test picks one.
enum class VoiceLoopBuild : uint8_t { Best, Portable, Avx2 };

struct Spu2Event {
    int32_t type;
    uint64_t cycle;
};

// The digital-output registers, shared by both cores.
struct SpdifRegisters {
    uint16_t OUT = 0, IRQINFO = 0, R7C4 = 0, MODE = 0, MEDIA = 0, R7CA = 0, PROTECT = 0;
};

struct Spu2Instance {
    std::atomic<uint8_t> openFlag{0};
    uint8_t suppressEvents = 0;
    uint8_t inMix = 0;
    // Bit k while core k's irqEnable is set: most address tests end on this one byte.
    uint8_t irqEnabledCores = 0;
    // Every sample steps its voices in order: the reference that batched runs equal.
    uint8_t exactMix = 0;
    VoiceLoopBuild voiceLoop = VoiceLoopBuild::Best;
    uint64_t cycle = 0;
    uint64_t mixedCycle = 0;
    uint32_t sampleCount = 0;
    uint16_t outPos = 0;
    uint32_t playMode = 0;
    SpdifRegisters spdif;
    Spu2Core cores[2];

    int16_t soundRam[kSoundRamWords] = {};
    uint16_t regBacking[kRegisterCount] = {};
    BlockCacheEntry blockCache[kBlockCacheEntries];
    VoiceBatch batch;
    int16_t dmaStaging[2][kStagingHalfwords] = {};
    uint8_t pendingDmaIrq[2] = {};
    uint8_t dmaBusy[2] = {};
    std::deque<Spu2Event> events;

    // Output ring: only the mixer moves ringWrite, only the puller moves ringRead.
    std::unique_ptr<float[]> ring;
    std::atomic<uint64_t> ringWrite{0};
    std::atomic<uint64_t> ringRead{0};
    // Pulls running now; close waits for them before it frees the ring.
    std::atomic<uint32_t> pullsInFlight{0};
    float dcPrevIn[2] = {};
    float dcPrevOut[2] = {};

    int16_t& ram(uint32_t address) { return soundRam[address & kAddressMask]; }
};

// The one instance of the library.
Spu2Instance& spu2Instance();

} // namespace qor_spu2
