#pragma once
// The BIOS's place for SYSCALL: without a BIOS image, the host may answer a call itself.

#include "common/Types.h"

// Called with the call number before the exception is raised; true when the call was answered (its
// results already in the registers), so that no exception is raised.
using EeSyscallHook = bool (*)(u32 number);
extern EeSyscallHook eeSyscallHook;
