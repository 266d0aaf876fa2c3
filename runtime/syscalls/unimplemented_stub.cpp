/*
 * Counts calls per stub name under one mutex, and lets the count decide between a warning with an
 * exception, a single closing notice and a quiet failure result.
 */
#include "runtime/syscalls/unimplemented_stub.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace ps2_syscalls {

namespace {

constexpr uint32_t kWarnedCalls = 8;

uint32_t count_call(const std::string& name) {
    static std::mutex mutex;
    static std::unordered_map<std::string, uint32_t> calls;
    std::lock_guard lock(mutex);
    // A new name starts at 0, so the first call returns 1.
    return ++calls[name];
}

void set_minus_one(R5900Context* ctx) {
    // All 64 low bits are set, so the guest reads -1 at either width.
    ctx->r[kRegV0].ud[0] = ~uint64_t{0};
    ctx->r[kRegV0].ud[1] = 0;
}

} // namespace

void warn_unimplemented_stub(const char* name, uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const std::string n = name ? name : "unknown";
    const uint32_t count = count_call(n);
    if (count <= kWarnedCalls) {
        const auto reg = [ctx](unsigned r) { return ctx->r[r].uw[0]; };
        std::fprintf(
            stderr,
            "Warning: Unimplemented PS2 stub called. name=%s PC=0x%x, RA=0x%x, Stub# guess (from $v0)=0x%x\n"
            "  Args: $a0=0x%x, $a1=0x%x, $a2=0x%x, $a3=0x%x\n",
            n.c_str(), ctx->pc, reg(kRegRa), reg(kRegV0), reg(kRegA0), reg(kRegA1), reg(kRegA2), reg(kRegA3));
        throw std::runtime_error("Unimplemented PS2 stub called: " + n);
    }
    // Equality, not greater-than, makes the ninth call alone print this; it and the later ones
    // return -1.
    if (count == kWarnedCalls + 1)
        std::fprintf(stderr, "Warning: Further calls to PS2 stub '%s' are suppressed after %u warnings\n",
                     n.c_str(), kWarnedCalls);
    set_minus_one(ctx);
}

} // namespace ps2_syscalls
