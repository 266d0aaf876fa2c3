// The fields at the very start of the runtime object. The module holds the runtime pointer and may read
// and update these in place (dispatch accounting, checkpoints, the dense function table).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "r5900_context.h"

inline constexpr uint32_t kFunctionTableBase = 0x00000000;
inline constexpr uint32_t kFunctionTableEnd = 0x01000000;
inline constexpr uint32_t kFunctionTableSlots = 0x400000;

struct RuntimeStartBlock {
    // EE scheduler cycle block.
    uint64_t cycle_count;                // 0: EE cycles since reset
    uint64_t deadline;                   // 8: cycle at which the next checkpoint is due
    uint64_t iop_cycles;                 // 16: EE cycles accumulated for the IOP, not yet run
    uint64_t iop_batch;                  // 24: IOP batch length in EE cycles
    uint64_t dispatches;                 // 32: guest functions dispatched
    uint64_t dispatches_no_checkpoint;   // 40
    uint32_t pending_timer_bits;         // 48: pending EE timer interrupts, bits 0-3
    uint32_t reported_timer_bits;        // 52: reported by the last timer update, not yet moved to 48
    uint64_t timer_cycles;               // 56: EE cycles seen by the timers and not yet applied
    uint64_t timer_countdown;            // 64: cycles until the next timer update (all ones = none)
    uint8_t attention;                   // 72: an event, a stop or a switch is pending
    uint8_t switch_pending;              // 73: result of the last checkpoint
    uint8_t stop_requested;              // 74
    uint8_t dispatch_history;            // 75: dispatch history is recorded
    uint32_t table_base;                 // 76
    uint32_t table_end;                  // 80
    uint32_t table_slots;                // 84
    uint32_t zero;                       // 88
    uint32_t pad;                        // 92
    NativeGuestFunction* function_table; // 96: the dense function table
};
static_assert(offsetof(RuntimeStartBlock, cycle_count) == 0);
static_assert(offsetof(RuntimeStartBlock, deadline) == 8);
static_assert(offsetof(RuntimeStartBlock, iop_cycles) == 16);
static_assert(offsetof(RuntimeStartBlock, iop_batch) == 24);
static_assert(offsetof(RuntimeStartBlock, dispatches) == 32);
static_assert(offsetof(RuntimeStartBlock, dispatches_no_checkpoint) == 40);
static_assert(offsetof(RuntimeStartBlock, pending_timer_bits) == 48);
static_assert(offsetof(RuntimeStartBlock, reported_timer_bits) == 52);
static_assert(offsetof(RuntimeStartBlock, timer_cycles) == 56);
static_assert(offsetof(RuntimeStartBlock, timer_countdown) == 64);
static_assert(offsetof(RuntimeStartBlock, attention) == 72);
static_assert(offsetof(RuntimeStartBlock, switch_pending) == 73);
static_assert(offsetof(RuntimeStartBlock, stop_requested) == 74);
static_assert(offsetof(RuntimeStartBlock, dispatch_history) == 75);
static_assert(offsetof(RuntimeStartBlock, table_base) == 76);
static_assert(offsetof(RuntimeStartBlock, table_end) == 80);
static_assert(offsetof(RuntimeStartBlock, table_slots) == 84);
static_assert(offsetof(RuntimeStartBlock, zero) == 88);
static_assert(offsetof(RuntimeStartBlock, function_table) == 96);
static_assert(sizeof(RuntimeStartBlock) == 104);

// The module reaches the start block through the runtime pointer it was bound with.
inline RuntimeStartBlock* runtime_start_block(PS2Runtime* runtime) {
    return reinterpret_cast<RuntimeStartBlock*>(runtime);
}
