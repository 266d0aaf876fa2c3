/*
 * Takes the syscall number from the instruction's encoded field, or from $v1 when that field is 0,
 * and hands it to dispatchSyscall, reporting it when nothing handles it.
 */
#include <stdexcept>

#include "runtime/syscalls/syscall_dispatch.h"

void syscall_trap(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t encoded) {
    if (ctx->in_delay_slot)
        throw std::runtime_error(
            "Attempted to execute a syscall inside a branch delay slot! This breaks the atomic "
            "basic block model and is structurally unsupported by the emulator.");
    const uint32_t number = encoded != 0 ? encoded : ctx->r[kRegV1].uw[0];
    // The report gets the raw encoded value because it repeats the choice between that and $v1
    // itself.
    if (!ps2_syscalls::dispatchSyscall(static_cast<int32_t>(number), rdram, ctx, runtime))
        ps2_syscalls::reportUnknownSyscall(rdram, ctx, runtime, static_cast<int32_t>(encoded));
}
