/*
 * Serves guest accesses to the hardware page held at offset 0x1000 of iopHw, passing registers
 * with side effects to counters, DMA, SIO0, DEV9, USB, SPU2, CD-ROM, GPU or MDEC and treating the
 * rest as memory. Halfword and word accesses share one template for reads and one for writes,
 * while byte accesses have shorter routines of their own. A DMA starts from a write to its CHCR,
 * which is stored first and then checked against the channel's enable bit. IopHwInstall connects
 * these routines to the memory map, and IopHwReset sets up the counters, DMA handlers and MDEC
 * behind them.
 */
#include "core/iop/hw/IopHwPage1.h"

#include "core/ee/dmac/Dmac.h"
#include "core/iop/console/IopConsole.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/mdec/Mdec.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/pgif/IopPgif.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <cstring>

namespace {
constexpr u32 kPage = 0x1000;

u32 load(u32 o, int bytes) {
    u32 v = 0;
    std::memcpy(&v, iopHw + kPage + o, static_cast<size_t>(bytes));
    return v;
}
// Halfword and word stores write the value zero-extended to a word at the written offset.
void store32(u32 o, u32 value) {
    std::memcpy(iopHw + kPage + o, &value, 4);
}

template <int Bits>
const char* read_name() {
    return "_HwRead_16or32_Page1";
}
template <int Bits>
const char* write_name() {
    return "_HwWrite_16or32_Page1";
}

bool sif_channel(u32 o) {
    return o >= 0x520 && o < 0x540;
}

using DmaStart = void (*)(u32, u32, u32);
// Each channel has four bits in its DPCR register with the enable on top, so the bit is 4 * n + 3
// with n counted within the group: 19 for channel 4 and also for channel 11. A null start leaves
// the channel busy.
void start_if_enabled(int channel, u32 dpcr, u32 enable_bit, DmaStart start) {
    const u32 chcr = IopDmaReg(channel, kIopDmaChcr);
    if ((chcr & kIopChcrBusy) && (IopHwRead32(dpcr) & (1u << enable_bit)) && start)
        start(IopDmaReg(channel, kIopDmaMadr), IopDmaReg(channel, kIopDmaBcr), chcr);
}

// The new DICR (DICR2) stored, then the group's master test, or the forced interrupt.
void finish_dicr_write(u32 reg, u32 v, void (*raise)(u32), const char* force) {
    // Stored first because the master test reads the register back.
    IopHwWrite32(reg, v);
    if (!(v & 0x8000)) {
        raise(kIopDmaMasterTest);
    } else {
        LogDevWarning("%s", force);
        iopRegs.cop0[IopCop0Cause] &= ~0x7Cu;
        IopIntcRaise(3);
    }
}

// Flags in bits 24-30 are cleared by writing ones, and bit 31 is worked out afresh. With
// 0x11110000 stored, writing 0x10910000 clears channel 4's flag and keeps channel 0's; as that one
// is enabled and bit 23 is set, the result is 0x81910000.
void dicr_word_write(u32 reg, u32 w, void (*raise)(u32), const char* force) {
    const u32 old = IopHwRead32(reg);
    u32 v = (w & 0x00FFFFFF) | (old & ~w & 0x7F000000) | (old & 0x80000000);
    const bool master = (w & 0x8000) || ((w & 0x800000) && (((v >> 16) & (v >> 24) & 0x7F) != 0));
    v = master ? (v | 0x80000000) : (v & 0x7FFFFFFF);
    finish_dicr_write(reg, v, raise, force);
}

// The halfword cannot reach the flags, so they are kept and none is acknowledged; bit 31 follows
// the force bit alone.
void dicr_half_write(u32 reg, u32 h, void (*raise)(u32), const char* force) {
    const u32 old = IopHwRead32(reg);
    u32 v = (h & 0xFFFF) | (old & 0xFF000000);
    v = (h & 0x8000) ? (v | 0x80000000) : (v & 0x7FFFFFFF);
    finish_dicr_write(reg, v, raise, force);
}

// In the flag byte a one clears the bit; in the enable byte the exclusive-or works out to the
// written value. An old upper half of 0x1111 written with 0x1001 becomes 0x0101. No master test
// follows.
void dicr_high_write(u32 reg, u32 v) {
    const u32 old = IopHwRead32(reg);
    const u32 r = ((old & ~(v << 16)) ^ ((old | (v << 16)) & 0x00FF0000)) >> 16;
    std::memcpy(iopHw + (reg & 0xFFFF) + 2, &r, 4);
}

template <int Bits>
u32 read_16or32(u32 address) {
    const u32 o = address & (Bits == 16 ? 0xFFE : 0xFFF);
    // Loaded before any handler runs, so a register whose handler refreshes the page has to be
    // loaded again.
    const u32 dflt = load(o, Bits / 8);
    if (o == 0x040) {
        LogWarning("%s(%08X) Unexpected 16 or 32 bit access to SIO0 data register!", read_name<Bits>(), address);
        return 0;
    }
    if (o == 0x044 || o == 0x048 || o == 0x04A || o == 0x04E) {
        if (Bits == 32 && o == 0x048)
            LogWarning("%s(%08X) Unexpected 32 bit access to SIO0 MODE register!", read_name<Bits>(), address);
        if (iopMemoryDevices.sio0_read) return iopMemoryDevices.sio0_read(address, Bits);
        return Bits == 16 || o == 0x044 || o == 0x048 ? 0 : dflt;
    }
    if (o == 0x078 && (Bits == 16 || (address & 3) == 0)) {
        // Reading takes the value and leaves zero, so a stored 1 reads as 1 once and then as 0
        // until the guest writes it back.
        const u32 ctrl = IopHwRead32(kIopICtrl);
        IopHwWrite32(kIopICtrl, 0);
        return Bits == 16 ? (ctrl & 0xFFFF) : ctrl;
    }
    if (o == 0x07A && Bits == 16) {
        const u32 ctrl = IopHwRead32(kIopICtrl);
        IopHwWrite32(kIopICtrl, 0);
        return ctrl >> 16;
    }
    if (o >= 0x0A0 && o < 0x0B0) {
        if (Bits == 16) LogDevWarning("HwRead16 from PS1 GPU? @ 0x%08X ", address);
        return PgpuDmaRead(address);
    }
    if (o == 0x810 || o == 0x814) return PgifGpuRead(address);
    if (o >= 0x100 && o < 0x130) {
        // Bits 4-5 of the offset are the counter number: 0x110 is counter 1.
        const int i = static_cast<int>((o >> 4) & 3);
        const u32 field = o & (Bits == 16 ? 0xE : 0xC);
        if (field == 0) return IopCounterReadCount16(i);
        if (field == 4) {
            // Copied first, because IopCounterModeRead clears the reached flags that the guest is
            // asking for.
            const u32 mode = iopCounters[i].mode;
            IopCounterModeRead(i);
            return Bits == 16 ? (mode & 0xFFFF) : mode;
        }
        // The mask also hides the internal passed bit, which lies above the guest's 16 bits.
        if (field == 8) return static_cast<u32>(iopCounters[i].target & 0xFFFF);
        LogDevWarning("Unknown 16bit counter read %x", address);
        return dflt;
    }
    if (o >= 0x480 && o < 0x4B0) {
        // The second group begins at 0x480, where the digit is 8, so taking away 5 gives counters
        // 3 to 5.
        const int i = static_cast<int>((o >> 4) & 0xF) - 5;
        const u32 field = o & (Bits == 16 ? 0xE : 0xC);
        // Synced just for the two count fields; reading the mode or target does not advance the
        // counter.
        const u32 count = (field == 0 || field == 2) ? IopCounterReadCount32(i) : 0;
        const u32 target = static_cast<u32>(iopCounters[i].target);
        switch (field) {
        case 0: return Bits == 16 ? (count & 0xFFFF) : count;
        case 2: return count >> 16;
        case 4: {
            const u32 mode = iopCounters[i].mode;
            IopCounterModeRead(i);
            return Bits == 16 ? (mode & 0xFFFF) : mode;
        }
        case 8: return Bits == 16 ? (target & 0xFFFF) : target;
        case 0xA: return target >> 16;
        default: LogDevWarning("Unknown 32bit counter read %x", address); return dflt;
        }
    }
    if (o == 0x46E) return Bits == 16 ? (iopMemoryDevices.dev9_read ? iopMemoryDevices.dev9_read(address, 16) & 0xFFFF : 0) : dflt;
    if (o >= 0x600 && o < 0x700) {
        // The address is rebuilt from the offset, so the device sees one base whichever mirror the
        // guest used.
        if (Bits == 32 && iopMemoryDevices.usb_read32) return iopMemoryDevices.usb_read32(0x1F801000 + o);
        return 0;
    }
    if (o == 0x824) return 0;
    if (o >= 0xC00 && o < 0xE00) {
        if (Bits == 16) return iopMemoryDevices.spu2_read16 ? iopMemoryDevices.spu2_read16(address) : 0;
        LogDevWarning("HwRead32 from SPU2? @ 0x%08X ", address);
        return dflt;
    }
    if (sif_channel(o)) {
        // The SIF moves these registers on its own copy, so the value loaded at the top may be out
        // of date.
        IopDmaSifRegistersToPage();
        return load(o, Bits / 8);
    }
    return dflt;
}

template <int Bits>
void write_16or32(u32 address, u32 value) {
    const u32 o = address & 0xFFF;
    if (Bits == 16) value &= 0xFFFF;
    switch (o) {
    case 0x040:
        LogError("%s(%08X, %08X) Unexpected 16 or 32 bit write to SIO0 DATA!", write_name<Bits>(), address, value);
        return;
    case 0x044:
        LogError("%s(%08X, %08X) Write issued to read-only SIO0 STAT!", write_name<Bits>(), address, value);
        return;
    case 0x048:
        if (Bits == 32)
            LogError("%s(%08X, %08X) 32 bit write to 16 bit SIO0 MODE register!", write_name<Bits>(), address, value);
        if (iopMemoryDevices.sio0_write) iopMemoryDevices.sio0_write(address, value, Bits);
        return;
    case 0x04A:
    case 0x04E:
        if (iopMemoryDevices.sio0_write) iopMemoryDevices.sio0_write(address, value, Bits);
        return;
    // Writing acknowledges: a zero bit clears the interrupt and a one keeps it. With 0x9 pending,
    // writing 0xFFFFFFFE leaves 0x8.
    case 0x070: IopHwWrite32(kIopIStat, IopHwRead32(kIopIStat) & value); return;
    case 0x072: store32(o, load(o, 4) & value); return;
    case 0x074:
    case 0x076:
    case 0x078:
    case 0x07A:
        store32(o, value);
        // Unmasking or enabling can make an interrupt that is already pending deliverable, so it
        // is tested at once.
        IopTestInterrupt();
        return;
    // In these CHCR cases the store comes first, since start_if_enabled reads the busy bit back
    // from the page.
    case 0x088: store32(o, value); start_if_enabled(0, kIopDpcr, 3, MdecDmaIn); return;
    case 0x098: store32(o, value); start_if_enabled(1, kIopDpcr, 7, MdecDmaOut); return;
    case 0x820: store32(o, value); MdecWriteCommand(value); return;
    case 0x824: store32(o, value); MdecResetOnStatusWrite(value); return;
    case 0x0B8: store32(o, value); start_if_enabled(3, kIopDpcr, 15, iopMemoryDevices.dma3_start); return;
    case 0x0C8: store32(o, value); start_if_enabled(4, kIopDpcr, 19, IopDmaSpu2Core0); return;
    case 0x0E8: store32(o, value); start_if_enabled(6, kIopDpcr, 27, IopDmaOtClear); return;
    // The word form alone gets here; IopHwWrite16_Page1 takes halfword writes to this offset and
    // to 0x574 beforehand.
    case 0x0F4: dicr_word_write(kIopDicr, value, IopDmaRaiseIrq, "Force ICR IRQ!"); return;
    case 0x0F6:
        LogDevWarning("High ICR Write!!");
        dicr_high_write(kIopDicr, value & 0xFFFF);
        return;
    case 0x450:
        store32(o, value);
        if (value & 2) IntcRaiseIrq(1);
        return;
    case 0x46E:
        if (iopMemoryDevices.dev9_write) iopMemoryDevices.dev9_write(address, value & 0xFFFF, 16);
        store32(o, value);
        return;
    case 0x508: store32(o, value); start_if_enabled(7, kIopDpcr2, 3, IopDmaSpu2Core1); return;
    case 0x518: store32(o, value); start_if_enabled(8, kIopDpcr2, 7, IopDmaDev9); return;
    // The SIF's copy is refreshed even when the channel does not start, so a cleared busy bit
    // reaches it too.
    case 0x528: store32(o, value); IopDmaSifRegistersFromPage(); start_if_enabled(9, kIopDpcr2, 11, IopDmaSif0); return;
    case 0x538: store32(o, value); IopDmaSifRegistersFromPage(); start_if_enabled(10, kIopDpcr2, 15, IopDmaSif1); return;
    case 0x548: store32(o, value); start_if_enabled(11, kIopDpcr2, 19, IopDmaSio2In); return;
    case 0x558: store32(o, value); start_if_enabled(12, kIopDpcr2, 23, IopDmaSio2Out); return;
    case 0x574: dicr_word_write(kIopDicr2, value, IopDma2RaiseIrq, "Force ICR2 IRQ!"); return;
    case 0x576:
        LogDevWarning("ICR2 high write!");
        dicr_high_write(kIopDicr2, value & 0xFFFF);
        return;
    default: break;
    }
    if (o >= 0x0A0 && o < 0x0B0) {
        if (Bits == 16) LogDevWarning("HwWrite16 to PS1 GPU? @ 0x%08X ", address);
        PgpuDmaWrite(address, value);
        return;
    }
    if (o == 0x810 || o == 0x814) {
        // Also kept in the page, although reads of these two offsets are answered by PgifGpuRead.
        store32(o, value);
        PgifGpuWrite(address, value);
        return;
    }
    if (o >= 0x100 && o < 0x130) {
        const int i = static_cast<int>((o >> 4) & 3);
        switch (o & 0xF) {
        case 0: IopCounterWriteCount16(i, value); return;
        case 4: IopCounterWriteMode16(i, value & 0xFFFF); return;
        case 8: IopCounterWriteTarget16(i, value); return;
        default: store32(o, value); return;
        }
    }
    if (o >= 0x480 && o < 0x4B0) {
        const int i = static_cast<int>((o >> 4) & 0xF) - 5;
        switch (o & 0xF) {
        case 0: IopCounterWriteCount32(i, value); return;
        // A write to the upper half sets the whole count with a zero lower half: 0x0012 gives
        // 0x00120000.
        case 2: IopCounterWriteCount32(i, value << 16); return;
        case 4: IopCounterWriteMode32(i, value & 0xFFFF); return;
        case 8: IopCounterWriteTarget32(i, value); return;
        case 0xA: IopCounterWriteTarget32(i, static_cast<u64>(value) << 16); return;
        default: store32(o, value); return;
        }
    }
    if (o >= 0x600 && o < 0x700) {
        if (Bits == 32 && iopMemoryDevices.usb_write32) iopMemoryDevices.usb_write32(0x1F801000 + o, value);
        return;
    }
    if (o >= 0xC00 && o < 0xE00) {
        if (Bits == 16 && iopMemoryDevices.spu2_write16) iopMemoryDevices.spu2_write16(address, static_cast<u16>(value));
        return;
    }
    // The page's last bytes take only what fits.
    if (o > 0xFFC) {
        // At offset 0xFFE two bytes are stored; a full word would run past the end of the page.
        std::memcpy(iopHw + kPage + o, &value, 0x1000 - o);
        return;
    }
    store32(o, value);
    // Covers the address and size registers of channels 9 and 10, which the SIF reads from its own
    // copy; their CHCR cases have returned earlier.
    if (sif_channel(o)) IopDmaSifRegistersFromPage();
}

void console_write(u32 address, u8 value) {
    IopConsoleRegisterWrite(address, value);
}
} // namespace

u8 IopHwRead8_Page1(u32 address) {
    const u32 o = address & 0xFFF;
    switch (o) {
    case 0x040:
    case 0x044:
    case 0x048:
    case 0x04A:
    case 0x04E: return iopMemoryDevices.sio0_read ? static_cast<u8>(iopMemoryDevices.sio0_read(address, 8)) : 0;
    case 0x46E: return iopMemoryDevices.dev9_read ? static_cast<u8>(iopMemoryDevices.dev9_read(address, 8)) : 0;
    default: break;
    }
    if (o >= 0x600 && o < 0x700) return 0;
    if (o >= 0x800 && o < 0x804) return iopMemoryDevices.cdrom_read8 ? iopMemoryDevices.cdrom_read8(address) : 0;
    // Plain page contents: a byte read neither syncs a counter nor clears I_CTRL. Counter values
    // live in iopCounters, so the warnings below mark reads that do not see them.
    const u8 v = iopHw[kPage + o];
    if (o >= 0x100 && o < 0x130) LogDevWarning("HwRead8 from Counter16 [ignored] @ 0x%08x = 0x%02x", address, v);
    if (o >= 0x480 && o < 0x4A0) LogDevWarning("HwRead8 from Counter32 [ignored] @ 0x%08x = 0x%02x", address, v);
    return v;
}

u16 IopHwRead16_Page1(u32 address) {
    return static_cast<u16>(read_16or32<16>(address));
}
u32 IopHwRead32_Page1(u32 address) {
    return read_16or32<32>(address);
}

void IopHwWrite8_Page1(u32 address, u8 value) {
    const u32 o = address & 0xFFF;
    switch (o) {
    case 0x040:
    case 0x044:
    case 0x048:
    case 0x04A:
    case 0x04E:
        if (iopMemoryDevices.sio0_write) iopMemoryDevices.sio0_write(address, value, 8);
        return;
    case 0x46E:
        if (iopMemoryDevices.dev9_write) iopMemoryDevices.dev9_write(address, value, 8);
        return;
    default: break;
    }
    if (o >= 0x600 && o < 0x700) return;
    if (o >= 0x800 && o < 0x804) {
        if (iopMemoryDevices.cdrom_write8) iopMemoryDevices.cdrom_write8(address, value);
        return;
    }
    // A byte store has no side effect here: it starts no DMA, acknowledges no interrupt and does
    // not update the SIF's copy of its registers.
    iopHw[kPage + o] = value;
}

void IopHwWrite16_Page1(u32 address, u16 value) {
    const u32 o = address & 0xFFF;
    // DICR and DICR2 need the halfword form, which keeps the flags; the shared path would treat
    // the value as a full word.
    if (o == 0x0F4) {
        dicr_half_write(kIopDicr, value, IopDmaRaiseIrq, "Force ICR IRQ!");
        return;
    }
    if (o == 0x574) {
        dicr_half_write(kIopDicr2, value, IopDma2RaiseIrq, "Force ICR2 IRQ!");
        return;
    }
    write_16or32<16>(address, value);
}
void IopHwWrite32_Page1(u32 address, u32 value) {
    write_16or32<32>(address, value);
}

// IopCountersInit takes iopRegs.cycle as the starting point of each counter, so the cycle must
// have its reset value before this runs.
void IopHwReset() {
    IopCountersInit();
    IopDmaReset();
    MdecReset();
    if (iopMemoryDevices.disc_reset) iopMemoryDevices.disc_reset();
}

// Fills in the function tables but sets no device state. The counters' scheduling hooks and the
// DMA slot handlers are installed by IopHwReset, which has to run as well before events can be
// served.
void IopHwInstall() {
    iopNeighbours.hw_reset = IopHwReset;
    iopNeighbours.console_flush = [] { Ps1ConsoleFlush(true); };
    iopMemoryDevices.page1_read8 = IopHwRead8_Page1;
    iopMemoryDevices.page1_read16 = IopHwRead16_Page1;
    iopMemoryDevices.page1_read32 = IopHwRead32_Page1;
    iopMemoryDevices.page1_write8 = IopHwWrite8_Page1;
    iopMemoryDevices.page1_write16 = IopHwWrite16_Page1;
    iopMemoryDevices.page1_write32 = IopHwWrite32_Page1;
    iopMemoryDevices.console_write8 = console_write;
}
