#pragma once
// The IOP's thirteen DMA channels: their register blocks in the hardware page, the two interrupt-flag
// registers DICR and DICR2, the transfers the core serves itself (ordering-table clear, SIF0/SIF1 through
// the EE's SIF, SIO2 in and out), their completions, and the routines through which devices raise I_STAT
// bits and schedule their event slots. DEV9's channel 8 goes to the device installed behind
// `iopMemoryDevices`; the SPU2's channels are logged and stay busy while no sound processor is installed.

#include "common/Types.h"

// The offset of channel c's register block in the hardware page.
constexpr u32 IopDmaBlock(int c) {
    return c < 7 ? 0x1080 + 0x10 * c : 0x1500 + 0x10 * (c - 7);
}
inline constexpr u32 kIopDmaMadr = 0, kIopDmaBcr = 4, kIopDmaChcr = 8, kIopDmaTadr = 0xC;
inline constexpr u32 kIopDpcr = 0x10F0, kIopDicr = 0x10F4, kIopDpcr2 = 0x1570, kIopDicr2 = 0x1574;
inline constexpr u32 kIopChcrBusy = 1u << 24;
inline constexpr u32 kIopDmaMasterTest = 33;

u32 IopDmaReg(int channel, u32 reg);
void IopDmaSetReg(int channel, u32 reg, u32 value);

void IopIntcRaise(u32 bit);
void IopRaiseSpu2Irq();
void IopDmaRaiseIrq(u32 n);
void IopDma2RaiseIrq(u32 n);

void IopScheduleDev9Event(s32 cycles);
void IopScheduleUsbEvent(s32 cycles);

// The sound processor behind channels 4 (core 0) and 7 (core 1): a transfer to it or from it, with the
// channel's MADR and the size in halfwords; null while none is installed.
struct IopDmaSpu2Hooks {
    void (*write)(int core, u32 madr, u32 halfwords) = nullptr;
    void (*read)(int core, u32 madr, u32 halfwords) = nullptr;
    // Before a completion clears the channel's busy bit.
    void (*interrupt)(int core) = nullptr;
};
extern IopDmaSpu2Hooks iopDmaSpu2;

// Channel starts, with the channel's (MADR, BCR, CHCR).
void IopDmaSpu2Core0(u32 madr, u32 bcr, u32 chcr);
void IopDmaSpu2Core1(u32 madr, u32 bcr, u32 chcr);
void IopDmaOtClear(u32 madr, u32 bcr, u32 chcr);
void IopDmaDev9(u32 madr, u32 bcr, u32 chcr);
void IopDmaSif0(u32 madr, u32 bcr, u32 chcr);
void IopDmaSif1(u32 madr, u32 bcr, u32 chcr);
void IopDmaSio2In(u32 madr, u32 bcr, u32 chcr);
void IopDmaSio2Out(u32 madr, u32 bcr, u32 chcr);

void IopDmaSpu2Core0Done();
void IopDmaSpu2Core1Done();
void IopDmaDev9Done();

// The SIF channels' IOP side: the core IOP takes the stand-in's place behind the SIF's neighbour record
// (events, completions, code cleared by SIF1, channel registers kept in step with the hardware page).
void IopDmaBindSif();
// Brings the hardware page's copy of channels 9 and 10 up to the SIF's (reads) or the SIF's up to the
// page's (writes); nothing when the SIF is not bound.
void IopDmaSifRegistersToPage();
void IopDmaSifRegistersFromPage();

// Installs the event handlers of slots 0, 2, 3, 4, 5, 11 and 12.
void IopDmaReset();
