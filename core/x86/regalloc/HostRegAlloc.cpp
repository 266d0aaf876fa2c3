/*
 * Does the bookkeeping of a register cache without emitting any code: callers look a guest
 * register up, choose a victim on a miss, write it back themselves, then record the new holder and
 * its use. The counter orders the slots for eviction, and the needed flag protects those of the
 * current instruction until it is cleared.
 */
#include "core/x86/regalloc/HostRegAlloc.h"

namespace eerec {

HostRegisterPool HostRegisterPool::without(s32 host) const {
    HostRegisterPool p{0, {}};
    for (int i = 0; i < count; ++i)
        if (regs[i] != host) p.regs[p.count++] = regs[i];
    return p;
}

HostRegisterPool CacheRegisterPool(CallingConvention convention) {
    // Callee-saved in both conventions, RBX excepted (the base register); Win64 also keeps RSI and RDI.
    if (convention == CallingConvention::Win64) return {7, {5, 6, 7, 12, 13, 14, 15}};
    return {5, {5, 12, 13, 14, 15}};
}

void SlotTable::reset() {
    for (X86RegSlot& s : slots) s = X86RegSlot{};
    counter = 0;
}

void SlotTable::clear_needed() {
    for (X86RegSlot& s : slots) s.needed = false;
}

int SlotTable::find(const HostRegisterPool& pool, u32 r) const {
    for (int i = 0; i < pool.count; i++)
        if (slots[pool.regs[i]].inuse && slots[pool.regs[i]].reg == r) return pool.regs[i];
    return -1;
}

int SlotTable::victim(const HostRegisterPool& pool) const {
    for (int i = 0; i < pool.count; i++)
        if (!slots[pool.regs[i]].inuse) return pool.regs[i];
    int host = -1;
    for (int i = 0; i < pool.count; i++) {
        const X86RegSlot& s = slots[pool.regs[i]];
        // The strict comparison leaves a tie to the register listed first in the pool.
        if (!s.needed && (host < 0 || s.counter < slots[host].counter)) host = pool.regs[i];
    }
    return host;
}

void SlotTable::rank_by_next_use(const HostRegisterPool& pool, const u16* next_use, u32 index) {
    for (int i = 0; i < pool.count; i++) {
        X86RegSlot& s = slots[pool.regs[i]];
        if (!s.inuse) continue;
        const u16 at = s.reg < 34 ? next_use[s.reg] : kNoNextUse;
        // At index 10, a next use at 12 ranks 997 and one at 40 ranks 969, so the latter is
        // evicted first; no further use ranks 0.
        s.counter = static_cast<u16>(at == kNoNextUse || at < index ? 0 : 1000 - (at - index + 1));
    }
}

void SlotTable::take(int host, u32 r, u8 mode) {
    // Overwrites the old record, so a modified holder must be flushed before this.
    slots[host] = X86RegSlot{true, static_cast<u8>(r), static_cast<u8>(mode & RegRead), false, 0};
}

void SlotTable::use(int host, u8 mode) {
    X86RegSlot& s = slots[host];
    // A written register also holds the current value, hence both bits.
    if (mode & RegWrite) s.mode |= RegRead | RegWrite;
    s.needed = true;
    s.counter = counter++;
}

} // namespace eerec
