#pragma once
// Calls from generated VU code into the host. They follow the Windows x64 convention on every platform
// (on Linux through the compiler's Microsoft-ABI attribute), so that the registers the allocator keeps
// in rbx, rbp, rsi, rdi, r12-r15 and xmm6-15 (among them the status instances and P/Q) survive the call.

#include "core/vu/recompiler/vu_rec_allocator.h"

#if defined(_WIN32)
#define QOR_VU_REC_HOST_ABI
#else
#define QOR_VU_REC_HOST_ABI __attribute__((ms_abi))
#endif

namespace qor::vu::rec {

// Emits the call of `function` (arguments already in rcx and rdx) with the caller-saved general and SSE
// registers that the allocator holds saved around it, a 16-byte aligned stack and the 32-byte shadow
// area. Generated code runs with the stack 16-byte aligned.
void emitHostCall(const VuRegAllocator& regs, const void* function);

}  // namespace qor::vu::rec
