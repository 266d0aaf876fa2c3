// The game's IOP sound module translated into the game module: the host-side record handed to the IOP
// emulation once the module's descriptor passed its checks.
#pragma once

#include <cstdint>

#include "sdk/host/game_module/module_records.h"

struct IopNativeInstall {
    const char* name;
    uint32_t code_lo;
    uint32_t code_size;
    uint64_t code_hash;
    const uint32_t* entry_pcs;
    uint32_t num_entry_pcs;
    // Host entries around the descriptor's functions.
    uint32_t (*run)(void* iop_cpu, void* iop_memory, uint32_t budget);
    bool (*stale)();
    void (*reset_stale)();
};

// Stores the record process-wide; it must stay valid for the rest of the process.
void install_iop_native(const IopNativeInstall* install);
const IopNativeInstall* installed_iop_native();
const IopNativeDescriptor* iop_native_descriptor();

bool iop_native_stale();
void iop_native_reset_stale();
// Runs the module's code on an IOP context through a view of the host's IOP memory; instructions run.
uint32_t iop_native_run(void* iop_cpu, void* iop_memory, uint32_t budget);
