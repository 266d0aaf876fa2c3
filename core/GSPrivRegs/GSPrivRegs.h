#pragma once
// The GS privileged registers as the emulated EE reaches them at 0x12000000: the 8 KiB register page,
// CSR and IMR semantics, the GS interrupt and the vsync hand-off to the GS thread.

#include "common/Types.h"

namespace GSPrivRegs {

// The GIF unit's SIGNAL and FINISH state, which CSR writes take over.
struct SignalState {
    bool queued = false;
    u32 data = 0, mask = 0;
    u8 finish_pending = 0, finish_fired = 0;
};

// What the registers need of the machine: the interrupt line, the vsync timing and the GIF unit.
struct Machine {
    void (*raise_gs_interrupt)() = nullptr;
    void (*update_vsync_rate)(bool reset) = nullptr;
    void (*gif_execute)() = nullptr;
    SignalState* signal = nullptr;
};
void SetMachine(const Machine& machine);

constexpr u32 kCsrAfterReset = 0x551B4000;
constexpr u32 kImrAfterReset = 0x7F00;

u8* Page();
// The registers live in the machine's own 8 KiB block (the EE memory's), or in their own page for null.
void UsePage(u8* page);
void Write8(u32 addr, u8 value);
void Write16(u32 addr, u16 value);
void Write32(u32 addr, u32 value);
void Write64(u32 addr, u64 value);
void Write128(u32 addr, const u64* value);
u8 Read8(u32 addr);
u16 Read16(u32 addr);
u32 Read32(u32 addr);
u64 Read64(u32 addr);

// The VM's GS reset: hardware reset of the GS thread, video mode 0, the page cleared.
void Reset();
void SetVideoMode(u32 mode);
u32 VideoMode();
// Once per vsync: posts the field to the GS thread with whether display registers were written.
void VSync();
// The freeze section: the register page (8192 bytes) and the video mode (4 bytes).
constexpr u32 kFreezeSize = 8196;
void Freeze(u8* out);
void Defrost(const u8* in);

} // namespace GSPrivRegs
