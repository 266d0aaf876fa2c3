/*
 * Ties the spu2 library to the IOP's clock, memory and interrupts. Register accesses and DMA
 * starts follow one pattern: SPU2TimeUpdate makes the samples due up to now, the access changes
 * the hardware state, and Spu2AfterAccess hands on read data, audio and queued interrupts. DMA
 * data passes through a staging buffer per core, while `g_core` remembers the IOP address and
 * progress. Until SPU2Open has run, time updates make no samples.
 */
#include "core/SPU2/Spu2.h"

#include "core/SPU2/Spu2CoreState.h"
#include "core/SPU2/Spu2Output.h"
#include "core/SPU2/Spu2ReverbBuilds.h"
#include "core/audio/AudioStream.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/dma/IopDma.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include "spu2/clock/spu2_clock.h"
#include "spu2/dma/spu2_dma.h"
#include "spu2/dma/spu2_interrupts.h"
#include "spu2/instance/spu2_events.h"
#include "spu2/instance/spu2_instance.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/qor_spu2.h"
#include "spu2/registers/register_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace qor_spu2;

namespace {

Spu2CoreState g_core;

constexpr u32 kPs1ViewBase = 0x1F800000;
constexpr u32 kPs1ViewMask = 0xFFF00000;
constexpr u32 kAttrOffset = 0x19A;

// Both cycles start equal, so the first catch-up finds no gap to fill.
void start_clock(u64 cycle) {
    Spu2Instance& s = spu2Hardware();
    s.cycle = cycle;
    s.mixedCycle = cycle;
}

// Memory and both cores as power-on leaves them; the digital-output registers but IRQINFO keep their values.
void init_memory_and_cores() {
    Spu2Instance& s = spu2Hardware();
    const SpdifRegisters spdif = s.spdif;
    const u32 playMode = s.playMode;
    // Both cycles are carried across the reset, so the next catch-up still counts from the last
    // sample boundary.
    const u64 cycle = s.cycle, mixed = s.mixedCycle;
    spu2ResetHardware(s);
    s.spdif = spdif;
    s.spdif.IRQINFO = 0;
    s.playMode = playMode;
    s.cycle = cycle;
    s.mixedCycle = mixed;
    std::memset(g_core.raw, 0, sizeof g_core.raw);
    g_core.ps1TransferControl = 0;
    // Transfers under way are forgotten, or hand_back_reads would later copy staging data of the
    // time before the reset into IOP RAM.
    for (int k = 0; k < 2; ++k) g_core.writing[k] = g_core.reading[k] = false;
}

int dma_channel(int core) {
    return core == 0 ? 4 : 7;
}

// Halfwords between IOP RAM and a buffer, wrapping inside IOP RAM whatever the address.
void copy_from_iop(u32 address, int16_t* to, u32 halfwords) {
    const u8* ram = IopRam();
    const u32 mask = iopRamSize - 1;
    // Wrapping is done for each halfword and needs a power-of-two RAM size: with 2 MB, the
    // halfword after 0x1FFFFE comes from address 0. Clearing bit 0 keeps the two bytes together
    // inside RAM.
    for (u32 k = 0; k < halfwords; ++k) std::memcpy(&to[k], ram + ((address + 2 * k) & mask & ~1u), 2);
}
void copy_to_iop(u32 address, const int16_t* from, u32 halfwords) {
    u8* ram = IopRam();
    const u32 mask = iopRamSize - 1;
    for (u32 k = 0; k < halfwords; ++k) {
        const u32 a = (address + 2 * k) & mask & ~1u;
        std::memcpy(ram + a, &from[k], 2);
    }
    // Clear gets the range in words from a word-aligned start, with an odd count rounded up: 5
    // halfwords count as 3 words.
    if (iopCpu && iopCpu->Clear && halfwords != 0) iopCpu->Clear(address & mask & ~3u, (halfwords + 1) / 2);
}

// A transfer never takes more than a core's staging holds: the guest's BCR is not bounded.
u32 bounded_transfer(int core, u32 halfwords) {
    if (halfwords <= kStagingHalfwords) return halfwords;
    LogWarning("SPU2: DMA of %u halfwords on core %d cut to %u", halfwords, core, kStagingHalfwords);
    return kStagingHalfwords;
}

// Copies to IOP RAM the part of a running read that has reached staging since the last call. With
// 64 halfwords copied and dmaDest at 96, it moves 32 halfwords to readMadr + 128.
void hand_back_reads() {
    Spu2Instance& s = spu2Hardware();
    for (int k = 0; k < 2; ++k) {
        if (!g_core.reading[k]) continue;
        const Spu2Core& c = s.cores[k];
        const u32 ready = std::min(c.dmaDest, kStagingHalfwords);
        if (ready > g_core.readCopied[k]) {
            copy_to_iop(g_core.readMadr[k] + 2 * g_core.readCopied[k], &s.dmaStaging[k][g_core.readCopied[k]],
                        ready - g_core.readCopied[k]);
            g_core.readCopied[k] = ready;
        }
        // The read stays active until no halfwords are left and the countdown has run out, so
        // later calls still pick up the remaining data.
        if (c.transferLeft == 0 && c.dmaCountdown <= 0) g_core.reading[k] = false;
    }
}

void write_dma(int core, u32 madr, u32 halfwords) {
    // Samples before this moment must be made with sound RAM as it was before the transfer.
    SPU2TimeUpdate(iopRegs.cycle);
    Spu2Instance& s = spu2Hardware();
    const u32 n = bounded_transfer(core, halfwords);
    // Staging has to be filled before the library starts the write that takes its data from there.
    copy_from_iop(madr, s.dmaStaging[core], n);
    // The guest sees the address after the length it asked for, even where the transfer itself was
    // cut to `n`.
    IopDmaSetReg(dma_channel(core), kIopDmaTadr, madr + 2 * halfwords);
    g_core.writeMadr[core] = madr;
    g_core.writing[core] = true;
    s.dmaBusy[core] = 1;
    spu2StartDmaWrite(s, static_cast<uint32_t>(core), n);
    Spu2AfterAccess();
}

void read_dma(int core, u32 madr, u32 halfwords) {
    SPU2TimeUpdate(iopRegs.cycle);
    Spu2Instance& s = spu2Hardware();
    const u32 n = bounded_transfer(core, halfwords);
    IopDmaSetReg(dma_channel(core), kIopDmaTadr, madr + 2 * halfwords);
    g_core.readMadr[core] = madr;
    // Progress must be back at zero before Spu2AfterAccess runs below, because hand_back_reads
    // continues from it.
    g_core.readCopied[core] = 0;
    g_core.reading[core] = true;
    s.dmaBusy[core] = 1;
    spu2StartDmaRead(s, static_cast<uint32_t>(core), n);
    Spu2AfterAccess();
}

void interrupt_dma(int core) {
    Spu2Instance& s = spu2Hardware();
    // Completion was queued by the transfer's end: this only makes sure of the status and TSA.
    s.dmaBusy[core] = 0;
    spu2DmaDone(s, static_cast<uint32_t>(core));
}

} // namespace

Spu2CoreState& spu2CoreState() {
    return g_core;
}
Spu2Instance& spu2Hardware() {
    return spu2Instance();
}

u16 Spu2RawRead(u32 offset) {
    u16 v;
    // For a power-of-two size, this mask both wraps the offset and clears bit 0, so the two bytes
    // lie inside the array.
    std::memcpy(&v, &g_core.raw[offset & (kSpu2RawRegisterBytes - 2)], 2);
    return v;
}
void Spu2RawWrite(u32 offset, u16 value) {
    std::memcpy(&g_core.raw[offset & (kSpu2RawRegisterBytes - 2)], &value, 2);
}

bool SPU2Open() {
    Spu2SelectReverbBuild(Spu2DetectVectorLevel());
    Spu2Instance& s = spu2Hardware();
    // The ring holds two floats per frame. It is allocated at the first open and kept by
    // SPU2Close, so opening again only rewinds its positions.
    if (!s.ring) s.ring.reset(new float[2 * kRingFrames]());
    s.ringWrite.store(0);
    s.ringRead.store(0);
    // The clock comes before init_memory_and_cores, which carries the current cycles over.
    start_clock(iopRegs.cycle);
    g_core.psxMode = false;
    init_memory_and_cores();
    g_core.open = true;
    s.openFlag.store(1);
    Spu2Output::ResetAccumulator();
    Spu2Output::CreateStream();
    return true;
}

void SPU2Reset(bool psxMode) {
    Spu2SelectReverbBuild(Spu2DetectVectorLevel());
    Spu2Output::ResetAccumulator();
    g_core.psxMode = psxMode;
    if (!psxMode) init_memory_and_cores();
    const AudioStream* stream = Spu2Output::Stream();
    // A stream already at the right rate, 44100 in PS1 mode and 48000 otherwise, is kept and not
    // created anew.
    if (stream && stream->GetSampleRate() == (psxMode ? 44100u : 48000u)) return;
    Spu2Output::CreateStream();
}

void SPU2Close() {
    Spu2Output::DestroyStream();
    Spu2SelectReverbBuild(Spu2VectorLevel::Sse41);
    Spu2Instance& s = spu2Hardware();
    g_core.open = false;
    s.openFlag.store(0);
}

bool SPU2IsOpen() {
    return g_core.open;
}

bool SPU2IsPsxMode() {
    return g_core.psxMode;
}

void SPU2TimeUpdate(u64 cycle) {
    Spu2Instance& s = spu2Hardware();
    if (!g_core.open) return;
    // A cycle behind the last boundary is a clock that has not moved on, never a gap: nothing to make.
    if (cycle < s.mixedCycle) return;
    // Moving the boundary forward drops the oldest part of a long gap, leaving at most 4800
    // samples (3,686,400 / 768) to make. The return above keeps this unsigned difference from
    // wrapping.
    if (cycle - s.mixedCycle > kSpu2MostCatchUpCycles) s.mixedCycle = cycle - kSpu2MostCatchUpCycles;
    s.cycle = cycle;
    spu2CatchUp(s, cycle);
}

void Spu2AfterAccess() {
    Spu2Instance& s = spu2Hardware();
    // Read data must be in IOP RAM before the events below report the DMA as done, or the guest's
    // handler could find old memory.
    hand_back_reads();
    Spu2Output::Pump();
    int32_t type;
    uint64_t when;
    while (spu2PopEvent(s, &type, &when)) {
        if (type == kSpu2EventIrq)
            IopRaiseSpu2Irq();
        else if (type == kSpu2EventDmaCore0)
            IopDmaSpu2Core0Done();
        else if (type == kSpu2EventDmaCore1)
            IopDmaSpu2Core1Done();
    }
    for (const Spu2Core& c : s.cores) {
        if (c.dmaCountdown <= 0) continue;
        // A transfer still counting down needs the IOP to come back when it is due: last clock
        // 1000, countdown 300 and now 1100 schedule 200 cycles. An overdue one gets 0, and the cap
        // keeps the value within s32.
        const u64 due = c.dmaLastClock + static_cast<u64>(c.dmaCountdown);
        const u64 now = iopRegs.cycle;
        IopScheduleSpu2Event(due > now ? static_cast<s32>(std::min<u64>(due - now, 0x7FFFFFFF)) : 0);
    }
}

void SPU2Async() {
    SPU2TimeUpdate(iopRegs.cycle);
    Spu2AfterAccess();
}

u64 SPU2LastClock() {
    return spu2Hardware().mixedCycle;
}
u32 SPU2SampleCount() {
    return spu2Hardware().sampleCount;
}

u16 SPU2Read16(u32 address) {
    SPU2TimeUpdate(iopRegs.cycle);
    u16 value;
    // The PS1 view is tested first, by the upper address bits. Elsewhere, offsets above 0x7FF read
    // the raw register page and lower ones go through the library's decoder.
    if ((address & kPs1ViewMask) == kPs1ViewBase)
        value = Spu2ReadPs1(address);
    else if ((address & 0xFFFF) > 0x7FF)
        value = Spu2RawRead(address & 0x1FFF);
    else
        value = spu2ReadRegister(spu2Hardware(), address);
    Spu2AfterAccess();
    return value;
}

void SPU2Write16(u32 address, u16 value) {
    SPU2TimeUpdate(iopRegs.cycle);
    Spu2Instance& s = spu2Hardware();
    if ((address & kPs1ViewMask) == kPs1ViewBase) {
        Spu2WritePs1(address, value);
    } else {
        // Bit 10 of the offset selects the core: 0x19A is core 0's register and 0x59A is core 1's.
        const u32 r = address & 0x7FE;
        const bool attr = (r & 0x3FF) == kAttrOffset && r < 0x760;
        const int core = (r >> 10) & 1;
        // The enable is read before the write, so that the warning appears only when the interrupt
        // goes from off to on with an address past the last halfword of sound RAM.
        const bool irqWasOn = s.cores[core].irqEnable != 0;
        spu2WriteRegister(s, address, value);
        if (attr && !irqWasOn && s.cores[core].irqEnable && s.cores[core].IRQA > 0xFFFFF)
            LogDevWarning("SPU2: Core %d IRQA Outside of SPU2 memory, Addr %x", s.cores[core].index, s.cores[core].IRQA);
    }
    Spu2AfterAccess();
}

void SPU2SetIrq(int core) {
    spu2RaiseIrq(spu2Hardware(), static_cast<uint32_t>(core & 1));
}

void SPU2SetIrqDma(int core) {
    spu2Hardware().pendingDmaIrq[core & 1] = 1;
}

void IopScheduleSpu2Event(s32 cycles) {
    IopCounter& slot = iopCounters[6];
    const u64 now = iopRegs.cycle;
    // The cycles left are signed, so an overdue slot gives a negative number. The widening through
    // s64 keeps a negative delta correct in the unsigned sum.
    const s64 left = static_cast<s64>(slot.startCycle + static_cast<u64>(static_cast<s64>(slot.deltaCycles)) - now);
    // The event can only be brought forward; a request no earlier than the present one changes
    // nothing.
    if (cycles >= left) return;
    slot.startCycle = now;
    slot.deltaCycles = cycles;
    // The shared next-event time is measured again from now before it is compared. A start of 1000
    // with delta 500 at cycle 1200 leaves 300, and a request for 100 then lowers it to 100.
    const s64 next = static_cast<s64>(iopCounterNextStart + static_cast<u64>(static_cast<s64>(iopCounterNextDelta)) - now);
    iopCounterNextDelta = static_cast<s32>(std::clamp<s64>(next, INT32_MIN, INT32_MAX));
    iopCounterNextStart = now;
    if (cycles < iopCounterNextDelta) iopCounterNextDelta = cycles;
    IopSetNextEvent(static_cast<u32>(iopCounterNextStart), iopCounterNextDelta);
}

u32 SPU2TakeFrames(float* out, u32 frames) {
    Spu2Instance& s = spu2Hardware();
    // There is no ring before the first open, so the caller gets zero frames and `out` is not
    // touched.
    if (!s.ring) return 0;
    return static_cast<u32>(spu2PullFrames(s, out, frames));
}

u16* SPU2GetMemPtr(u32 index) {
    // The mask wraps the index inside sound RAM, so the pointer is valid for one word at any
    // index; a longer run has to stop at the end itself.
    return reinterpret_cast<u16*>(&spu2Hardware().soundRam[index & kAddressMask]);
}

void SPU2WriteDma4(u32 madr, u32 halfwords) {
    write_dma(0, madr, halfwords);
}
void SPU2WriteDma7(u32 madr, u32 halfwords) {
    write_dma(1, madr, halfwords);
}
void SPU2ReadDma4(u32 madr, u32 halfwords) {
    read_dma(0, madr, halfwords);
}
void SPU2ReadDma7(u32 madr, u32 halfwords) {
    read_dma(1, madr, halfwords);
}
void SPU2InterruptDma4() {
    interrupt_dma(0);
}
void SPU2InterruptDma7() {
    interrupt_dma(1);
}

void Spu2CoreInstall() {
    iopMemoryDevices.spu2_read16 = SPU2Read16;
    iopMemoryDevices.spu2_write16 = SPU2Write16;
    // Entering PS1 mode through this hook keeps sound memory and both cores, because SPU2Reset
    // initialises them only outside that mode.
    iopMemoryDevices.spu2_ps1_mode = [] { SPU2Reset(true); };
    // The counters receive the low 32 bits of the last sample boundary, not of the current cycle.
    iopCounterNeighbours.spu2_cycle = [] { return static_cast<u32>(spu2Hardware().mixedCycle); };
    iopCounterNeighbours.spu2_catch_up = SPU2Async;
    iopDmaSpu2.write = [](int core, u32 madr, u32 halfwords) { write_dma(core, madr, halfwords); };
    iopDmaSpu2.read = [](int core, u32 madr, u32 halfwords) { read_dma(core, madr, halfwords); };
    iopDmaSpu2.interrupt = interrupt_dma;
}
