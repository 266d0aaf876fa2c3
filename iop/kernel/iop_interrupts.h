// intrman: guest interrupt handlers and the interrupt enable state.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_guest_executor.h"
#include "iop/cpu/iop_memory.h"

#include <map>

namespace kiro::iop {

struct IopInterruptHandler {
    uint32_t address = 0;
    uint32_t argument = 0;
    uint32_t gp = 0;
};

struct IopInterruptTable {
    explicit IopInterruptTable(IopMemory& m) : memory(m) {}
    void reset() {
        handlers.clear();
        enabled.clear();
    }

    IopMemory& memory;
    std::map<int, IopInterruptHandler> handlers;
    std::map<int, bool> enabled;
};

constexpr uint32_t kHandlerBudget = 100'000;
constexpr int kInterruptLines = 64;
constexpr int kVblankLine = 0;
constexpr int kVblankEndLine = 11;

// Whether a line has an enabled handler that a raised interrupt would call.
bool iop_interrupt_armed(const IopInterruptTable& table, int line);

// `inInterrupt`: the call comes from an interrupt or timer handler, where (un)registering is refused.
bool iop_intrman_export(IopInterruptTable& table, uint32_t number, IopContext& ctx,
                        detail::IopGuestExecutor& executor, bool inInterrupt);
bool iop_dispatch_interrupt(IopInterruptTable& table, int line, detail::IopGuestExecutor& executor);

} // namespace kiro::iop
