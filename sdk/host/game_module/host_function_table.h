// The one table of host entries that translated code calls, and the binding record through which the
// module finds it. Written into the module's runtime slot while the game image is loaded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "r5900_context.h"

inline constexpr uint32_t kHostFunctionTableVersion = 1;
inline constexpr uint32_t kHostFunctionTableSize = 1552;
inline constexpr uint32_t kFixedHostFunctionCount = 20;
inline constexpr uint32_t kGeneratedHostFunctionCount = 173;
inline constexpr uint32_t kHostFunctionSlotCount = kFixedHostFunctionCount + kGeneratedHostFunctionCount;

// Branch kinds of the guest-branch entry.
enum GuestBranchKind : uint32_t {
    kBranchDirectJump = 0,
    kBranchDirectCall = 1,
    kBranchIndirectJump = 2,
    kBranchIndirectCall = 3,
    kBranchReturn = 4,
    kBranchHostHandler = 5, // target: a guest function; op: the name of the host handler that runs for it
};

// Fixed entries. Positions the host does not read are still passed by the module.
using HostRead8Fn = uint32_t (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address);
using HostRead16Fn = uint32_t (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address);
using HostRead32Fn = uint32_t (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address);
using HostRead64Fn = uint64_t (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address);
using HostRead128Fn = __m128i (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address);
using HostWrite8Fn = void (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address, uint32_t value);
using HostWrite16Fn = void (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address, uint32_t value);
using HostWrite32Fn = void (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address, uint32_t value);
using HostWrite64Fn = void (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address, uint64_t value);
using HostWrite128Fn = void (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t address,
                                const void* value16);
using HostSyscallFn = void (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t encoded);
using HostBreakFn = void (*)(PS2Runtime* ignored, uint8_t* ignored_rdram, R5900Context*);
using HostRaiseExceptionFn = void (*)(PS2Runtime* ignored, R5900Context*, uint32_t code);
using HostClearContextWordFn = void (*)(PS2Runtime* ignored, R5900Context*);
using HostVu0CallFn = uint32_t (*)(PS2Runtime*, uint8_t* ignored_rdram, R5900Context*, uint32_t start);
using HostCheckpointFn = bool (*)(PS2Runtime*);
using HostFlushIopFn = void (*)(PS2Runtime*);
using HostAdvanceTimersFn = uint32_t (*)(PS2Runtime*);
using HostRecordDispatchFn = void (*)(PS2Runtime* ignored, uint32_t guest_address);
using HostGuestBranchFn = bool (*)(PS2Runtime*, uint8_t* rdram, R5900Context*, uint32_t target,
                                   uint32_t source, uint32_t return_address, uint32_t kind, const char* op);

struct HostFunctionTable {
    uint32_t version;                     // 1
    uint32_t total_size;                  // 1552
    HostRead8Fn read8;                    // slot 0
    HostRead16Fn read16;                  // slot 1
    HostRead32Fn read32;                  // slot 2
    HostRead64Fn read64;                  // slot 3
    HostRead128Fn read128;                // slot 4
    HostWrite8Fn write8;                  // slot 5
    HostWrite16Fn write16;                // slot 6
    HostWrite32Fn write32;                // slot 7: then DMAC completion delivery
    HostWrite64Fn write64;                // slot 8
    HostWrite128Fn write128;              // slot 9
    HostSyscallFn syscall;                // slot 10
    HostBreakFn break_exception;          // slot 11
    HostRaiseExceptionFn raise_exception; // slot 12
    HostClearContextWordFn clear_context; // slot 13: clears R5900Context::cleared_by_host
    HostVu0CallFn vu0_call;               // slot 14
    HostCheckpointFn checkpoint;          // slot 15
    HostFlushIopFn flush_iop;             // slot 16
    HostAdvanceTimersFn advance_timers;   // slot 17
    HostRecordDispatchFn record_dispatch; // slot 18
    HostGuestBranchFn guest_branch;       // slot 19
    // Slots 20-191: guest handlers, in the order of host_function_slots.h; 192: the VU1 start of a CTC2
    // to CMSAR1, which reads R5900Context::vu1_cmsar1.
    NativeGuestFunction generated[kGeneratedHostFunctionCount];
};
static_assert(offsetof(HostFunctionTable, version) == 0);
static_assert(offsetof(HostFunctionTable, total_size) == 4);
static_assert(offsetof(HostFunctionTable, read8) == 8 + 8 * 0);
static_assert(offsetof(HostFunctionTable, read16) == 8 + 8 * 1);
static_assert(offsetof(HostFunctionTable, read32) == 8 + 8 * 2);
static_assert(offsetof(HostFunctionTable, read64) == 8 + 8 * 3);
static_assert(offsetof(HostFunctionTable, read128) == 8 + 8 * 4);
static_assert(offsetof(HostFunctionTable, write8) == 8 + 8 * 5);
static_assert(offsetof(HostFunctionTable, write16) == 8 + 8 * 6);
static_assert(offsetof(HostFunctionTable, write32) == 8 + 8 * 7);
static_assert(offsetof(HostFunctionTable, write64) == 8 + 8 * 8);
static_assert(offsetof(HostFunctionTable, write128) == 8 + 8 * 9);
static_assert(offsetof(HostFunctionTable, syscall) == 8 + 8 * 10);
static_assert(offsetof(HostFunctionTable, break_exception) == 8 + 8 * 11);
static_assert(offsetof(HostFunctionTable, raise_exception) == 8 + 8 * 12);
static_assert(offsetof(HostFunctionTable, clear_context) == 8 + 8 * 13);
static_assert(offsetof(HostFunctionTable, vu0_call) == 8 + 8 * 14);
static_assert(offsetof(HostFunctionTable, checkpoint) == 8 + 8 * 15);
static_assert(offsetof(HostFunctionTable, flush_iop) == 8 + 8 * 16);
static_assert(offsetof(HostFunctionTable, advance_timers) == 8 + 8 * 17);
static_assert(offsetof(HostFunctionTable, record_dispatch) == 8 + 8 * 18);
static_assert(offsetof(HostFunctionTable, guest_branch) == 8 + 8 * 19);
static_assert(offsetof(HostFunctionTable, generated) == 168);
static_assert(sizeof(HostFunctionTable) == kHostFunctionTableSize);

// The host's slot n, counted as the table counts: fixed entries 0-19, generated ones 20-192.
inline void* host_function_slot(const HostFunctionTable* table, uint32_t slot) {
    const auto* base = reinterpret_cast<const uint8_t*>(table) + 8 + 8 * static_cast<size_t>(slot);
    return *reinterpret_cast<void* const*>(base);
}

struct RuntimeBinding {
    PS2Runtime* runtime;
    const HostFunctionTable* functions;
    PS2Runtime* runtime_again;
};
static_assert(offsetof(RuntimeBinding, runtime) == 0);
static_assert(offsetof(RuntimeBinding, functions) == 8);
static_assert(offsetof(RuntimeBinding, runtime_again) == 16);
static_assert(sizeof(RuntimeBinding) == 24);
