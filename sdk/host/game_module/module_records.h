// The records through which the host finds a prepared game module's code. Little-endian, natural alignment,
// 64-bit pointers: the offsets are fixed because the records cross a library boundary.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "r5900_context.h"

// The module's entry export; it returns the module's entry record.
#define QOR_GAME_MODULE_EXPORT "qor_game_module_v1"
// Optional beside it: the SHA-256 (64 lower-case hex digits) of the program the module was made from.
#define QOR_GAME_MODULE_PROGRAM_EXPORT "qor_game_module_program_sha256"
using GameModuleProgramFunction = const char* (*)();

// 3: the host table gained slot 192 (VU1 start) and the context the word it reads.
inline constexpr uint32_t kGameModuleAbiVersion = 3;

struct GameFunctionEntry {
    uint32_t guest_address; // word-aligned, below 0x01000000
    uint32_t pad;
    NativeGuestFunction function;
};
static_assert(offsetof(GameFunctionEntry, guest_address) == 0);
static_assert(offsetof(GameFunctionEntry, function) == 8);
static_assert(sizeof(GameFunctionEntry) == 16);

struct GameFunctionTable {
    const GameFunctionEntry* entries;
    uint32_t count;
    uint32_t pad;
};
static_assert(offsetof(GameFunctionTable, entries) == 0);
static_assert(offsetof(GameFunctionTable, count) == 8);
static_assert(sizeof(GameFunctionTable) == 16);

// Stores of translated IOP code go through the host so that it sees every write.
struct IopStoreTable {
    void (*store8)(void* memory, uint32_t address, uint32_t value);
    void (*store16)(void* memory, uint32_t address, uint32_t value);
    void (*store32)(void* memory, uint32_t address, uint32_t value);
};
static_assert(offsetof(IopStoreTable, store8) == 0);
static_assert(offsetof(IopStoreTable, store16) == 8);
static_assert(offsetof(IopStoreTable, store32) == 16);
static_assert(sizeof(IopStoreTable) == 24);

// Built by the host for each call of the IOP code's run function; valid only during it.
struct IopMemoryView {
    uint8_t* ram; // 2 MiB of IOP RAM
    void* memory; // opaque handle passed back to the stores
    const IopStoreTable* stores;
};
static_assert(offsetof(IopMemoryView, ram) == 0);
static_assert(offsetof(IopMemoryView, memory) == 8);
static_assert(offsetof(IopMemoryView, stores) == 16);
static_assert(sizeof(IopMemoryView) == 24);

inline constexpr uint32_t kIopNativeDescriptorSize = 72;
inline constexpr uint32_t kIopNativeRamSize = 0x200000;

struct IopNativeDescriptor {
    uint32_t struct_size; // 72
    uint32_t ram_size;    // 0x200000
    const char* name;
    uint32_t code_lo;
    uint32_t code_size;
    uint64_t code_hash; // FNV-1a of the code words of the range
    const uint32_t* entry_pcs;
    uint32_t num_entry_pcs;
    uint32_t pad;
    uint32_t (*run)(void* iop_cpu, IopMemoryView* view, uint32_t cycle_budget);
    bool (*stale)();
    void (*reset_stale)();
};
static_assert(offsetof(IopNativeDescriptor, struct_size) == 0);
static_assert(offsetof(IopNativeDescriptor, ram_size) == 4);
static_assert(offsetof(IopNativeDescriptor, name) == 8);
static_assert(offsetof(IopNativeDescriptor, code_lo) == 16);
static_assert(offsetof(IopNativeDescriptor, code_size) == 20);
static_assert(offsetof(IopNativeDescriptor, code_hash) == 24);
static_assert(offsetof(IopNativeDescriptor, entry_pcs) == 32);
static_assert(offsetof(IopNativeDescriptor, num_entry_pcs) == 40);
static_assert(offsetof(IopNativeDescriptor, run) == 48);
static_assert(offsetof(IopNativeDescriptor, stale) == 56);
static_assert(offsetof(IopNativeDescriptor, reset_stale) == 64);
static_assert(sizeof(IopNativeDescriptor) == kIopNativeDescriptorSize);

struct GameModuleEntry {
    uint32_t abi_version; // 2
    uint32_t entry_size;  // 32
    const GameFunctionTable* functions;
    void** runtime_slot; // the host writes its RuntimeBinding's address here
    const IopNativeDescriptor* iop_native;
};
static_assert(offsetof(GameModuleEntry, abi_version) == 0);
static_assert(offsetof(GameModuleEntry, entry_size) == 4);
static_assert(offsetof(GameModuleEntry, functions) == 8);
static_assert(offsetof(GameModuleEntry, runtime_slot) == 16);
static_assert(offsetof(GameModuleEntry, iop_native) == 24);
static_assert(sizeof(GameModuleEntry) == 32);

using GameModuleEntryFunction = const GameModuleEntry* (*)();
