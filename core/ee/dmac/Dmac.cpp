/*
 * Turns guest writes to the DMAC and INTC registers into channel starts, stops and interrupt
 * tests, and gives the channel units common steps for tags, addresses and the MFIFO ring. A CHCR
 * write that sets STR runs the channel's installed start, or queues it while DMA is disabled; a
 * later write to D_CTRL or D_ENABLEW releases the queue. A chain step needs the tag taken into the
 * channel and its address placed in MADR before the tag is followed. Register state stays in the
 * shared hardware image and is read from there at each use.
 */
#include "core/ee/dmac/Dmac.h"

#include "common/Console.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

const char* const kDmacChannelName[kDmaChannels] = {"Vif 0", "Vif 1", "GIF",   "Ipu 0", "Ipu 1",
                                                    "Sif 0", "Sif 1", "Sif 2", "SPR 0", "SPR 1"};

namespace {
constexpr u32 kStatBusError = 1u << 15, kStatMfifoEmpty = 1u << 14;
constexpr u32 kEnableSuspend = 1u << 16;
// The dummy areas in the block's tail for DMA outside RAM: reads give zeros, writes are swallowed.
constexpr u32 kDummyRead = 0x8C04000, kDummyWrite = 0x8D04000;

void (*g_start[kDmaChannels])() = {};
void (*g_drain_wake[4])() = {};
u32 g_queued = 0;
bool g_warned_mod = false;

u32& d_stat() { return DmacHw32(DmacReg::D_STAT); }
u32& d_ctrl() { return DmacHw32(DmacReg::D_CTRL); }

bool dma_enabled() {
    return (d_ctrl() & 1) && ((DmacHw32(DmacReg::D_ENABLER) >> 16) & 0xFF) == 0;
}

void start_channel(u32 n) {
    if (g_start[n])
        g_start[n]();
    else
        LogWarning("%s DMA started, but no unit runs it", kDmacChannelName[n]);
}

int channel_at(u32 address) {
    for (u32 n = 0; n < kDmaChannels; n++)
        if (kDmacChannelBase[n] == address) return static_cast<int>(n);
    return -1;
}

bool is_qwc(u32 address) {
    return (address & 0xFF) == 0x20 && channel_at(address & ~0xFFu) >= 0;
}

void write_chcr(u32 n, u32 value) {
    DMACh& ch = DmacChannel(n);
    if (ch.str()) {
        // A running channel only stops; a write that keeps STR set is ignored.
        if (value & 0x100) return;
        // The rest of the written value is dropped, so the stopped channel keeps its mode and tag
        // bits. Its event and queued start must go too, or it could still run after the stop.
        ch.chcr &= ~0x100u;
        EeClearEvent(static_cast<int>(n));
        g_queued &= ~(1u << n);
        if (n == 1) EeClearEvent(EeEventVif1Mfifo), g_queued &= ~(1u << 10);
        if (n == 2) EeClearEvent(EeEventGifMfifo), g_queued &= ~(1u << 11);
        return;
    }
    ch.chcr = value;
    if (ch.mod() == 3) {
        // The warning appears once for all channels together, but the correction is made each
        // time: 0x10D becomes 0x105.
        if (!g_warned_mod) LogDevWarning("%s CHCR.MOD set to 3, assuming 1 (chain)", kDmacChannelName[n]);
        g_warned_mod = true;
        ch.chcr = (ch.chcr & ~0xCu) | 0x4;
    }
    if (!ch.str()) return;
    // With MOD 0 a count of zero stands for 65536 quadwords, or 1 MB. A chain keeps its zero,
    // since its tags supply the count.
    if (ch.mod() == 0 && ch.qwc == 0) ch.qwc = 0x10000;
    if (dma_enabled())
        start_channel(n);
    else
        g_queued |= 1u << n;
}

} // namespace

void DmacSetChannelStart(u32 n, void (*start)()) {
    if (n < kDmaChannels) g_start[n] = start;
}

void DmacReset() {
    g_queued = 0;
    eeEventNeighbours.intc_pending_cause = IntcPendingCause;
    eeEventNeighbours.dmac_pending_cause = DmacPendingCause;
    eeEventNeighbours.dma_events_enabled = [] {
        return (d_ctrl() & 1) && !(DmacHw32(DmacReg::D_ENABLER) & kEnableSuspend);
    };
}

// The tag's upper half replaces CHCR's, so the tag ID can be read there later, while MOD, ASP and
// STR in the lower half stay. MADR is not loaded here; the caller must do that before following a
// tag that uses its address.
void DmaChannelTakeTag(DMACh& ch, const DmaTag* tag) {
    ch.chcr = (ch.chcr & 0xFFFF) | (tag->lo & 0xFFFF0000u);
    ch.qwc = tag->qwc();
}

bool DmaChannelTakeTagChecked(DMACh& ch, const char* name, const DmaTag* tag) {
    if (!tag) {
        LogError("%s BUSERR", name);
        d_stat() |= kStatBusError;
        return false;
    }
    DmaChannelTakeTag(ch, tag);
    return true;
}

const DmaTag* DmaChannelFetchTag(DMACh& ch, u32 address, u32 n) {
    const auto* tag = reinterpret_cast<const DmaTag*>(dmaGetAddr(ch, address, n, false));
    if (tag) DmaChannelTakeTag(ch, tag);
    return tag;
}

// Returns true when the chain ends with this tag. TADR must still point at the tag itself.
bool DmaChannelFollowTag(DMACh& ch, u32 id) {
    switch (id) {
    case 0: // refe
        ch.tadr += 16;
        return true;
    case 1: // cnt
        ch.madr = ch.tadr + 16;
        ch.tadr = ch.madr;
        return false;
    case 2: { // next
        // MADR still holds the tag's address, so it is saved before being moved to the data: a tag
        // at 0x1000 with address 0x5000 gives MADR 0x1010 and TADR 0x5000.
        const u32 next = ch.madr;
        ch.madr = ch.tadr + 16;
        ch.tadr = next;
        return false;
    }
    case 3: // ref
    case 4: // refs
        ch.tadr += 16;
        return false;
    case 5: { // call
        const u32 target = ch.madr;
        ch.madr = ch.tadr + 16;
        const u32 asp = ch.asp();
        if (asp >= 2) {
            LogWarning("Call Stack Overflow");
            return true;
        }
        (asp == 0 ? ch.asr0 : ch.asr1) = ch.madr + ch.qwc * 16;
        // The saved return address lies past the tag's own data, so QWC must be loaded by now: a
        // tag at 0x1000 with QWC 2 saves 0x1030.
        ch.chcr = (ch.chcr & ~0x30u) | ((asp + 1) << 4);
        ch.tadr = target;
        return false;
    }
    case 6: // ret
        ch.madr = ch.tadr + 16;
        if (ch.asp() == 2) {
            ch.tadr = ch.asr1;
            ch.asr1 = 0;
            ch.chcr = (ch.chcr & ~0x30u) | (1u << 4);
            return false;
        }
        if (ch.asp() == 1) {
            ch.tadr = ch.asr0;
            ch.asr0 = 0;
            ch.chcr &= ~0x30u;
            return false;
        }
        return true;
    case 7: // end
        ch.madr = ch.tadr + 16;
        return true;
    default:
        return false;
    }
}

bool DmaChannelFollowTagNoStack(DMACh& ch, u32 id) {
    if (id == 5 || id == 6 || id > 7) return true;
    return DmaChannelFollowTag(ch, id);
}

// Acts only on a running chain channel whose last tag was cnt. Following cnt leaves TADR at the
// start of the data; once the transfer has advanced MADR, the next tag is there. A tag at 0x1000
// with QWC 2 moves TADR from 0x1010 to 0x1030.
void DmaChannelSyncTadr(DMACh& ch) {
    if ((ch.chcr & 0x7000010C) == 0x10000104) ch.tadr = ch.madr;
}

u8* DmaAddressToHost(u32 address, bool write) {
    if (address & 0x80000000u) return eeMem.Scratch + (address & 0x3FF0);
    const u32 a = address & 0x1FFFFFF0;
    if (a < eeRamSize) return eeMem.Main + a;
    // Addresses past RAM do not fail here, so a transfer that runs over its end can go on.
    if (a <= 0x0FFFFFFF) return SysMemoryDataPtr(write ? kDummyWrite : kDummyRead);
    if (a <= 0x10003FFF) return eeMem.Scratch + (address & 0x3FF0);
    LogError("DMA error: %8.8x", a);
    return nullptr;
}

u8* dmaGetAddr(DMACh& ch, u32 address, u32 n, bool write) {
    u8* host = eeMem.Main ? DmaAddressToHost(address, write) : nullptr;
    if (host) return host;
    LogError("%s BUSERR", "dmaGetAddr");
    d_stat() |= (1u << n) | kStatBusError;
    ch.chcr &= ~0x100u;
    return nullptr;
}

u8* DmaSprAddressToHost(u32 address, bool write) {
    if ((address & 0x70000000u) == 0x70000000u) return eeMem.Scratch + (address & 0x3FF0);
    const u32 a = address & 0x1FFFFFF0;
    if (a < eeRamSize) return eeMem.Main + a;
    if (a <= 0x0FFFFFFF) return SysMemoryDataPtr(write ? kDummyWrite : kDummyRead);
    if ((address & 0x1FFF0000) != 0x11000000) {
        LogError("DMA error: %8.8x", a);
        return nullptr;
    }
    u8* vu = VuMemory();
    // The order of these tests matters: with both data areas taken out first, one bound is enough
    // for each micro area. VU0's areas repeat every 4 KB, so 0x11005010 is offset 0x10 of its
    // data.
    if (a >= 0x1100C000) return vu + kVu1DataOffset + (address & 0x3FF0);
    if ((address & 0x1FFFC000) == 0x11004000) return vu + kVu0DataOffset + (address & 0xFF0);
    if (a <= 0x11003FFF) return vu + kVu0MicroOffset + (address & 0xFF0);
    if (a >= 0x11008000) return vu + kVu1MicroOffset + (address & 0x3FF0);
    return nullptr;
}

void DmacSetMfifoDrainWake(u32 mfd, void (*wake)()) {
    if (mfd < 4) g_drain_wake[mfd] = wake;
}

void MfifoWakeDrain() {
    if (auto wake = g_drain_wake[(d_ctrl() >> 2) & 3]) wake();
}

bool MfifoWrite(u32 address, const u8* source, u32 qwc) {
    const u32 rbsr = DmacHw32(DmacReg::D_RBSR), rbor = DmacHw32(DmacReg::D_RBOR) & 0x1FFFFFFF;
    // RBSR holds the ring size less one quadword and serves as an address mask: 0x3FF0 means 0x400
    // quadwords.
    const u32 size = ((rbsr & 0x7FFFFFFF) + 16) >> 4;
    if (size < qwc) LogDevWarning("MFIFO Write bigger than MFIFO! QWC=%x FifoSize=%x", qwc, size);
    // The ring comes from guest registers: all of it must lie in RAM, or the write is a bus error.
    const u32 last = (rbsr >> 4) & 0x7FFFFFF;
    if (u64{rbor} + (u64{last} + 1) * 16 > eeRamSize) {
        LogError("MFIFO ring 0x%x+0x%x lies outside RAM", rbor, (last + 1) * 16);
        d_stat() |= kStatBusError;
        return false;
    }
    u8* ring = VtlbGetHostPtr(rbor);
    if (!ring) return false;
    const u32 start = ((address & rbsr) & 0x7FFFFFF0) >> 4;
    if (start > last) return false;
    // Splits a block that reaches the ring's end. In a ring of 0x400 quadwords, start 0x3FE with
    // qwc 4 puts two at the end and two at the beginning; a block that just fits copies zero bytes
    // in the second step.
    if (start + qwc > last) {
        const u32 first = last + 1 - start;
        std::memcpy(ring + start * 16, source, first * 16);
        std::memcpy(ring, source + first * 16, ((start + qwc) % (last + 1)) * 16);
    } else {
        std::memcpy(ring + start * 16, source, qwc * 16);
    }
    return true;
}

// The status bit is set even while masked, so that unmasking it later through IntcWrite32 still
// finds it pending.
void IntcRaiseIrq(u32 bit) {
    DmacHw32(DmacReg::INTC_STAT) |= 1u << bit;
    if (DmacHw32(DmacReg::INTC_MASK) & (1u << bit)) EeTestIntcInterrupt();
}

void DmacRaiseIrq(u32 bit) {
    d_stat() |= 1u << bit;
    if (bit < 16 && (d_stat() & (1u << (bit + 16)))) EeTestDmacInterrupt();
}

u32 IntcPendingCause() {
    const u32 stat = DmacHw32(DmacReg::INTC_STAT);
    return (stat & DmacHw32(DmacReg::INTC_MASK)) ? 0x400 : 0;
}

u32 DmacPendingCause() {
    const u32 stat = d_stat();
    // Masks sit 16 bits above their status bits, so 0x00020002 is pending and 0x00000002 is not.
    // The bus error counts whatever its mask says.
    if ((((stat >> 16) | 0x8000) & (stat & 0xFFFF)) == 0) return 0;
    return ((d_ctrl() & 1) && ((DmacHw32(DmacReg::D_ENABLER) >> 16) & 0xFF) != 1) ? 0x800 : 0;
}

bool DmacWrite32(u32 address, u32 value) {
    if (is_qwc(address)) {
        DmacHw32(address) = value & 0xFFFF;
        return false;
    }
    if (address == 0x1000D010 || address == 0x1000D410) {
        DmacHw32(address) = value & 0x7FFFFFFF;
        return false;
    }
    if (address == 0x1000D080 || address == 0x1000D480) {
        DmacHw32(address) = value & 0x3FF0;
        return false;
    }
    if (const int n = channel_at(address); n >= 0) {
        write_chcr(static_cast<u32>(n), value);
        return false;
    }
    switch (address) {
    case DmacReg::D_CTRL: {
        const bool was_enabled = d_ctrl() & 1;
        d_ctrl() = value;
        // The new value must be stored first, because StartQueuedDMA tests the enable bits again
        // and leaves channels queued if DMA is still suspended.
        if (!was_enabled && (value & 1) && g_queued) StartQueuedDMA();
        return false;
    }
    case DmacReg::D_STAT:
    case 0x1000E100: {
        u32& stat = d_stat();
        // Ones clear status bits in the lower half and flip mask bits in the upper: 0x00020003
        // written with 0x00010001 becomes 0x00030002.
        stat = ((stat & 0xFFFF) & ~value) | (((stat >> 16) ^ (value >> 16)) << 16);
        EeTestDmacInterrupt();
        return false;
    }
    case DmacReg::D_ENABLEW: {
        const bool was_suspended = DmacHw32(DmacReg::D_ENABLEW) & kEnableSuspend;
        DmacHw32(DmacReg::D_ENABLEW) = DmacHw32(DmacReg::D_ENABLER) = value;
        if (was_suspended && !(value & kEnableSuspend) && g_queued) StartQueuedDMA();
        return false;
    }
    default:
        return true;
    }
}

bool IntcWrite32(u32 address, u32 value) {
    if (address == DmacReg::INTC_STAT) {
        DmacHw32(address) &= ~value;
        EeTestIntcInterrupt();
        return false;
    }
    if (address == DmacReg::INTC_MASK) {
        DmacHw32(address) ^= value & 0xFFFF;
        EeTestIntcInterrupt();
        return false;
    }
    return true;
}

void StartQueuedDMA() {
    for (u32 n = 0; n < kDmaChannels; n++) {
        if (!(g_queued & (1u << n))) continue;
        if (DmacChannel(n).str() && dma_enabled()) {
            // Cleared before the start, so that a start which queues the channel again is not
            // lost. The enable test runs for each channel because a start may change the
            // registers.
            g_queued &= ~(1u << n);
            start_channel(n);
        }
    }
}

u32 DmacQueuedStarts() {
    return g_queued;
}
