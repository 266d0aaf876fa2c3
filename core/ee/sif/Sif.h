#pragma once
// The SIF between the EE and the IOP: three 128-word FIFOs, each with an EE DMA channel on one side and
// an IOP DMA channel on the other. SIF0 carries IOP data to the EE (EE 5, IOP 9), SIF1 EE data to the IOP
// (EE 6, IOP 10), SIF2 IOP data to the EE for the PS1 graphics path (EE 7, IOP 2). Whichever side starts
// runs one loop that moves data on both sides as far as the FIFO allows.

#include "common/Types.h"

#include <cstddef>

inline constexpr int kSifFifoWords = 128;

struct SifFifo {
    u32 data[kSifFifoWords];
    u32 junk[4];
    s32 readPos, writePos, size;
};

struct SifEeSide {
    u8 end, busy, pad[2];
    s32 cycles;
};

struct SifIopTag {
    u32 data; // bits 0-23 IOP address, bit 30 interrupt, bit 31 end
    u32 words;
    u32 rest[2];
};

struct SifIopSide {
    u8 end, busy, pad[2];
    s32 cycles;
    s32 writeSize; // padding words still owed to the FIFO
    s32 counter; // words left in the current block
    SifIopTag data;
};

struct SifChannel {
    SifFifo fifo;
    SifEeSide ee;
    SifIopSide iop;
    // Not saved: the EE side of SIF1 waiting for the stall address, the EE tag taken from the FIFO.
    u8 eeStalled;
    u32 eeTag[4];
};
static_assert(offsetof(SifChannel, fifo.readPos) == 528 && offsetof(SifChannel, ee) == 540);
static_assert(offsetof(SifChannel, ee.cycles) == 544 && offsetof(SifChannel, iop) == 548);
static_assert(offsetof(SifChannel, iop.writeSize) == 556 && offsetof(SifChannel, iop.data) == 564);
static_assert(offsetof(SifChannel, eeStalled) == 580);
inline constexpr size_t kSifSavedBytes = 580;

extern SifChannel sif0, sif1, sif2;

// The IOP's side of the three channels: its DMA registers, the FIFO-empty bit of SIF2, and what it does
// with a finished transfer. The IOP core keeps them here; a null entry is an IOP that is not there.
struct SifIopDmaRegs {
    u32 madr, bcr, chcr, tadr;
};
inline constexpr u32 kSifIopDmaBusy = 1u << 24;
struct SifIopNeighbours {
    SifIopDmaRegs dma9, dma10, dma2;
    u8 sif2Status; // bit 2: the SIF2 FIFO is empty
    void (*schedule_event)(int slot, s32 cycles) = nullptr;
    // The IOP DMA completion of a channel: interrupt group and entry.
    void (*dma_done)(int group, int entry) = nullptr;
    // IOP memory written by SIF1: translated code there is no longer valid.
    void (*memory_written)(u32 address, u32 bytes) = nullptr;
};
extern SifIopNeighbours sifIop;
inline constexpr int kIopEventSif2 = 0, kIopEventSif0 = 2, kIopEventSif1 = 3;

// Zeroes the channels and installs the EE channels' starts and events.
void SifReset();

void SifDma0FromEe();
void SifDma0FromIop();
void SifDma0EeEvent();
void SifDma0IopEvent();
void SifDma1FromEe();
void SifDma1FromIop();
void SifDma1EeEvent();
void SifDma1IopEvent();
void SifDma2FromEe();
void SifDma2IopEvent();
// The EE's read of the SIF2 data register: one word from the FIFO into 0x1000F3E0.
bool Sif2PopWord();

// The "SIFdma" freeze block: the saved bytes of sif0, then of sif1.
inline constexpr size_t kSifFreezeSize = 2 * kSifSavedBytes;
void SifFreeze(u8* out);
// False, changing nothing, when the block cannot be the channels' state.
bool SifDefrost(const u8* in, size_t size);
