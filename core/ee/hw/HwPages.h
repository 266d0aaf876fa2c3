#pragma once
// The EE's register pages 0x10000000-0x1000FFFF: one family of access operations, one member per page and
// width, turning every width into the 32-bit read and write its unit understands, routed to the timers,
// the IPU, GIF and VIF, the FIFOs, the DMAC and the last page's INTC, SBUS, memory controller and console
// port. Units that do not exist yet keep their words in the register image.

#include "common/Types.h"

#include <string_view>

// What the GIF register writes need of the GIF unit, which sits above these pages: filled in by the GIF
// channel's reset, emptied by HwReset (a machine without the unit keeps only the register words).
struct HwGifHooks {
    void (*soft_reset)() = nullptr;
    // A PATH3 transfer waits in the unit.
    bool (*path3_pending)() = nullptr;
    // GIF_MODE's M3R and IMT reach the unit's status.
    void (*set_mode)(u32 mode) = nullptr;
};
void HwSetGifHooks(const HwGifHooks& hooks);

// The PS1 GPU interface's EE side at 0x1000F300-0x1000F3FF, which belongs to the IOP: filled in by the
// core IOP's install, emptied by HwReset (without it the window keeps its register words).
struct HwPgifHooks {
    u32 (*read32)(u32 address) = nullptr;
    void (*write32)(u32 address, u32 value) = nullptr;
    void (*read128)(u32 address, u32* out) = nullptr;
    void (*write128)(u32 address, const u32* in) = nullptr;
};
void HwSetPgifHooks(const HwPgifHooks& hooks);

// What SBUS control bits 18 and 19 do on the IOP's side: raise its SBUS interrupt, and switch the machine
// into PS1 mode. Filled in by the core IOP's install, emptied by HwReset (without it the bits do nothing).
struct HwSbusHooks {
    void (*raise_iop_interrupt)() = nullptr;
    void (*switch_to_ps1)() = nullptr;
};
void HwSetSbusHooks(const HwSbusHooks& hooks);

// Clears the register image and the page's queues, sets the reset values, and installs the family over
// the pages the memory map registered.
void HwReset();
// Writes text to the EE console source, one line at a time, while the settings switch it on.
void EeConsoleWrite(std::string_view text);
