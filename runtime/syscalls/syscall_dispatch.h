// What the syscall trap and the memory entries hand to the EE kernel.
#pragma once

#include <cstdint>

#include "sdk/host/game_module/r5900_context.h"

namespace ps2_syscalls {

// True when the number was handled (by the game's own vector or by the kernel's table).
bool dispatchSyscall(int32_t number, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void reportUnknownSyscall(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int32_t encoded);

} // namespace ps2_syscalls

// Blocks the calling guest thread until the next vertical blank; its call returns `value`, or for a negative
// value 1 on an even and 0 on an odd new vblank count. Does not return.
[[noreturn]] void wait_next_vblank(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int32_t value);

// Raises the guest DMAC interrupt cause of a channel whose transfer completed.
void raise_dmac_interrupt(uint8_t* rdram, PS2Runtime* runtime, uint32_t channel);

// The SYSCALL entry of the host function table.
void syscall_trap(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t encoded);
