// The dense function table: one native function per guest word below 16 MiB, indexed by the unmasked
// guest address, plus the replaced marks of native overrides and the per-thread dispatch history.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/host/game_module/game_module.h"

// The process-wide table of kFunctionTableSlots entries.
NativeGuestFunction* dense_function_table();

inline bool function_slot_index(uint32_t address, uint32_t& index) {
    if ((address & 3) != 0 || address >= kFunctionTableEnd) return false;
    index = address >> 2;
    return true;
}

// Copies the module's entries into the table; the loader refused a module with a bad entry, so one here
// ends the process.
void install_function_table(const GameFunctionTable* table);
bool replaceFunction(uint32_t address, NativeGuestFunction function);
bool is_function_replaced(uint32_t address);
bool guest_function_exists(PS2Runtime* runtime, uint32_t address);
NativeGuestFunction lookup_guest_function(PS2Runtime* runtime, uint32_t address);

// Dispatch history of the calling thread.
bool dispatch_history_enabled();
void record_dispatch(uint32_t address);
std::string format_dispatch_history();
void clear_dispatch_history();

const char* branch_kind_name(uint32_t kind);
void report_missing_branch_target(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target,
                                  uint32_t source, uint32_t kind, const char* op);
