// A game module's translated IOP code, as its descriptor gives it, run on the emulator's context and memory.
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_memory.h"

#include "sdk/host/game_module/module_records.h"

namespace kiro::iop {

// Loads read the RAM directly; stores come back to the memory's own, which keep its bookkeeping.
IopMemoryView iop_native_memory_view(IopMemory& memory);
uint32_t run_module_iop_code(const ::IopNativeDescriptor& module, IopContext& ctx, IopMemory& memory,
                             uint32_t budget);

} // namespace kiro::iop
