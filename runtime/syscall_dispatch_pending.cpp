// Until the EE kernel's syscall table is built, every number is unknown: it is reported and answered 0.
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "syscall_dispatch.h"

namespace ps2_syscalls {

// Declines whatever number it is given and leaves the guest context untouched.
bool dispatchSyscall(int32_t, uint8_t*, R5900Context*, PS2Runtime*) {
    return false;
}

void reportUnknownSyscall(uint8_t*, R5900Context* ctx, PS2Runtime*, int32_t encoded) {
    const auto reg = [ctx](unsigned r) { return ctx->r[r].uw[0]; };
    const uint32_t enc = static_cast<uint32_t>(encoded);
    // A nonzero encoded number takes precedence; otherwise v1 supplies it. This choice is also the
    // key of the hit count.
    const uint32_t chosen = enc != 0 ? enc : reg(kRegV1);
    std::fprintf(
        stderr,
        "[Syscall TODO] encoded=0x%x v1=0x%x v0=0x%x a0=0x%x a1=0x%x a2=0x%x a3=0x%x pc=0x%x\n"
        "Warning: Unimplemented PS2 syscall called. PC=0x%x, RA=0x%x, Encoded=0x%x, v0=0x%x, v1=0x%x, "
        "Chosen=0x%x\n"
        "  Args: $a0=0x%x, $a1=0x%x, $a2=0x%x, $a3=0x%x\n",
        enc, reg(kRegV1), reg(kRegV0), reg(kRegA0), reg(kRegA1), reg(kRegA2), reg(kRegA3), ctx->pc, ctx->pc,
        reg(kRegRa), enc, reg(kRegV0), reg(kRegV1), chosen, reg(kRegA0), reg(kRegA1), reg(kRegA2),
        reg(kRegA3));
    // The counts are shared by all threads for the life of the process, hence the mutex.
    static std::mutex mutex;
    static std::unordered_map<uint32_t, uint64_t> hits;
    {
        std::lock_guard lock(mutex);
        const uint64_t count = ++hits[chosen];
        // Prints the count at hits 1, 5000, 10000 and so on; the register dump above is printed on
        // every call.
        if (count == 1 || count % 5000 == 0)
            std::fprintf(stderr, "  -> Unknown syscallId=0x%x hits=%llu\n", chosen,
                         static_cast<unsigned long long>(count));
    }
    // Clears both 64-bit halves of v0.
    ctx->r[kRegV0].ud[0] = 0;
    ctx->r[kRegV0].ud[1] = 0;
}

} // namespace ps2_syscalls

// Does nothing, so a call here starts no guest handler.
void raise_dmac_interrupt(uint8_t*, PS2Runtime*, uint32_t) {}
