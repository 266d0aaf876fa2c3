/*
 * Answers the guest's calls to register, enable and mask interrupt handlers, and runs a handler
 * when its line is raised. The table holds two separate facts for a line, its handler and its
 * enable flag, and iop_dispatch_interrupt calls the guest only when iop_interrupt_armed finds
 * both. The calls take their arguments from a0 to a3 and leave their answer in v0.
 */
#include "iop/kernel/iop_interrupts.h"

#include "iop/kernel/iop_thread_manager.h"

namespace kiro::iop {

bool iop_intrman_export(IopInterruptTable& table, uint32_t number, IopContext& ctx,
                        detail::IopGuestExecutor& executor, bool inInterrupt) {
    namespace ke = kernel_error;
    IopMemory& memory = table.memory;
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2], a3 = ctx.gpr[reg::a3];
    const int line = int(int32_t(a0));
    const bool lineValid = line >= 0 && line < kInterruptLines;
    // The console's answers (hardware test interrupt/register): a null handler does not occupy its line.
    auto present = table.handlers.find(line);
    const bool occupied = present != table.handlers.end() && present->second.address != 0;
    uint32_t result = 0;
    switch (number) {
    // The caller's gp is stored with the handler, so that the handler later runs with its own
    // module's global pointer.
    case 4:
        if (inInterrupt)
            result = uint32_t(ke::kIllegalContext);
        else if (!lineValid)
            result = uint32_t(ke::kIllegalInterrupt);
        else if (occupied)
            result = uint32_t(ke::kHandlerPresent);
        else
            table.handlers[line] = {a2, a3, ctx.gpr[reg::gp]};
        break;
    // Erases the handler but leaves the enable flag, so a handler registered later on an enabled
    // line is armed at once.
    case 5:
        if (inInterrupt)
            result = uint32_t(ke::kIllegalContext);
        else if (!lineValid)
            result = uint32_t(ke::kIllegalInterrupt);
        else if (!occupied)
            result = uint32_t(ke::kNoHandler);
        else
            table.handlers.erase(line);
        break;
    case 6:
        if (!lineValid) {
            result = uint32_t(ke::kIllegalInterrupt);
            break;
        }
        table.enabled[line] = true;
        if (a0 <= 31) memory.setIMask(memory.iMask() | (1u << a0));
        break;
    case 7:
        if (!lineValid) {
            result = uint32_t(ke::kIllegalInterrupt);
            break;
        }
        // The line number is handed back through a1 when the guest gives an address.
        if (a1) memory.write32(a1, a0);
        if (a0 <= 31) memory.setIMask(memory.iMask() & ~(1u << a0));
        table.enabled[line] = false;
        break;
    case 8:
        memory.setICtrl(0);
        break;
    case 9:
        memory.setICtrl(1);
        break;
    case 14:
        // The guest function's own return value becomes the answer; a null function answers 0.
        if (a0) result = executor.callGuestWithBudget(a0, a1, a2, a3, 0, ctx.gpr[reg::gp], kHandlerBudget);
        break;
    case 17:
        // The old state must be stored before it is cleared, since the guest passes it back to
        // export 18 to restore it.
        if (a0) memory.write32(a0, memory.iCtrl());
        memory.setICtrl(0);
        break;
    case 18:
        memory.setICtrl(a0 ? 1 : 0);
        break;
    // Accepted with the answer 0 and no other effect.
    case 3:
    case 15:
    case 16:
    case 23:
    case 24:
    case 25:
    case 28:
    case 30:
        break;
    default:
        // The number is not handled here, and v0 is left as it was.
        return false;
    }
    ctx.gpr[reg::v0] = result;
    return true;
}

bool iop_interrupt_armed(const IopInterruptTable& table, int line) {
    auto enabled = table.enabled.find(line);
    auto handler = table.handlers.find(line);
    return enabled != table.enabled.end() && enabled->second && handler != table.handlers.end() &&
           handler->second.address != 0;
}

bool iop_dispatch_interrupt(IopInterruptTable& table, int line, detail::IopGuestExecutor& executor) {
    if (!iop_interrupt_armed(table, line)) return false;
    // at() finds its entry, because the armed check has just seen it. The copy keeps the values
    // independent of the table.
    const IopInterruptHandler h = table.handlers.at(line);
    executor.callGuestWithBudget(h.address, h.argument, 0, 0, 0, h.gp, kHandlerBudget);
    return true;
}

} // namespace kiro::iop
