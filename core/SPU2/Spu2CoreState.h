#pragma once
// What the core's SPU2 keeps beside the library's instance: the raw register page (the PS1 view's
// registers and every register the decoder does not name), the PS1 transfer-control register, the IOP
// side of the DMA transfers under way, and the mode and open flags.

#include "common/Types.h"

#include "spu2/instance/spu2_state.h"

inline constexpr u32 kSpu2RawRegisterBytes = 0x10000;

struct Spu2CoreState {
    u8 raw[kSpu2RawRegisterBytes] = {};
    u16 ps1TransferControl = 0;
    u16 inputPos = 0;
    bool psxMode = false;
    bool open = false;
    // IOP RAM byte address where each core's write (or streaming) transfer began, and where its read
    // began with the halfwords already handed back.
    u32 writeMadr[2] = {};
    bool writing[2] = {};
    u32 readMadr[2] = {};
    u32 readCopied[2] = {};
    bool reading[2] = {};
};

// The emulated processor's one pair of records.
Spu2CoreState& spu2CoreState();
qor_spu2::Spu2Instance& spu2Hardware();

// After anything that may have moved the clock or started a transfer: hands read data to IOP RAM,
// delivers the interrupts and DMA completions the library queued, and brings the SPU2 slot forward to the
// next step's end.
void Spu2AfterAccess();

// The PS1 register view of core 0 (address & 0xFFFF in 0x1C00-0x1DFF).
void Spu2WritePs1(u32 address, u16 value);
u16 Spu2ReadPs1(u32 address);

// A halfword of the raw register page.
u16 Spu2RawRead(u32 offset);
void Spu2RawWrite(u32 offset, u16 value);
