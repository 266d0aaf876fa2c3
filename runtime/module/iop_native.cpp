/*
 * Connects the module's translated IOP code to the IOP emulator. Installing a record stores it for
 * the host and gives the emulator a copy in its own descriptor type, whose run function leads
 * through run_installed to iop_native_run and on to the module's descriptor.
 */
#include "runtime/module/iop_native.h"

#include "iop/cpu/iop_memory.h"
#include "iop/emulator/iop_native.h"
#include "iop/emulator/iop_native_module.h"

#include <atomic>

namespace {

std::atomic<const IopNativeInstall*> g_install{nullptr};

// What the IOP emulator runs: the installed module's code through the view of this memory.
uint32_t run_installed(kiro::iop::IopContext& ctx, kiro::iop::IopMemory& memory, uint32_t budget) {
    return iop_native_run(&ctx, &memory, budget);
}

// Static because the emulator is given its address; it is filled completely before that.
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
    // Zero means that no instructions ran. Only the memory pointer is tested, so iop_cpu has to be
    // non-null.
    if (!d || !d->run || !iop_memory) return 0;
    return kiro::iop::run_module_iop_code(*d, *static_cast<kiro::iop::IopContext*>(iop_cpu),
                                          *static_cast<kiro::iop::IopMemory*>(iop_memory), budget);
}
