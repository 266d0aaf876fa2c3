/*
 * Runs the IOP's DMA transfers and turns their completions into DICR or DICR2 flags and I_STAT
 * bits. A start routine gets the channel's registers, moves the data or hands it to a device, and
 * leaves the busy bit set unless it finishes at once, as the ordering-table clear does. A
 * scheduled event or a device's Done call later clears that bit and raises the interrupt. The SIF
 * holds its own copy of the registers of channels 9 and 10, so its steps are wrapped in copies
 * from and to the hardware page. IopDmaReset must install the slot handlers before scheduled
 * completions can arrive.
 */
#include "core/iop/dma/IopDma.h"

#include "core/ee/memory/EeMemory.h"
#include "core/ee/sif/Sif.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <algorithm>
#include <cstring>

namespace {
bool g_sif_bound = false;

constexpr int kSif0 = 9, kSif1 = 10, kSio2In = 11, kSio2Out = 12;

void clear_exc_code() {
    iopRegs.cop0[IopCop0Cause] &= ~0x7Cu;
}

// Bit 24 + n records the completion, and bit 31 follows when the master enable in bit 23 is set.
// The register is written before the interrupt is raised, so a handler finds the flag in place.
void flag(u32 reg, u32 n) {
    u32 v = IopHwRead32(reg);
    v |= 1u << (24 + n);
    if (v & (1u << 23)) v |= 0x80000000;
    IopHwWrite32(reg, v);
    IopIntcRaise(3);
}

// False when the channel is not busy, so a completion arriving after the guest has stopped the
// channel raises no interrupt.
bool done(int channel) {
    const u32 chcr = IopDmaReg(channel, kIopDmaChcr);
    if (!(chcr & kIopChcrBusy)) return false;
    IopDmaSetReg(channel, kIopDmaChcr, chcr & ~kIopChcrBusy);
    return true;
}

void to_sif(int channel, SifIopDmaRegs& regs) {
    regs = {IopDmaReg(channel, kIopDmaMadr), IopDmaReg(channel, kIopDmaBcr), IopDmaReg(channel, kIopDmaChcr),
            IopDmaReg(channel, kIopDmaTadr)};
}
void from_sif(int channel, const SifIopDmaRegs& regs) {
    IopDmaSetReg(channel, kIopDmaMadr, regs.madr);
    IopDmaSetReg(channel, kIopDmaBcr, regs.bcr);
    IopDmaSetReg(channel, kIopDmaChcr, regs.chcr);
    IopDmaSetReg(channel, kIopDmaTadr, regs.tadr);
}

// A SIF step run from the IOP side, with the registers handed over and back.
template <void (*Step)()>
void sif_step() {
    // The step works on the SIF's copy; without the first call it would miss guest writes, and
    // without the last the page would show old addresses and a stale busy bit.
    IopDmaSifRegistersFromPage();
    Step();
    IopDmaSifRegistersToPage();
}
template <void (*Step)()>
void sif_event(u32, u32) {
    sif_step<Step>();
}

void sio2_in_event(u32, u32) {
    if (done(kSio2In)) IopDma2RaiseIrq(4);
}
void sio2_out_event(u32, u32) {
    if (done(kSio2Out)) IopDma2RaiseIrq(5);
}
void dev9_event(u32, u32) {
    if (iopMemoryDevices.dev9_irq_pending && iopMemoryDevices.dev9_irq_pending()) IopIntcRaise(13);
}
void usb_event(u32, u32) {
    IopIntcRaise(22);
}
} // namespace

u32 IopDmaReg(int channel, u32 reg) {
    return IopHwRead32(IopDmaBlock(channel) + reg);
}
void IopDmaSetReg(int channel, u32 reg, u32 value) {
    IopHwWrite32(IopDmaBlock(channel) + reg, value);
}

void IopIntcRaise(u32 bit) {
    IopHwWrite32(kIopIStat, IopHwRead32(kIopIStat) | (1u << bit));
    IopTestInterrupt();
}

void IopRaiseSpu2Irq() {
    IopIntcRaise(9);
}

void IopDmaRaiseIrq(u32 n) {
    const u32 v = IopHwRead32(kIopDicr);
    if (n == kIopDmaMasterTest) {
        // Channel 6 takes no part in the master test.
        if (((v >> 16) & (v >> 24) & 0x3F) == 0) return;
        if (v & (1u << 23)) IopHwWrite32(kIopDicr, v | 0x80000000);
        clear_exc_code();
        IopIntcRaise(3);
        return;
    }
    // Channel n has its enable at bit 16 + n and its flag at bit 24 + n, so channel 4 uses bits 20
    // and 28. With the enable clear, no flag is recorded.
    if (!(v & (1u << (16 + n)))) return;
    flag(kIopDicr, n);
}

// Here n is the channel number less 7: SIO2 in, channel 11, is 4. Entries 2 and 3, the SIF
// channels, pass without their enable bit.
void IopDma2RaiseIrq(u32 n) {
    const u32 v = IopHwRead32(kIopDicr2);
    if (n == kIopDmaMasterTest) {
        const u32 both = (v >> 16) & (v >> 24) & 0x33; // channels 7, 8, 11, 12
        const u32 sif = (v >> 24) & 0x0C; // SIF0 and SIF1 ignore their enables
        if (!both && !sif) return;
        if (v & (1u << 23)) IopHwWrite32(kIopDicr2, v | 0x80000000);
        IopIntcRaise(3);
        return;
    }
    if (n != 2 && n != 3 && !(v & (1u << (16 + n)))) return;
    flag(kIopDicr2, n);
}

void IopScheduleDev9Event(s32 cycles) {
    IopScheduleEvent(IopEventDev9, cycles);
}
void IopScheduleUsbEvent(s32 cycles) {
    IopScheduleEvent(IopEventUsb, cycles);
}

IopDmaSpu2Hooks iopDmaSpu2;

namespace {
void spu2_start(int channel, u32 madr, u32 bcr, u32 chcr) {
    if (chcr != 0x01000200 && chcr != 0x01000201) {
        LogError("*** DMA %d - SPU unknown *** %x addr = %x size = %x", channel, chcr, madr, bcr);
        return;
    }
    const u32 words = (bcr >> 16) * (bcr & 0xFFFF);
    // BCR holds the block count above the block size in words: 0x00040010 is 4 blocks of 16 words,
    // or 128 halfwords. The largest product needs 33 bits, hence the 64-bit arithmetic and the
    // clamp.
    const u64 halfwords = std::min<u64>(u64{bcr >> 16} * (bcr & 0xFFFF) * 2, 0xFFFFFFFF);
    const int core = channel == 4 ? 0 : 1;
    auto* start = chcr == 0x01000201 ? iopDmaSpu2.write : iopDmaSpu2.read;
    if (!start) {
        // No sound processor: the transfer is not served and its completion never comes.
        LogDev("IOP DMA %d to the SPU2, which is not connected (%u words)", channel, words);
        return;
    }
    start(core, madr, static_cast<u32>(halfwords));
}

// Must run before done(), which clears the busy bit tested here; the interrupt hook relies on the
// same order.
void spu2_done(int channel, int core) {
    if (!(IopDmaReg(channel, kIopDmaChcr) & kIopChcrBusy)) return;
    if (iopDmaSpu2.interrupt) iopDmaSpu2.interrupt(core);
    IopDmaSetReg(channel, kIopDmaMadr, IopDmaReg(channel, kIopDmaTadr));
}
} // namespace

void IopDmaSpu2Core0(u32 madr, u32 bcr, u32 chcr) {
    spu2_start(4, madr, bcr, chcr);
}
void IopDmaSpu2Core1(u32 madr, u32 bcr, u32 chcr) {
    spu2_start(7, madr, bcr, chcr);
}
void IopDmaSpu2Core0Done() {
    spu2_done(4, 0);
    if (done(4)) IopDmaRaiseIrq(4);
}
void IopDmaSpu2Core1Done() {
    spu2_done(7, 1);
    if (done(7)) IopDma2RaiseIrq(0);
}

void IopDmaOtClear(u32 madr, u32 bcr, u32 chcr) {
    if (chcr == 0x11000002) {
        const u32 mask = iopRamSize - 1;
        u8* ram = IopRam();
        auto put = [&](u32 address, u32 value) {
            const u32 a = address & mask & ~3u;
            std::memcpy(ram + a, &value, 4);
            if (iopCpu && iopCpu->Clear) iopCpu->Clear(a, 1);
        };
        if (bcr == 0) {
            put(madr + 4, 0xFFFFFF);
        } else {
            // The count is the whole register; the words wrap inside RAM however many it asks for.
            const u32 n = std::min(bcr, iopRamSize / 4);
            // Each word points to the one below it and the last holds the end mark. From 0x1000
            // with a count of 3, 0x1000 gets 0xFFC, 0xFFC gets 0xFF8 and 0xFF8 gets 0xFFFFFF.
            u32 a = madr;
            for (u32 i = 0; i + 1 < n; ++i, a -= 4) put(a, (a - 4) & 0xFFFFFF);
            put(a, 0xFFFFFF);
        }
    }
    // Reached for other CHCR values too, so the channel finishes even when no table was written.
    IopDmaSetReg(6, kIopDmaChcr, IopDmaReg(6, kIopDmaChcr) & ~kIopChcrBusy);
    IopDmaRaiseIrq(6);
}

void IopDmaDev9(u32 madr, u32 bcr, u32 chcr) {
    const u32 kind = chcr & 0x01000201;
    if (kind != 0x01000200 && kind != 0x01000201) return;
    // The size counts 8 for each 4-byte word, twice the bytes moved, which is why the room left in
    // RAM is doubled below before the two are compared.
    const u64 size = static_cast<u64>(bcr & 0xFFFF) * (bcr >> 16) * 8;
    if (!iopMemoryDevices.dev9_dma) {
        LogDev("IOP DMA 8 to DEV9, which is not connected (%llu bytes)", static_cast<unsigned long long>(size));
        return;
    }
    // The device moves through the pointer it is given, so the block stops at the end of RAM.
    const u32 address = madr & (iopRamSize - 1);
    const u64 room = static_cast<u64>(iopRamSize - address) * 2;
    iopMemoryDevices.dev9_dma(IopRam() + address, static_cast<int>(std::min(size, room)), kind == 0x01000201);
}
void IopDmaDev9Done() {
    if (done(8)) IopDma2RaiseIrq(1);
}

void IopDmaSif0(u32, u32, u32) {
    sif0.iop.end = 0;
    sif0.iop.busy = 1;
    sif_step<SifDma0FromIop>();
}
void IopDmaSif1(u32, u32, u32) {
    sif1.iop.end = 0;
    sif1.iop.busy = 1;
    sif_step<SifDma1FromIop>();
}

void IopDmaSio2In(u32 madr, u32 bcr, u32 chcr) {
    if (chcr != 0x01000201) return;
    const u32 bs = bcr & 0xFFFF, blocks = bcr >> 16;
    // Returns without scheduling an event, so the channel stays busy.
    if (blocks == 0) return;
    if (iopMemoryDevices.sio2_dma_in_start) iopMemoryDevices.sio2_dma_in_start(bs);
    u32 a = madr;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 i = 0; i < bs * 4; ++i, ++a) {
            const u8 byte = IopMemRead8(a);
            if (iopMemoryDevices.sio2_fifo_write) iopMemoryDevices.sio2_fifo_write(byte);
        }
    IopDmaSetReg(kSio2In, kIopDmaMadr, a);
    // The data has already moved; only the completion waits. Two blocks of 16 words advance MADR
    // by 128 bytes and finish after 8 cycles, whereas IopDmaSio2Out takes 32 for the same amount.
    IopScheduleEvent(IopEventSio2In, static_cast<s32>((blocks * bs) >> 2));
}

void IopDmaSio2Out(u32 madr, u32 bcr, u32 chcr) {
    if (chcr != 0x41000200) return;
    const u32 bytes = (bcr & 0xFFFF) * 4 * (bcr >> 16);
    u32 a = madr;
    for (u32 i = 0; i < bytes; ++i, ++a)
        IopMemWrite8(a, iopMemoryDevices.sio2_fifo_read ? iopMemoryDevices.sio2_fifo_read() : 0);
    IopDmaSetReg(kSio2Out, kIopDmaMadr, a);
    IopScheduleEvent(IopEventSio2Out, static_cast<s32>(bytes >> 2));
}

void IopDmaSifRegistersToPage() {
    if (!g_sif_bound) return;
    from_sif(kSif0, sifIop.dma9);
    from_sif(kSif1, sifIop.dma10);
}
void IopDmaSifRegistersFromPage() {
    if (!g_sif_bound) return;
    to_sif(kSif0, sifIop.dma9);
    to_sif(kSif1, sifIop.dma10);
}

void IopDmaBindSif() {
    g_sif_bound = true;
    sifIop.schedule_event = [](int slot, s32 cycles) { IopScheduleEvent(static_cast<IopEventId>(slot), cycles); };
    sifIop.dma_done = [](int group, int entry) {
        // The page must be current before the interrupt, or the guest's handler could read the
        // channel as still busy.
        IopDmaSifRegistersToPage();
        if (group == 2)
            IopDma2RaiseIrq(static_cast<u32>(entry));
        else
            IopDmaRaiseIrq(static_cast<u32>(entry));
    };
    sifIop.memory_written = [](u32 address, u32 bytes) {
        // Rounds up to whole words, so 5 written bytes discard 2 words of translated code.
        if (iopCpu && iopCpu->Clear) iopCpu->Clear(address, (bytes + 3) / 4);
    };
    IopDmaSifRegistersFromPage();
}

void IopDmaReset() {
    iopNeighbours.slot_handler[IopEventSif0] = sif_event<SifDma0IopEvent>;
    iopNeighbours.slot_handler[IopEventSif1] = sif_event<SifDma1IopEvent>;
    iopNeighbours.slot_handler[IopEventSif2] = sif_event<SifDma2IopEvent>;
    iopNeighbours.slot_handler[IopEventSio2In] = sio2_in_event;
    iopNeighbours.slot_handler[IopEventSio2Out] = sio2_out_event;
    iopNeighbours.slot_handler[IopEventDev9] = dev9_event;
    iopNeighbours.slot_handler[IopEventUsb] = usb_event;
}
