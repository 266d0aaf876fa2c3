#pragma once
// The PS1 GPU interface: in PS1 mode the IOP's GPU ports (GP0 0x1F801810, GP1 0x1F801814) and DMA channel 2
// meet the EE's PS1 driver through two FIFOs and the EE's PGIF registers at 0x1000F300-0x1000F3FF.

#include "common/Types.h"

inline constexpr u32 kPgifCommandFifoSize = 8, kPgifDataFifoSize = 0x20000;

struct PgifFifo {
    u32 writeIndex, readIndex, count;
};
// The FIFO counts, for tests and the debugger.
const PgifFifo& PgifCommandFifo();
const PgifFifo& PgifDataFifo();
u32 PgifGpuStatus();

void PgifReset();
void PgifGpuWrite(u32 address, u32 value);
u32 PgifGpuRead(u32 address);
void PgpuDmaWrite(u32 address, u32 value);
u32 PgpuDmaRead(u32 address);

void PgifEeWrite32(u32 address, u32 value);
u32 PgifEeRead32(u32 address);
void PgifEeRead128(u32 address, u32* out);
void PgifEeWrite128(u32 address, const u32* in);
