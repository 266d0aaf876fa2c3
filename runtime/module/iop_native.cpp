#include "runtime/module/iop_native.h"

#include "iop/cpu/iop_memory.h"
#include "iop/emulator/iop_native.h"

#include <atomic>

namespace {

std::atomic<const IopNativeInstall*> g_install{nullptr};

constexpr IopStoreTable kStores{&iop_write8, &iop_write16, &iop_write32};

// What the IOP emulator runs: the installed module's code through the view of this memory.
uint32_t run_installed(kiro::iop::IopContext& ctx, kiro::iop::IopMemory& memory, uint32_t budget) {
    return iop_native_run(&ctx, &memory, budget);
}

kiro::iop::IopNativeDescriptor g_emulator_copy{};

} // namespace

void install_iop_native(const IopNativeInstall* install) {
    g_install.store(install, std::memory_order_release);
    if (!install) {
        kiro::iop::set_iop_native_descriptor(nullptr);
        return;
    }
    g_emulator_copy = {install->name,      install->code_lo, install->code_size,    install->code_hash,
                       install->entry_pcs, install->num_entry_pcs, &run_installed, install->stale,
                       install->reset_stale};
    kiro::iop::set_iop_native_descriptor(&g_emulator_copy);
}

const IopNativeInstall* installed_iop_native() {
    return g_install.load(std::memory_order_acquire);
}

uint32_t iop_native_run(void* iop_cpu, void* iop_memory, uint32_t budget) {
    const IopNativeDescriptor* d = iop_native_descriptor();
    if (!d || !d->run || !iop_memory) return 0;
    auto* memory = static_cast<kiro::iop::IopMemory*>(iop_memory);
    IopMemoryView view{memory->ram(), memory, &kStores};
    return d->run(iop_cpu, &view, budget);
}

// The IOP memory's own stores keep the written-byte map, the decode cache and the code watch.
void iop_write8(void* memory, uint32_t address, uint32_t value) {
    static_cast<kiro::iop::IopMemory*>(memory)->write8(address, uint8_t(value));
}
void iop_write16(void* memory, uint32_t address, uint32_t value) {
    static_cast<kiro::iop::IopMemory*>(memory)->write16(address, uint16_t(value));
}
void iop_write32(void* memory, uint32_t address, uint32_t value) {
    static_cast<kiro::iop::IopMemory*>(memory)->write32(address, value);
}
