/*
 * Steps a voice through its sound blocks, one sample at a time or a whole batch at once. The
 * single step tests for interrupts as it goes; the batch makes the same state changes without
 * those tests, taking a silent voice by arithmetic, then trying the steady run, then falling back
 * to a general loop. The paths share the voice's ring, addresses and decoded block, so a change to
 * the order of steps in one has to be matched in the others. Voices must be run in ascending
 * order, since a modulated voice reads the output of the one before it. A batch that returns false
 * leaves the voice partly advanced.
 */
#include "spu2/voices/voice_step.h"

#include "spu2/dma/spu2_interrupts.h"
#include "spu2/voices/adpcm_block.h"
#include "spu2/voices/envelope.h"
#include "spu2/voices/gauss_interpolate.h"
#include "spu2/voices/voice_batch.h"
#include "spu2/voices/voice_steady_run.h"
#include "spu2/voices/voice_walk.h"
#include "spu2/voices/volume_slide.h"

#include <algorithm>

namespace qor_spu2 {
namespace {

// Only blocks above the mixer's own areas can stay decoded: those below are rewritten every sample.
constexpr uint32_t kFirstCachedWord = 0x2800;

} // namespace

// Looks the block up by its number and the voice's last two samples, and decodes it on a miss.
// Either way the voice's history must move on to the end of the block, because the next block's
// decode starts from it.
const BlockCacheEntry* spu2EnterBlock(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, uint32_t address,
                                      VoiceBatch* b) {
    BlockCacheEntry& e = s.blockCache[(address >> 3) & (kBlockCacheEntries - 1)];
    // ADPCM predicts from the two samples before the block, so the same words decode differently
    // after another history, as when a loop start is reached first from above and later from the
    // loop end.
    if (e.valid && e.startPrev1 == v.prev1 && e.startPrev2 == v.prev2) {
        // A hit skips the decode, so the history is taken from the last two of the block's 28
        // samples.
        v.prev1 = e.samples[27];
        v.prev2 = e.samples[26];
        return &e;
    }
    if (b) {
        // The refusal comes before the entry or the history is touched. A full list of replaced
        // entries refuses too, since a further one could not be put back.
        if (b->decodeCount == VoiceBatch::kMostDecodes || spu2BlockShared(*b, c, voice, address)) return nullptr;
        b->decoded[b->decodeCount] = &e;
        // The old entry is copied before the decode below overwrites it in place.
        b->replaced[b->decodeCount++] = e;
    }
    if (address >= kFirstCachedWord) {
        e.valid = 1;
        // The key is the history at entry, so it is stored before the decode is handed the same
        // two fields.
        e.startPrev1 = v.prev1;
        e.startPrev2 = v.prev2;
    }
    spu2DecodeBlock(&s.soundRam[address & 0xFFFF8], e.samples, v.prev1, v.prev2);
    return &e;
}

namespace {

// Takes the next data word's four samples into the ring and moves to the next word, or past the block end.
void fetchWord(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice) {
    // The low three bits of the address are the place in the block: 0 is the header, 1 to 7 are
    // data words of four samples each.
    const uint32_t a = v.nextAddr;
    // A silent voice decodes nothing but still moves through memory, so its addresses, loop flags
    // and interrupts go on as if it sounded.
    if (v.envelope.phase != 0) {
        if (!v.block) v.block = spu2EnterBlock(s, c, v, voice, a, nullptr);
        // Word 1 gives samples 0 to 3 and word 7 gives samples 24 to 27.
        const int16_t* src = v.block->samples + 4 * ((a - 1) & 7);
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t at = (v.bufWrite + j) & 31;
            v.buffer[at] = src[j];
            // The first four ring samples are repeated at 32 to 35, so that an interpolation
            // starting near index 31 can read straight on without wrapping.
            if (at < 4) v.buffer[at + 32] = src[j];
        }
    }
    // Both ring counters run on unwrapped and are masked at use; their unsigned difference stays
    // right even when they overflow.
    v.bufWrite += 4;
    spu2CheckIrq(s, a);
    v.nextAddr = (a + 1) & kAddressMask;
    if ((a & 7) != 7) return;
    // Bit 0 marks the block as a loop end and bit 1 asks for a repeat. The jump is made in both
    // cases; without the repeat bit the voice also falls silent.
    if (v.loopFlags & 1) {
        c.ENDX |= 1u << voice;
        v.nextAddr = v.loopAddr;
        if (!(v.loopFlags & 2)) {
            v.envelope.level = 0;
            v.envelope.phase = 0;
        }
    }
    // The address now points at a header: it is tested for an interrupt, then stepped over so that
    // the next fetch takes a data word.
    spu2CheckIrq(s, v.nextAddr);
    v.nextAddr = (v.nextAddr + 1) & kAddressMask;
    // Dropping the block makes the next fetch enter the new one with the history left by this one.
    v.block = nullptr;
}

// One sample of one voice up to its pitch step; `modSource` is the previous voice's output of this sample.
int32_t stepVoice(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, int32_t modSource) {
    spu2UpdateVolumeSlide(v.volLeft);
    spu2UpdateVolumeSlide(v.volRight);

    // The header is read again in each sample, not just on entering the block, so a header
    // rewritten in memory takes effect at once.
    const uint32_t header = v.nextAddr & 0xFFFF8;
    spu2CheckIrq(s, header);
    const uint16_t h = static_cast<uint16_t>(s.soundRam[header]);
    v.loopFlags = static_cast<uint8_t>(h >> 8);
    if ((h & 0x400) && !v.fixedLoop) v.loopAddr = header;

    // One word per sample is enough: the counter reaches at most 0xFFF + 0x3FFF = 0x4FFE, which
    // moves the read position by four samples, as many as a word holds.
    if (v.bufWrite - v.bufRead <= 12) fetchWord(s, c, v, voice);

    int32_t forMemory = 0;
    if (v.envelope.phase != 0) {
        // Noise replaces the interpolated sample but not the fetches or the pitch step. The shift
        // turns the 12-bit fraction into 8 bits: 0x800 becomes 0x80.
        const int32_t sample = v.noise ? static_cast<int16_t>(c.noiseOut) : spu2Interpolate(&v.buffer[v.bufRead & 31], v.pitchCounter >> 4);
        // The envelope moves before it is applied, so the sample in which it ends already comes
        // out as 0.
        if (!spu2StepEnvelope(v.envelope)) {
            v.envelope.level = 0;
            v.envelope.phase = 0;
        }
        const auto o = static_cast<int32_t>((int64_t{sample} * v.envelope.level) >> 15);
        // Not touched while the voice is silent: a modulated next voice goes on reading the last
        // value, whereas memory and mix get 0.
        v.lastOut = o;
        forMemory = o;
    }

    int64_t p = v.pitch;
    // A modulating output of 0 leaves the pitch as it is, and -0x8000 stops it. Pitch 0x1000 with
    // output 0x4000 gives 0x1000 * 0xC000 >> 15 = 0x1800.
    if (voice != 0 && v.modulated)
        p = std::clamp<int64_t>((p * (int64_t{modSource} + 0x8000)) >> 15, 0, 0x3FFF);
    p = std::min<int64_t>(p, 0x3FFF);
    v.pitchCounter += static_cast<uint32_t>(p);
    v.bufRead += v.pitchCounter >> 12;
    v.pitchCounter &= 0xFFF;
    return forMemory;
}

} // namespace

uint32_t spu2VoiceMemoryArea(const Spu2Core& c, int voice) {
    // Core 0 gets 0x400 for voice 1 and 0x600 for voice 3; core 1 gets 0xC00 and 0xE00. Any voice
    // other than 3 is given voice 1's area.
    return (c.index == 0 ? 0x400u : 0xC00u) + (voice == 3 ? 0x200u : 0u);
}

int32_t spu2StepVoice(Spu2Instance& s, Spu2Core& c, int voice) {
    Spu2Voice& v = c.voices[voice];
    // This is the output of the same sample only if the previous voice has already been stepped.
    const int32_t modSource = voice != 0 ? c.voices[voice - 1].lastOut : 0;
    const int32_t forMemory = stepVoice(s, c, v, voice, modSource);
    if (voice == 1 || voice == 3) {
        const uint32_t address = spu2VoiceMemoryArea(c, voice) + s.outPos;
        spu2CheckIrq(s, address);
        // Written while the voice is silent too, so that the area holds zeros then and not old
        // samples.
        s.soundRam[address] = static_cast<int16_t>(forMemory);
    }
    return forMemory;
}

namespace {

// A silent voice with a steady pitch and fixed volumes between its data words: the samples in between only
// step the pitch, and re-read a header that cannot change, so they are taken together.
void skipSilentVoiceStepwise(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, uint32_t n, uint32_t p) {
    // Serves the silent voices whose buffered count lies outside the steady range, such as one
    // keyed on and stopped before its ring filled up. Each pass does one sample's header read and
    // fetch, then jumps ahead to the sample that fetches next.
    uint32_t nextAddr = v.nextAddr, loopAddr = v.loopAddr, bufWrite = v.bufWrite, bufRead = v.bufRead;
    uint32_t pitchCounter = v.pitchCounter;
    uint8_t loopFlags = v.loopFlags;
    uint32_t t = 0;
    while (t < n) {
        const uint32_t header = nextAddr & 0xFFFF8;
        const uint16_t h = static_cast<uint16_t>(s.soundRam[header]);
        loopFlags = static_cast<uint8_t>(h >> 8);
        if ((h & 0x400) && !v.fixedLoop) loopAddr = header;
        if (bufWrite - bufRead <= 12) {
            const uint32_t a = nextAddr;
            bufWrite += 4;
            nextAddr = (a + 1) & kAddressMask;
            if ((a & 7) == 7) {
                if (loopFlags & 1) {
                    c.ENDX |= 1u << voice;
                    nextAddr = loopAddr;
                    // The phase is already 0 here, so the level is all that a stop still has to
                    // clear.
                    if (!(loopFlags & 2)) v.envelope.level = 0;
                }
                nextAddr = (nextAddr + 1) & kAddressMask;
                v.block = nullptr;
            }
        }
        // This sample and those after it up to the next data word, or to the end of the run.
        uint32_t m = n - t;
        const uint32_t buffered = bufWrite - bufRead;
        if (p != 0 && buffered > 12) {
            // Distance, in 4096ths of a sample, until 12 samples are left. With 14 buffered,
            // counter 0x800 and pitch 0x1000 it is 8192 - 2048 = 6144, which rounds up to 2 steps;
            // the sample after those fetches.
            const uint32_t need = ((buffered - 12) << 12) - pitchCounter;
            // At high pitches the next word is due at once: no division for that.
            if (need <= p) m = 1;
            else m = std::min(m, (need + p - 1) / p);
        } else if (p != 0) {
            m = 1;
        }
        const uint64_t total = pitchCounter + uint64_t{m} * p;
        bufRead += static_cast<uint32_t>(total >> 12);
        pitchCounter = static_cast<uint32_t>(total & 0xFFF);
        t += m;
    }
    v.nextAddr = nextAddr;
    v.loopAddr = loopAddr;
    v.bufWrite = bufWrite;
    v.bufRead = bufRead;
    v.pitchCounter = pitchCounter;
    v.loopFlags = loopFlags;
}

} // namespace

void skipSilentVoice(Spu2Instance& s, Spu2Core& c, Spu2Voice& v, int voice, VoiceBatch& b, int32_t* lastOuts) {
    const uint32_t n = b.samples;
    const uint32_t p = std::min<uint32_t>(v.pitch, 0x3FFF);
    // The held output is repeated, not zero, to match what single steps would leave for a
    // modulated next voice.
    if (lastOuts) std::fill_n(lastOuts, n, v.lastOut);
    if (voice == 1 || voice == 3) std::fill_n(b.forMemory[c.index][voice == 3], n, 0);
    const uint32_t gap = v.bufWrite - v.bufRead;
    // Inside this range the fetch count follows from a formula; outside it the ring is still
    // filling and has to be stepped.
    if (gap < kLeastSteadyGap || gap > kMostSteadyGap) {
        skipSilentVoiceStepwise(s, c, v, voice, n, p);
        return;
    }
    // Every sample but the last, then the last: its header is read before its fetch, which may leave the block.
    VoiceWalk w{v.nextAddr, v.loopAddr, v.loopFlags, v.fixedLoop != 0};
    // The batch must hold at least one sample, as n - 1 is unsigned. With gap 13, counter 0, pitch
    // 0x1000 and n = 6 the two counts are 1 and 2, so the last sample makes a fetch of its own.
    const uint32_t beforeLast = spu2FetchesWithin(gap, v.pitchCounter, p, n - 1);
    const uint32_t all = spu2FetchesWithin(gap, v.pitchCounter, p, n);
    spu2WalkSilent(s.soundRam, w, beforeLast);
    // Leaves the loop flags and loop address as the last sample's header sets them, even when that
    // sample fetches nothing.
    spu2ReadBlockHeader(s.soundRam, w);
    if (all > beforeLast) spu2FetchInBlock(w, 1);
    v.nextAddr = w.nextAddr;
    v.loopAddr = w.loopAddr;
    v.loopFlags = w.loopFlags;
    if (w.endedLoop) c.ENDX |= 1u << voice;
    if (w.stopped) v.envelope.level = 0;
    if (w.leftBlock) v.block = nullptr;
    v.bufWrite += 4 * all;
    const uint32_t total = v.pitchCounter + n * p;
    v.bufRead += total >> 12;
    v.pitchCounter = total & 0xFFF;
}

// The same steps as `stepVoice` without interrupt tests, with the state that moves every sample held in
// locals: the sums and outputs written on the way cannot alias it.
namespace {

// One voice's run, made apart for the kinds of voice whose steps differ, so that each loop carries only its own.
template <bool sweeps, bool modulated, bool noise>
bool stepVoiceRun(Spu2Instance& s, Spu2Core& c, int voice, VoiceBatch& b, int32_t* lastOuts) {
    Spu2Voice& v = c.voices[voice];
    const uint32_t k = c.index;
    const uint32_t n = b.samples;
    const int16_t* ram = s.soundRam;
    int32_t* memory = voice == 1 ? b.forMemory[k][0] : voice == 3 ? b.forMemory[k][1] : nullptr;
    // Taken once at the start: a voice that stops during the run goes on through the sums, adding
    // zeros.
    const bool silent = v.envelope.phase == 0;
    const uint32_t endBit = 1u << voice;

    uint32_t nextAddr = v.nextAddr, loopAddr = v.loopAddr, bufWrite = v.bufWrite, bufRead = v.bufRead;
    uint32_t pitchCounter = v.pitchCounter, envCounter = v.envelope.counter;
    int32_t level = v.envelope.level, lastOut = v.lastOut;
    int32_t volLeft = v.volLeft.level, volRight = v.volRight.level;
    uint8_t phase = v.envelope.phase, loopFlags = v.loopFlags;
    const BlockCacheEntry* block = v.block;
    const int64_t pitch = std::min<int64_t>(v.pitch, 0x3FFF);
    // Held apart from the voice: the stores of the run's sums could otherwise alias them.
    const bool fixedLoop = v.fixedLoop;
    // These are ANDed with the output, so they work as bit masks: 0 keeps the voice out of a sum
    // and -1 lets it through whole.
    const int32_t gateDryLeft = v.dryLeft, gateDryRight = v.dryRight, gateWetLeft = v.wetLeft, gateWetRight = v.wetRight;
    const int64_t basePitch = v.pitch;
    const EnvelopePhase* phases = v.envelope.phases;
    int16_t* buffer = v.buffer;
    // The whole batch of one voice is run before the next voice, so the noise has to be at hand
    // for each sample.
    const uint32_t* noiseAt = b.noiseAt[k];
    uint32_t (&sums)[4][kMixBatchSamples] = b.sums[k];
    uint32_t endx = c.ENDX;

    for (uint32_t t = 0; t < n; ++t) {
        if constexpr (sweeps) {
            // The slides work on the voice itself, not on locals, and their levels are copied out
            // after each step.
            spu2UpdateVolumeSlide(v.volLeft);
            spu2UpdateVolumeSlide(v.volRight);
            volLeft = v.volLeft.level;
            volRight = v.volRight.level;
        }
        const uint32_t header = nextAddr & 0xFFFF8;
        const uint16_t h = static_cast<uint16_t>(ram[header]);
        loopFlags = static_cast<uint8_t>(h >> 8);
        if ((h & 0x400) && !fixedLoop) loopAddr = header;

        if (bufWrite - bufRead <= 12) {
            const uint32_t a = nextAddr;
            if (phase != 0) {
                if (!block) {
                    block = spu2EnterBlock(s, c, v, voice, a, &b);
                    if (!block) {
                        // On a refusal the other locals are dropped, while the ring, slides, sums
                        // and outputs written so far stay changed. The voice cannot be continued
                        // from here.
                        c.ENDX = endx;
                        return false;
                    }
                }
                const int16_t* src = block->samples + 4 * ((a - 1) & 7);
                for (uint32_t j = 0; j < 4; ++j) {
                    const uint32_t at = (bufWrite + j) & 31;
                    buffer[at] = src[j];
                    if (at < 4) buffer[at + 32] = src[j];
                }
            }
            bufWrite += 4;
            nextAddr = (a + 1) & kAddressMask;
            if ((a & 7) == 7) {
                if (loopFlags & 1) {
                    endx |= endBit;
                    nextAddr = loopAddr;
                    if (!(loopFlags & 2)) {
                        // Clearing the phase here makes this same sample silent, since the test
                        // below comes after the fetch.
                        level = 0;
                        phase = 0;
                    }
                }
                nextAddr = (nextAddr + 1) & kAddressMask;
                block = nullptr;
            }
        }

        int32_t o = 0;
        if (phase != 0) {
            int32_t sample;
            if constexpr (noise)
                sample = static_cast<int16_t>(noiseAt[t]);
            else
                sample = spu2Interpolate(&buffer[bufRead & 31], pitchCounter >> 4);
            if (!spu2StepEnvelopeState(phases, phase, envCounter, level)) {
                level = 0;
                phase = 0;
            }
            o = static_cast<int32_t>((int64_t{sample} * level) >> 15);
            lastOut = o;
        }

        int64_t p = pitch;
        if constexpr (modulated)
            p = std::min<int64_t>(std::clamp<int64_t>((basePitch * (int64_t{lastOuts[t]} + 0x8000)) >> 15, 0, 0x3FFF), 0x3FFF);
        pitchCounter += static_cast<uint32_t>(p);
        bufRead += pitchCounter >> 12;
        pitchCounter &= 0xFFF;

        // The slot held the previous voice's output until the pitch step above read it; now it
        // passes this voice's output on. Storing it any earlier would make a voice modulate
        // itself.
        lastOuts[t] = lastOut;
        if (memory) memory[t] = o;
        // The pitch, memory and held output are done by now, so a voice silent from the start can
        // skip the mix.
        if (silent) continue;
        const int32_t left = spu2VoiceSide(o, volLeft);
        const int32_t right = spu2VoiceSide(o, volRight);
        sums[0][t] += static_cast<uint32_t>(left & gateDryLeft);
        sums[1][t] += static_cast<uint32_t>(right & gateDryRight);
        sums[2][t] += static_cast<uint32_t>(left & gateWetLeft);
        sums[3][t] += static_cast<uint32_t>(right & gateWetRight);
    }

    // Reached only when no decode was refused; the locals become the voice's state in one go.
    c.ENDX = endx;
    v.nextAddr = nextAddr;
    v.loopAddr = loopAddr;
    v.bufWrite = bufWrite;
    v.bufRead = bufRead;
    v.pitchCounter = pitchCounter;
    v.envelope.counter = envCounter;
    v.envelope.level = level;
    v.envelope.phase = phase;
    v.lastOut = lastOut;
    v.loopFlags = loopFlags;
    v.block = block;
    return true;
}

} // namespace

bool spu2StepVoiceBatch(Spu2Instance& s, Spu2Core& c, int voice, VoiceBatch& b, int32_t* lastOuts) {
    Spu2Voice& v = c.voices[voice];
    const bool modulated = voice != 0 && v.modulated;
    // Bit 15 of either volume register puts the voice among the sweeping ones, whose levels must
    // be stepped in each sample.
    const bool sweeps = (v.volLeft.reg | v.volRight.reg) & 0x8000;
    // Only a next voice whose pitch follows this one's output reads it.
    const bool feedsNext = voice + 1 < kVoicesPerCore && c.voices[voice + 1].modulated;
    // A voice silent at the start stays so through the run (keys wait for its end): it adds nothing.
    if (v.envelope.phase == 0 && !modulated && !sweeps) {
        skipSilentVoice(s, c, v, voice, b, feedsNext ? lastOuts : nullptr);
        return true;
    }
    const SteadyRun steady = spu2StepSteadyVoice(s, c, voice, b, feedsNext ? lastOuts : nullptr);
    // NotSteady promises that nothing was changed, which is what lets the general loop start
    // afresh on the same voice.
    if (steady != SteadyRun::NotSteady) return steady == SteadyRun::Done;
    using Run = bool (*)(Spu2Instance&, Spu2Core&, int, VoiceBatch&, int32_t*);
    static constexpr Run kRuns[8] = {stepVoiceRun<false, false, false>, stepVoiceRun<false, false, true>,
                                     stepVoiceRun<false, true, false>,  stepVoiceRun<false, true, true>,
                                     stepVoiceRun<true, false, false>,  stepVoiceRun<true, false, true>,
                                     stepVoiceRun<true, true, false>,   stepVoiceRun<true, true, true>};
    // The index follows the order of the template arguments: a sweeping noise voice without
    // modulation gives 4 + 1 = 5, the entry <true, false, true>.
    return kRuns[(sweeps ? 4 : 0) | (modulated ? 2 : 0) | (v.noise ? 1 : 0)](s, c, voice, b, lastOuts);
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
        // Starts at the first data word; the header is still found, as each step masks the low
        // bits off.
        v.nextAddr = v.startAddr | 1;
        v.prev1 = v.prev2 = 0;
        v.block = nullptr;
        // Equal counters mean an empty ring, so the first step fetches at once. Old samples may
        // stay in the ring, as they are overwritten before the read position gets to them.
        v.bufWrite = v.bufRead = 0;
    }
}

void spu2KeyOffVoices(Spu2Core& c, uint32_t mask) {
    for (int i = 0; i < kVoicesPerCore; ++i) {
        Spu2Voice& v = c.voices[i];
        // A silent voice is passed over, because a phase other than 0 would set it sounding again.
        // The level is kept, so the release falls from where the envelope stands.
        if ((mask & (1u << i)) && v.envelope.phase != 0) {
            v.envelope.phase = 4;
            v.envelope.counter = 0;
        }
    }
}

} // namespace qor_spu2
