// sysmem and heaplib: both served by the one IOP heap.
#include "iop/services/iop_kernel_modules.h"

namespace kiro::iop {

bool iop_sysmem_export(IopSysmemState& state, uint32_t number, IopContext& ctx) {
    IopMemory& memory = state.memory;
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2];
    uint32_t v0 = 0;
    switch (number) {
    case 4:
        // a2 is passed on only when a0 is 2; for other values its content is ignored.
        v0 = a0 == 2 ? memory.allocate(a1, 16, a2) : memory.allocate(a1, 16);
        break;
    case 5:
        v0 = memory.free(a0) ? 0 : uint32_t(-1);
        break;
    case 6:
        v0 = kIopRamSize;
        break;
    case 7:
    case 8:
        v0 = memory.largestFreeGap();
        break;
    case 9: {
        const auto block = memory.findBlock(a0);
        // A miss is 0 here, while the size query in export 10 answers a miss with 0xFFFFFFFF.
        v0 = block ? block->address : 0;
        break;
    }
    case 10: {
        const auto block = memory.findBlock(a0);
        v0 = block ? block->size : uint32_t(-1);
        break;
    }
    case 14: {
        const std::string text = iop_log_guest_text(memory, a0, kKprintfTextLimit);
        state.host.log(log_level::info, "[IOP Kprintf] " + text);
        // The length leaves out the log tag.
        v0 = uint32_t(text.size());
        break;
    }
    case 15:
        break;
    default:
        return false;
    }
    ctx.gpr[reg::v0] = v0;
    return true;
}

bool iop_heaplib_export(IopHeaplibState& state, uint32_t number, IopContext& ctx) {
    IopMemory& memory = state.memory;
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1];
    uint32_t v0 = 0;
    switch (number) {
    case 4:
        // A heap is represented by a 16-byte block whose address is the handle. Exports 6 and 7
        // work on a1 and do not look at the handle, so deleting it in export 5 releases this block
        // alone; the others last until export 7 frees them.
        v0 = memory.allocate(16, 16);
        break;
    case 5:
        // A null handle is skipped, and v0 is 0 whatever free returns.
        if (a0) memory.free(a0);
        break;
    case 6:
        v0 = memory.allocate(a1, 16);
        break;
    case 7:
        // a1 is the block to free; a failure is reported as 0xFFFFFFFF.
        v0 = memory.free(a1) ? 0 : uint32_t(-1);
        break;
    case 8:
        v0 = memory.largestFreeGap();
        break;
    case 11:
        break;
    case 15: {
        const auto block = memory.findBlock(a0);
        v0 = block ? block->size : uint32_t(-1);
        break;
    }
    default:
        return false;
    }
    ctx.gpr[reg::v0] = v0;
    return true;
}

} // namespace kiro::iop
