#pragma once
// The BIOS calls the core watches or answers before the kernel sees them: the display mode, thread setup
// and memory size with extended RAM, the TLB refill handler, the OSD configuration, the kernel's print and the Deci2
// console protocol.

#include "common/Types.h"

#include <string>

struct EeDeci2State {
    u32 deci2Address;
    u32 deci2Handler;
    u8 deci2Buffer[256];
};
extern EeDeci2State eeDeci2;

// Clears the Deci2 state; the OSD flags start as written unless a fast boot is pending.
void EeSyscallObserverReset(bool fast_boot_pending);
// Both OSD configuration calls count as written (a boot that chose no game).
void EeSyscallObserverSetOsdWritten();
// The two OSD configuration flags, which a save state keeps.
void EeSyscallObserverOsdFlags(bool* param_written, bool* param2_written);
void EeSyscallObserverSetOsdFlags(bool param_written, bool param2_written);
// True when the call was answered and raises no exception.
bool EeObserveSyscall(u32 number);
// A debugger's request to stop at the boot program's entry: the kernel call that starts it (ExecPS2) then
// adds a temporary breakpoint at its entry address and clears the request. Nothing in the system sets it.
void EeRequestPauseOnEntry(bool requested);
bool EePauseOnEntryRequested();
// The kernel's print (call 117) formatted on the host from the guest's format and its seven argument
// words: value conversions only, strings read from RAM, at most 2048 bytes.
std::string EeFormatGuestPrint(u32 format, const u32 (&args)[7]);
