// The IOP CPU state as translated IOP code reads and writes it: the host's IopContext, member for member
// (iop/cpu/iop_context.h), under the names the generated code uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace qor_iop_module {

struct IopCpuState {
    uint32_t gpr[32];
    uint32_t hi;
    uint32_t lo;
    uint32_t pc;
    uint32_t cop0[32];
    uint32_t pendingLoadReg;
    uint32_t pendingLoadValue;
    bool pendingLoad;
    bool branchPending;
    uint8_t reserved0[2];
    uint32_t branchTarget;
    bool stopped;
    bool yielded;
    bool exception;
    uint8_t reserved1;
};

static_assert(offsetof(IopCpuState, gpr) == 0);
static_assert(offsetof(IopCpuState, hi) == 128);
static_assert(offsetof(IopCpuState, lo) == 132);
static_assert(offsetof(IopCpuState, pc) == 136);
static_assert(offsetof(IopCpuState, cop0) == 140);
static_assert(offsetof(IopCpuState, pendingLoadReg) == 268);
static_assert(offsetof(IopCpuState, pendingLoadValue) == 272);
static_assert(offsetof(IopCpuState, pendingLoad) == 276);
static_assert(offsetof(IopCpuState, branchPending) == 277);
static_assert(offsetof(IopCpuState, branchTarget) == 280);
static_assert(offsetof(IopCpuState, stopped) == 284);
static_assert(offsetof(IopCpuState, yielded) == 285);
static_assert(offsetof(IopCpuState, exception) == 286);
static_assert(sizeof(IopCpuState) == 288);
static_assert(sizeof(bool) == 1);

} // namespace qor_iop_module

// The generated code names it from its own namespace inside this one.
namespace kiro::iop::detail {
using qor_iop_module::IopCpuState;
}
