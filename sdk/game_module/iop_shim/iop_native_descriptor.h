// Included right after a translated IOP source: the module's descriptor of that code, which the host checks
// and runs in place of its interpreter while the code in IOP RAM hashes to kCodeHash.
#pragma once

#include "iop_cpu.h"
#include "iop_memory.h"

namespace qor_iop_module {

inline uint32_t run_translated(void* cpu, IopMemoryView* view, uint32_t budget) {
    IopMemory memory(*view);
    return kiro::iop::detail::adxi_native::run(*static_cast<IopCpuState*>(cpu), memory, budget);
}

inline const IopNativeDescriptor kTranslatedIop = {
    kIopNativeDescriptorSize,
    kIopNativeRamSize,
    "cri_adxi",
    kiro::iop::detail::adxi_native::kCodeLo,
    kiro::iop::detail::adxi_native::kCodeSize,
    kiro::iop::detail::adxi_native::kCodeHash,
    kiro::iop::detail::adxi_native::kEntryPcs,
    kiro::iop::detail::adxi_native::kNumEntryPcs,
    0,
    &run_translated,
    &kiro::iop::detail::adxi_native::stale,
    &kiro::iop::detail::adxi_native::resetStale,
};

// Null when no function was translated: the host then keeps the interpreter.
inline const IopNativeDescriptor* translated_iop_descriptor() {
    return kiro::iop::detail::adxi_native::kNumEntryPcs ? &kTranslatedIop : nullptr;
}

} // namespace qor_iop_module
