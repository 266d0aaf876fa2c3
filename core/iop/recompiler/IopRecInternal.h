#pragma once
// What the block compiler and the instruction emitters of the IOP recompiler share: the state of the block
// being compiled, the known constants of the guest registers, the generated stubs and the block exits.

#include "common/emitter/Emitter.h"
#include "core/iop/recompiler/IopRecompiler.h"
#include "core/iop/state/IopState.h"
#include "core/x86/regalloc/HostRegAlloc.h"

#include <functional>

namespace ioprec {

// The generated entry points, written at the start of the code area at every reset.
struct Stubs {
    u8* dispatcher = nullptr; // jumps to the block at pc (compiling it first through `lookup`)
    u8* lookup = nullptr;     // the dispatcher's slow path and the target of links not compiled yet
    u8* enter = nullptr;      // called from the host: saves its registers, then dispatches
    u8* exit = nullptr;       // restores the host's registers and returns
};
extern Stubs stubs;

// Guest registers whose value is known while the block is compiled. A known value reaches its home only
// when something reads the homes (a handler, an exit, a debugger check): until then it is `dirty`.
struct Constants {
    u32 mask = 1;
    u32 dirty = 0;
    u32 value[32] = {};
    bool known(u32 r) const { return (mask >> r) & 1; }
};

struct BlockState {
    u32 start = 0;
    u32 end = 0;
    u32 pc = 0;           // the next instruction to compile
    u32 cycles = 0;       // IOP cycles of the block up to the instruction being compiled
    u32 flushed = 0;      // of them, those already added to `cycle`
    bool ended = false;   // an exit was emitted: the rest of this path is never reached
    bool delay = false;   // the instruction being compiled is a delay slot
    bool tight = false;   // a loop onto its own start whose other words are all zero
    bool plain = false;   // the block goes on at no jump's target
    u32 charged = 0;      // of `cycles`, those already taken from the slice
    // The block's entry in the map of RAM words and its code: a store that drops the block empties it.
    u8* const* entry = nullptr;
    const u8* code = nullptr;
    // The runs of guest words this path of the block compiled so far (a jump to a known target may go on
    // compiling there): the last one ends at `pc`.
    static constexpr u32 kMaxRuns = 32;
    u32 run_start[kMaxRuns] = {};
    u32 run_end[kMaxRuns] = {};
    u32 runs = 0;
    Constants k;
    // Guest registers held in host registers (the shared allocator's slots); a modified one reaches its
    // home when the constants do.
    eerec::SlotTable regs;
};
extern BlockState b;

inline IndirectOperand field(const void* p, s32 width) {
    return MakeAbsoluteOperand(p, width);
}
inline IndirectOperand gpr(u32 r) {
    return field(&iopRegs.gpr[r], 4);
}

// Compiles the word at b.pc (a branch with its delay slot) and advances b.pc.
void compile_instruction();
// The word's native code; false when it goes through the interpreter's handler instead.
bool emit_native(u32 w, u32 address);
// A guest register into a host register (its constant when known, else its cached copy, cached on the way).
void load_gpr(EmitterRegister dst, u32 r);
// dst = dst op r, with r from the cache.
void alu_gpr(const AluObject& op, EmitterRegister dst, u32 r);
// The cached host register that guest register r (not 0) is written into; its constant is forgotten.
EmitterRegister write_gpr(u32 r);
// A register whose value is no longer known (written by a handler).
void forget_gpr(u32 r);
// Guest register r holds the constant v from here on.
void set_const(u32 r, u32 v);
// Stores the known values and the modified cached registers into their homes (the cache keeps them):
// before anything that reads the homes.
void flush_consts();
// After something that may have written the homes: the cache holds nothing.
void drop_cached_gprs();
// Loads (with their RAM fast path), stores (always through the write routine, which also drops code
// compiled from the word) and SYSCALL/BREAK (which leave the block at the exception vector).
void emit_load(u32 w, u32 address);
void emit_store(u32 w);
void emit_exception(u32 w, u32 address);
// The interpreter's handler for word w at address, with the count, the word and pc in place.
void emit_handler_call(u32 w, u32 address);

// Block exits. Each counts the block's cycles into `cycle` and the slice, leaves when the slice is spent,
// runs the event test when an event is due, and goes on at the target.
// A constant target: a linked jump, or, while the block has room, the same counts and tests with the
// target's words compiled on in this block.
void exit_to(u32 target);
// The target already in pc (and in r12 when `target_in_r12`): through the dispatcher.
void exit_dispatch(bool target_in_r12 = false);
// Adds the cycles not yet counted to `cycle`: before anything that may read it.
void flush_cycles();
// The block's cycles so far into `cycle` and out of the slice; the flags then say whether it is spent.
// True when rax holds the new cycle count.
bool count_slice();

// Code that runs rarely (a block's leaving paths), emitted after the block's own code so that the hot path
// stays compact: the state of the block as it stands is given back to `emit` then.
void emit_later(std::function<void()> emit);

// The debugger's checks in front of the instruction at address, when it has any there.
void emit_debugger_hooks(u32 w, u32 address);

extern IopRecStats stats;
// One byte per 4 KiB page of RAM, set while the page holds compiled code.
const u8* RecPageHasCode();
extern bool plantedFault;

bool is_branch(u32 w);
inline bool is_exception_word(u32 w) {
    return (w >> 26) == 0 && ((w & 0x3F) == 12 || (w & 0x3F) == 13);
}

} // namespace ioprec
