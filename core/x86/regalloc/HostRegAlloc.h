#pragma once
// The host register allocator the recompilers share: a table of slots by host register number, each
// holding one guest register, handed out from the pool a calling convention allows (its callee-saved
// registers less the base register, so that a call keeps what they hold), least recently allocated first.
// The EE recompiler's register caches and the IOP recompiler's build on it.

#include "common/emitter/EmitterTypes.h"

// A guest register's next use in the block being compiled: the instruction index, kNoNextUse for none.
inline constexpr u16 kNoNextUse = 0xFFFF;

namespace eerec {

inline constexpr u8 RegRead = 1, RegWrite = 2;

struct X86RegSlot {
    bool inuse;
    u8 reg;      // guest register
    u8 mode;     // RegRead: holds the value; RegWrite: modified, its home is stale
    bool needed; // used by the instruction being compiled: never the victim
    u16 counter; // last allocation; smaller is older
};

// The host registers a cache may hand out under a calling convention, lowest number first.
struct HostRegisterPool {
    int count;
    s32 regs[12];
    // The same pool without host register `host`.
    HostRegisterPool without(s32 host) const;
};

// The slots of one cache by host register number, and their allocation order.
struct SlotTable {
    X86RegSlot slots[16];
    u16 counter = 0;
    void reset();
    void clear_needed();
    // The host register of the pool holding guest register r, or -1.
    int find(const HostRegisterPool& pool, u32 r) const;
    // A free host register of the pool, else the least recently allocated one no instruction needs
    // (-1 when every one is needed).
    int victim(const HostRegisterPool& pool) const;
    // Each held register ranked by how soon the block uses it again (next_use by register, from the
    // instruction at index on): one not used again goes first, then the one used last.
    void rank_by_next_use(const HostRegisterPool& pool, const u16* next_use, u32 index);
    // Slot host now holds guest register r, loaded when mode has RegRead.
    void take(int host, u32 r, u8 mode);
    // The instruction being compiled uses slot host with mode.
    void use(int host, u8 mode);
};
HostRegisterPool CacheRegisterPool(CallingConvention convention);

} // namespace eerec
