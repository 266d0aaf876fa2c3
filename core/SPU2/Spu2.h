#pragma once
// The core's sound processor: the SPU2 library's cores, voices, mixer, reverb and DMA (spu2/), driven by the
// core IOP. This unit adds what the library leaves to its host: the time base on the IOP clock with the
// SPU2 slot of the root counters, the IOP DMA channels 4 and 7 over IOP RAM, the interrupts into I_STAT and
// the DMA controller, the PS1 register view of core 0, the raw register page and the save-state block.

#include "common/Types.h"

// IOP cycles per output sample: 48 kHz at the IOP's 36,864,000 Hz.
inline constexpr u32 kSpu2CyclesPerSample = 768;
// At most 100 ms of samples are made in one catch-up; the rest of a longer gap is dropped.
inline constexpr u32 kSpu2MostCatchUpCycles = 3'686'400;

// Resets memory and both cores, starts the clock at the IOP's cycle and creates the output stream.
bool SPU2Open();
// Outside PS1 mode memory and both cores start again; in PS1 mode only the stream's rate changes.
void SPU2Reset(bool psxMode);
void SPU2Close();
bool SPU2IsPsxMode();
bool SPU2IsOpen();

// The register window 0x1F900000-0x1F90FFFF and the PS1 view 0x1F800000-0x1F8FFFFF (core 0).
u16 SPU2Read16(u32 address);
void SPU2Write16(u32 address, u16 value);

// Catches the processor up to the IOP's cycle.
void SPU2Async();
void SPU2TimeUpdate(u64 cycle);
// The IOP cycle of the last sample boundary.
u64 SPU2LastClock();
// Samples made since open.
u32 SPU2SampleCount();

// Raises core `core`'s interrupt unless it is pending or the core's interrupt is off.
void SPU2SetIrq(int core);
// Holds core `core`'s interrupt until the DMA step under way ends.
void SPU2SetIrqDma(int core);
// Brings the SPU2 slot of the root counters forward to expire within `cycles`.
void IopScheduleSpu2Event(s32 cycles);

// Takes up to `frames` mixed stereo frames (interleaved floats, DC-blocked) not yet handed on; the count.
u32 SPU2TakeFrames(float* out, u32 frames);

// Word `index` of sound RAM (callers mask with 0xFFFFF).
u16* SPU2GetMemPtr(u32 index);

// The IOP DMA channels: a transfer of `halfwords` at IOP RAM address `madr`.
void SPU2WriteDma4(u32 madr, u32 halfwords);
void SPU2WriteDma7(u32 madr, u32 halfwords);
void SPU2ReadDma4(u32 madr, u32 halfwords);
void SPU2ReadDma7(u32 madr, u32 halfwords);
// The channels' completion: ready set by the DMA mode, busy cleared, TSA at the transfer's end.
void SPU2InterruptDma4();
void SPU2InterruptDma7();

// Puts the processor behind the IOP's register dispatch, its root-counter slot, DMA channels 4 and 7 and
// the EE's switch into PS1 mode.
void Spu2CoreInstall();
