/*
 * Lets a game module's translated code work on the emulator's memory through a plain view: a RAM
 * pointer, an opaque handle and a store table whose functions turn the handle back into the
 * IopMemory object.
 */
#include "iop/emulator/iop_native_module.h"

namespace kiro::iop {
namespace {

void store8(void* memory, uint32_t address, uint32_t value) {
    static_cast<IopMemory*>(memory)->write8(address, uint8_t(value));
}
void store16(void* memory, uint32_t address, uint32_t value) {
    static_cast<IopMemory*>(memory)->write16(address, uint16_t(value));
}
void store32(void* memory, uint32_t address, uint32_t value) {
    static_cast<IopMemory*>(memory)->write32(address, value);
}

constexpr IopStoreTable kStores{&store8, &store16, &store32};

} // namespace

IopMemoryView iop_native_memory_view(IopMemory& memory) {
    return {memory.ram(), &memory, &kStores};
}

uint32_t run_module_iop_code(const ::IopNativeDescriptor& module, IopContext& ctx, IopMemory& memory,
                             uint32_t budget) {
    // The view lives on the stack, so the module must not keep its address after run returns.
    IopMemoryView view = iop_native_memory_view(memory);
    return module.run(&ctx, &view, budget);
}

} // namespace kiro::iop
