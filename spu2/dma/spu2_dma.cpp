/*
 * Moves halfwords between the staging buffers and sound memory and charges the time they take. A
 * start call sets up the transfer, then spu2DmaCountdown runs the remaining steps as the clock
 * passes and ends in spu2DmaDone. With auto-DMA on, writes go through spu2AutoDmaFill into the
 * core's input area instead, at the pace of the input reader. The DATA port and ADMAS writes act
 * at once, without a countdown.
 */
#include "spu2/dma/spu2_dma.h"

#include "spu2/dma/spu2_interrupts.h"
#include "spu2/instance/spu2_events.h"
#include "spu2/qor_spu2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qor_spu2 {
namespace {

constexpr uint32_t kMemoryEnd = kSoundRamWords;
constexpr uint32_t kAutoDmaChunk = 256;

uint32_t inputAreaBase(uint32_t core) { return 0x2000 + 0x400 * core; }

// Blocks are 8 halfwords; the first is rounded down and the end up, so 5 to 17 clears blocks 0, 1
// and 2.
void invalidateBlocks(Spu2Instance& s, uint32_t from, uint32_t toExclusive) {
    for (uint32_t i = from >> 3; i < (toExclusive + 7) >> 3; ++i) s.blockCache[i].valid = 0;
}

// Interrupts that a step of [start, end) words passes over are held until the step's time has run out.
void holdStepInterrupts(Spu2Instance& s, uint32_t start, uint32_t end) {
    // Both cores are checked because either one's IRQA may lie in memory that the other core's
    // transfer touches.
    for (uint32_t k = 0; k < 2; ++k) {
        const Spu2Core& c = s.cores[k];
        if (!c.irqEnable) continue;
        // Both bounds are exclusive. A step that runs past the end of memory covers two pieces:
        // above start, or below the wrapped end.
        const bool inside = end <= kMemoryEnd ? (c.IRQA > start && c.IRQA < end)
                                              : (c.IRQA > start || c.IRQA < end - kMemoryEnd);
        if (inside) s.pendingDmaIrq[k] = 1;
    }
}

void spu2DmaWriteStep(Spu2Instance& s, Spu2Core& c) {
    // Steps shrink with the remainder: 1,000 halfwords left give 256 + 41 = 297, then 703 give
    // 285. At 256 or fewer the rest goes in one step.
    const uint32_t m = std::min<uint32_t>(c.transferLeft, 256 + static_cast<uint32_t>(std::abs(
                                                                    static_cast<int32_t>(c.transferLeft) / 24)));
    const uint32_t start = c.activeTsa;
    const uint32_t end = start + m;
    const uint32_t end1 = std::min(end, kMemoryEnd);
    invalidateBlocks(s, start, end1);
    const int16_t* source = &s.dmaStaging[c.index][c.dmaSource];
    std::memcpy(&s.soundRam[start], source, (end1 - start) * sizeof(int16_t));
    if (end > kMemoryEnd) std::memcpy(&s.soundRam[0], source + (end1 - start), (end - kMemoryEnd) * sizeof(int16_t));
    holdStepInterrupts(s, start, end);
    c.dmaSource += m;
    c.transferLeft -= m;
    // The data is already in memory; the countdown charges its time afterwards, 7,128 cycles for
    // 297 halfwords.
    c.dmaCountdown = static_cast<int32_t>(m) * kCyclesPerHalfword;
    c.TSA = c.activeTsa = end & kAddressMask;
}

void spu2DmaReadStep(Spu2Instance& s, Spu2Core& c) {
    // The countdown has just reached 0 when this runs, so a step is at most 256 halfwords.
    const uint32_t m = std::min<uint32_t>(c.transferLeft, 256 + static_cast<uint32_t>(std::abs(c.dmaCountdown / 24)));
    const uint32_t start = c.activeTsa;
    const uint32_t end = start + m;
    const uint32_t end1 = std::min(end, kMemoryEnd);
    int16_t* dest = &s.dmaStaging[c.index][c.dmaDest];
    std::memcpy(dest, &s.soundRam[start], (end1 - start) * sizeof(int16_t));
    if (end > kMemoryEnd) std::memcpy(dest + (end1 - start), &s.soundRam[0], (end - kMemoryEnd) * sizeof(int16_t));
    holdStepInterrupts(s, start, end);
    c.dmaDest += m;
    c.transferLeft -= m;
    // A read waits first and copies afterwards, so this is the time of the next step. After the
    // last one a single halfword's time remains, which puts completion in a later countdown. 600
    // halfwords wait 6,144, 6,144, 2,112 and finally 24 cycles.
    c.dmaCountdown = c.transferLeft != 0 ? static_cast<int32_t>(std::min(c.transferLeft, 256u)) * kCyclesPerHalfword
                                         : kCyclesPerHalfword;
    c.TSA = c.activeTsa = end & kAddressMask;
}

} // namespace

void spu2StartDmaWrite(Spu2Instance& s, uint32_t core, uint32_t n) {
    Spu2Core& c = s.cores[core];
    c.dmaSource = 0;
    if (n <= 1) {
        // It replaces a transfer still running, whose rest would otherwise be copied from the new block.
        c.transferLeft = 0;
        c.STATX &= ~0x80;
        // With nothing left to transfer, the countdown goes straight to completion when these 24
        // cycles are over.
        c.dmaCountdown = kCyclesPerHalfword;
        c.dmaLastClock = s.cycle;
        return;
    }
    c.activeTsa = c.TSA & kAddressMask;
    // The enabling bit differs by core: bit 0 for core 0, bit 1 for core 1.
    if (!(c.ADMAS & (1u << core))) {
        c.transferLeft = n;
        c.transferIsRead = 0;
        c.dmaCountdown = 0;
        c.dmaLastClock = s.cycle;
        c.STATX = static_cast<uint16_t>((c.STATX & ~0x480) | 0x400);
        // The first step is copied right away; the later ones wait for the countdown.
        spu2DmaWriteStep(s, c);
        c.STATX |= 0x400;
        return;
    }
    c.inputProgress = 0;
    // A block that is not a whole number of input chunks is padded with silence, so that every chunk is
    // copied and the block completes through the input reader like any other.
    const uint32_t padded = std::max(kAutoDmaChunk, (n + kAutoDmaChunk - 1) / kAutoDmaChunk * kAutoDmaChunk);
    // 600 halfwords become 768, with silence from 600 to 767. The staging buffer needs room for
    // the rounded size.
    std::fill(&s.dmaStaging[core][n], &s.dmaStaging[core][0] + padded, int16_t{0});
    c.inputLeft = padded;
    // 0xFFFF means that no half of the input area is waiting for data; the block then stays queued
    // until the reader opens one.
    if (c.inputWritePos != 0xFFFF) spu2AutoDmaFill(s, core);
    c.admaInProgress = 1;
}

void spu2StartDmaRead(Spu2Instance& s, uint32_t core, uint32_t n) {
    Spu2Core& c = s.cores[core];
    c.dmaDest = 0;
    c.activeTsa = c.TSA & kAddressMask;
    c.transferLeft = n;
    c.transferIsRead = 1;
    c.dmaLastClock = s.cycle;
    // A read of nothing still completes, after one halfword's time, as a write of nothing does.
    c.dmaCountdown = n == 0 ? kCyclesPerHalfword : static_cast<int32_t>(std::min(n, 256u)) * kCyclesPerHalfword;
    c.STATX = static_cast<uint16_t>((c.STATX & ~0x480) | 0x400);
}

void spu2DmaCountdown(Spu2Instance& s, uint32_t core) {
    Spu2Core& c = s.cores[core];
    if (c.dmaCountdown <= 0 || s.cycle == c.dmaLastClock) return;
    // The subtraction is clamped, so the countdown stops at exactly 0. Cycles beyond that are not
    // carried into the next step, which is why spu2Advance ends its steps on this moment.
    c.dmaCountdown -= static_cast<int32_t>(std::min<uint64_t>(s.cycle - c.dmaLastClock, c.dmaCountdown));
    c.dmaLastClock = s.cycle;
    if (c.dmaCountdown > 0) return;
    // Held interrupts go out before the next step is copied, since that step may hold new ones for
    // its own time.
    for (uint32_t k = 0; k < 2; ++k) {
        if (s.pendingDmaIrq[k]) {
            s.pendingDmaIrq[k] = 0;
            spu2RaiseIrq(s, k);
        }
    }
    // Under auto-DMA the input reader moves the data, so no block step may run here.
    if (!(c.ADMAS & (1u << core)) && c.transferLeft != 0) {
        if (c.transferIsRead)
            spu2DmaReadStep(s, c);
        else
            spu2DmaWriteStep(s, c);
    }
    // A step that just ran has set a new countdown, so completion waits until that has run out as
    // well.
    if (c.dmaCountdown <= 0) spu2DmaDone(s, core);
}

// Reached from the countdown for block transfers and from the input reader's drained backlog for
// auto-DMA.
void spu2DmaDone(Spu2Instance& s, uint32_t core) {
    Spu2Core& c = s.cores[core];
    if (c.dmaMode != 0) c.STATX |= 0x80;
    c.STATX &= ~0x400;
    c.TSA = c.activeTsa;
    // Clearing the busy flag ensures one event per started transfer, even if completion is reached
    // again.
    if (s.dmaBusy[core]) {
        s.dmaBusy[core] = 0;
        spu2PushEvent(s, s.cycle, core == 0 ? kSpu2EventDmaCore0 : kSpu2EventDmaCore1);
    }
}

void spu2AutoDmaFill(Spu2Instance& s, uint32_t core) {
    Spu2Core& c = s.cores[core];
    if (c.inputWritePos == 0xFFFF) return;
    // Drops the upper bits that the input reader sets when the core starves.
    c.ADMAS &= 3;
    // Bit 0x100 of the write position selects the half of the area, bit 0x80 the channel. The half
    // is taken once, before the loop changes the position.
    const uint32_t half = c.inputWritePos & 0x100;
    const bool startsLeft = !(c.inputWritePos & 0x80);
    // A left and a right chunk fit from the left position, only the right one otherwise.
    uint32_t chunks = std::min(c.inputLeft, startsLeft ? 512u : 256u) / kAutoDmaChunk;
    while (chunks-- > 0) {
        const bool left = !(c.inputWritePos & 0x80);
        const uint32_t part = inputAreaBase(core) + (left ? 0 : 0x200) + half;
        std::memcpy(&s.soundRam[part], &s.dmaStaging[core][c.dmaSource + c.inputProgress],
                    kAutoDmaChunk * sizeof(int16_t));
        c.inputBacklog += 0x200;
        c.inputLeft -= kAutoDmaChunk;
        c.inputProgress += kAutoDmaChunk;
        c.inputWritePos += 0x80;
    }
    // From 0x100, two chunks lead through 0x180 to 0x200: bit 0x80 is clear and the half is
    // closed. After the left chunk alone, 0x180 stays and the next fill continues with the right.
    if (!(c.inputWritePos & 0x80)) c.inputWritePos = 0xFFFF;
}

void spu2WriteData(Spu2Instance& s, uint32_t core, uint16_t value) {
    Spu2Core& c = s.cores[core];
    c.activeTsa = c.TSA;
    // The interrupt check uses the address before it advances.
    spu2CheckIrq(s, c.activeTsa);
    const uint32_t a = c.activeTsa & kAddressMask;
    if (a > 0x27FF) s.blockCache[a >> 3].valid = 0;
    s.soundRam[a] = static_cast<int16_t>(value);
    c.TSA = c.activeTsa = (c.activeTsa + 1) & kAddressMask;
}

void spu2WriteAdmas(Spu2Instance& s, uint32_t core, uint16_t value) {
    // This value is a command: it is not stored in ADMAS, and it acts on core 1 whichever core was
    // addressed.
    if (value == 0x7FFF) {
        // Parks core 1: no reverb, a work area out of the way, every voice silent at 0x6FFFF.
        Spu2Core& c1 = s.cores[1];
        c1.fxEnable = 0;
        c1.effectsStart = 0x7FFF8;
        c1.effectsEnd = 0x7FFFF;
        for (Spu2Voice& v : c1.voices) {
            v.volLeft = VolumeSlide{};
            v.volRight = VolumeSlide{};
            v.envelope.level = 0;
            v.envelope.phase = 0;
            v.pitch = 0;
            v.startAddr = v.loopAddr = v.nextAddr = 0x6FFFF;
            v.modulated = 0;
        }
        return;
    }
    Spu2Core& c = s.cores[core];
    c.ADMAS = value;
    if ((value & 3) == 0 && c.admaInProgress) {
        c.admaInProgress = 0;
        c.inputLeft = 0;
        c.inputBacklog = 0;
        c.dmaCountdown = 0;
        // The reader goes on reading this area, so leftover samples would be heard again and
        // again.
        std::fill(&s.soundRam[inputAreaBase(core)], &s.soundRam[inputAreaBase(core) + 0x400], int16_t{0});
    }
}

} // namespace qor_spu2
