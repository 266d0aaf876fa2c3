#pragma once
// The x86 register cache of one block: guest general registers (their low doublewords) held in host
// registers between instructions, written back to their homes before anything reads guest state from
// memory. The pool is the host convention's callee-saved registers less the base register, so a call
// keeps what they hold; a call of an interpreter handler still flushes, as the handler reads and writes
// the guest state in memory.

#include "common/emitter/EmitterTypes.h"
#include "core/x86/regalloc/HostRegAlloc.h"

namespace eerec {

void _resetX86regs();
// The pool the cache hands out in this block: the convention's, less a register the block keeps for
// itself (reserved until the next reset).
HostRegisterPool _x86CachePool();
void _reserveX86Host(int host);
// A host register holding guest register r: loaded with RegRead, marked modified with RegWrite. r0 is only
// ever read. Misuse (r0 written, every slot needed) reports through the assertion hook and gives an empty
// register.
EmitterRegister _allocX86reg(u32 r, u8 mode);
// Each instruction starts with no slot needed.
void _clearNeededX86regs();
// Both caches' slots ranked for spilling by the block's later uses of their registers (34 entries:
// the general registers, HI and LO).
void _rankCachedRegs(const u16* next_use, u32 index);
// Guest register r out of the cache, written back if modified: before the XMM cache takes it.
void _dropX86reg(u32 r);
// The host registers the cache holds (a bit per register number), and host register `host` written back
// and given up: for COP2 macro code, which shares the host registers while the EE's caches hold theirs.
u32 _heldX86Mask();
// The host register holding guest register r, or -1.
int _x86HostHolding(u32 r);
void _releaseX86Host(int host);
// Writes every modified slot back and keeps the values: before a path that may leave the block or call a
// handler, while the cache goes on holding what it held.
void _flushX86regs();
// Writes every modified slot back and empties the cache, and the XMM cache with it, with every pending
// constant stored and forgotten: before calls that read or write guest state and at block ends.
void iFlushCall();

// The stores that would make guest state in memory current as the cache and the constants stand now, kept
// to be emitted on a side path (a handler call) while the main path goes on holding its registers. The
// host registers must still hold those values where the side path parts.
struct PendingWritebacks {
    u32 slots = 0;  // host registers holding modified guest registers
    u8 reg[16] = {};
    u32 consts = 0; // pending constants
    u64 values[32] = {};
};
PendingWritebacks _pendingWritebacks();
// Emits them, changing nothing in the cache's records; RAX is scratch.
void _emitWritebacks(const PendingWritebacks& w);

// Constant propagation: guest general registers whose low doubleword is known at compile time. A known
// register's home (and an x86 copy, which then holds the same value) may be stale until the constant is
// stored; the upper doubleword always stays in the home. r0 is always known as 0.
bool _isConstGPR(u32 r);
u64 _constGPR(u32 r);
// r becomes the known value, not yet stored: its x86 copy is discarded, its XMM copy written back and freed.
void _setConstGPR(u32 r, u64 value);
// r's value is no longer known (it is written in a way the constants do not follow).
void _clearConstGPR(u32 r);
// The pending constant of r stored into its home.
void _storeConstGPR(u32 r);
// Every pending constant stored; registers holding 0 or all ones share one scratch value in RAX. With
// forget, nothing is known afterwards.
void _storeAllConstGPRs(bool forget);
// The known registers before an instruction's flush, for compilers that decide at compile time on them.
struct ConstSnapshot {
    u32 known = 1;
    u64 values[32] = {};
    bool has(u32 r) const { return r < 32 && ((known >> r) & 1); }
};
ConstSnapshot _constSnapshot();

} // namespace eerec
