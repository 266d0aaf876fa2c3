// The R3000 interpreter: one instruction on a context, with load and branch delay slots.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_memory.h"

#include <cstdint>
#include <optional>

namespace kiro::iop {

namespace exc {
constexpr uint32_t interrupt = 0, addressLoad = 4, addressStore = 5, syscall = 8, breakpoint = 9,
                   reserved = 10, overflow = 12;
} // namespace exc

constexpr uint32_t kJrRa = 0x03E00008;

// Executes one decoded instruction; true while the context is not stopped.
bool iop_execute_instruction(IopMemory& memory, IopContext& ctx, const IopDecodedInstruction& insn);
// A word with no decode entry (unaligned pc): raises the reserved-instruction exception there.
bool iop_execute_word(IopMemory& memory, IopContext& ctx, uint32_t word);
void iop_raise_exception(IopContext& ctx, uint32_t code, uint32_t pc, bool inDelaySlot,
                         std::optional<uint32_t> badAddress = std::nullopt);

} // namespace kiro::iop
