// Register state of one flow of IOP execution; the translated sound module reads this layout directly.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiro::iop {

// Return addresses that end a context: thread entry functions and host-to-guest calls.
constexpr uint32_t kThreadExitSentinel = 0x1FFFFF00;
constexpr uint32_t kGuestCallSentinel = 0x1FFFFF04;

namespace reg {
constexpr unsigned zero = 0, at = 1, v0 = 2, v1 = 3, a0 = 4, a1 = 5, a2 = 6, a3 = 7, t0 = 8;
constexpr unsigned gp = 28, sp = 29, fp = 30, ra = 31;
} // namespace reg

namespace cop0 {
constexpr unsigned badVAddr = 8, status = 12, cause = 13, epc = 14;
} // namespace cop0

struct IopContext {
    uint32_t gpr[32];
    uint32_t hi;
    uint32_t lo;
    uint32_t pc;
    uint32_t cop0[32];
    uint32_t load_reg;
    uint32_t load_value;
    uint8_t load_pending;
    uint8_t branch_pending;
    uint8_t reserved0[2];
    uint32_t branch_target;
    uint8_t stopped;
    uint8_t yield_requested;
    uint8_t exception_taken;
    uint8_t reserved1;
};

static_assert(offsetof(IopContext, gpr) == 0);
static_assert(offsetof(IopContext, hi) == 128);
static_assert(offsetof(IopContext, lo) == 132);
static_assert(offsetof(IopContext, pc) == 136);
static_assert(offsetof(IopContext, cop0) == 140);
static_assert(offsetof(IopContext, cop0) + 12 * 4 == 188);
static_assert(offsetof(IopContext, load_reg) == 268);
static_assert(offsetof(IopContext, load_value) == 272);
static_assert(offsetof(IopContext, load_pending) == 276);
static_assert(offsetof(IopContext, branch_pending) == 277);
static_assert(offsetof(IopContext, branch_target) == 280);
static_assert(offsetof(IopContext, stopped) == 284);
static_assert(offsetof(IopContext, yield_requested) == 285);
static_assert(offsetof(IopContext, exception_taken) == 286);
static_assert(sizeof(IopContext) == 288);

} // namespace kiro::iop
