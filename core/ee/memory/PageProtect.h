#pragma once
// Write protection of EE RAM pages that hold compiled code: one mode per 4 KiB page, the host page made
// read-only once code on it is counted, and the host fault path that reopens a page when the guest (or
// anyone) writes it, telling the recompiler which page to clear.

#include "common/Types.h"

enum PageProtectMode : u32 {
    PageProtectNone = 0,    // unprotected since reset
    PageProtectWrite = 1,   // write-protected: compiled code counted on it
    PageProtectReopened = 2, // protected before, written since
    PageProtectNotRam = 3,  // only answered, never stored
};

inline constexpr u32 kPageProtectPages = 0x8000; // 128 MiB of RAM in 4 KiB pages

PageProtectMode PageProtectGetMode(u32 paddr);
// The address must lie in RAM (its mode is not PageProtectNotRam).
void PageProtectMarkCountedPage(u32 paddr);
void PageProtectResetAll();

// Called from the fault path, on the faulting thread, with the physical address of a page just reopened.
using PageReopenedHook = void (*)(u32 page_paddr);
void PageProtectSetReopenedHook(PageReopenedHook hook);

// The fault path: true when host_address lies in a write-protected page, which is then writable again
// (mode PageProtectReopened) and reported to the hook.
bool PageProtectHandleWriteFault(const void* host_address);
// Installs the host fault handler once; faults it does not own go to the handler that was there before.
bool PageProtectInstallFaultHandler();
