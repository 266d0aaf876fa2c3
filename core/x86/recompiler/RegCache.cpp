/*
 * Tracks, while a block is compiled, where the current low doubleword of a guest register lives:
 * in a host register slot, as a known constant, or in its home in memory. The allocator takes a
 * hit or evicts a victim, then fills the slot from the constant or the home. The flush functions
 * emit the stores that make memory current again. A modified slot and a pending constant for the
 * same register exclude each other, so the two groups of stores don't conflict. This is
 * compile-time state shared by the whole block, so it must match what the emitted code has done at
 * each point.
 */
#include "core/x86/recompiler/RegCache.h"

#include "common/Assertions.h"
#include "common/emitter/Emitter.h"
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/XmmCache.h"
#include "core/vu/recompiler/vu_rec_macro.h"

#include <algorithm>
#include <bit>

namespace eerec {
namespace {
SlotTable gpr_cache;

// Known values, and which of them are already in their homes (r0's always is).
u64 const_values[32];
// Bit r of const_flushed matters only while bit r of has_const is set; known but not flushed means
// the home is stale.
u32 has_const = 1, const_flushed = 1;
int reserved_host = -1;

void report(const char* message) {
    ReportAssertionFailure("x86 register cache", 0, "_allocX86reg", message);
}

// The slot stays in use with its value, so a second call emits nothing until the register is
// modified again.
void write_back(int host) {
    X86RegSlot& s = gpr_cache.slots[host];
    if (s.inuse && (s.mode & RegWrite)) EmitMovStore(gpr_op(s.reg), x86::MakeReg(8, host));
    s.mode &= static_cast<u8>(~RegWrite);
}
} // namespace

HostRegisterPool _x86CachePool() {
    const HostRegisterPool pool = CacheRegisterPool(GetCallingConvention());
    return reserved_host < 0 ? pool : pool.without(reserved_host);
}

void _reserveX86Host(int host) {
    // The release comes first so that a modified guest value is stored before the host register
    // leaves the pool.
    _releaseX86Host(host);
    reserved_host = host;
}

// Emits no stores: modified slots and pending constants are simply forgotten, so anything still
// needed must be flushed beforehand.
void _resetX86regs() {
    reserved_host = -1;
    gpr_cache.reset();
    std::fill_n(const_values, 32, u64{0});
    has_const = const_flushed = 1;
}

void _clearNeededX86regs() {
    gpr_cache.clear_needed();
}

void _rankCachedRegs(const u16* next_use, u32 index) {
    gpr_cache.rank_by_next_use(_x86CachePool(), next_use, index);
    _rankXmmRegs(next_use, index);
}

EmitterRegister _allocX86reg(u32 r, u8 mode) {
    if (r == 0 && (mode & RegWrite)) {
        report("guest register 0 allocated for writing");
        return x86::EmptyRegister;
    }
    const HostRegisterPool pool = _x86CachePool();
    // Done even on a hit, and ahead of the load below, which reads the home and would miss a newer
    // value held in an XMM register.
    _flushXmmReg(r);
    int host = gpr_cache.find(pool, r);
    if (host < 0) {
        host = gpr_cache.victim(pool);
        if (host < 0) {
            report("every host register is needed by this instruction");
            return x86::EmptyRegister;
        }
        write_back(host);
        qor::vu::rec::vuRecMacroFreeX86(host);
        gpr_cache.take(host, r, mode);
        const EmitterRegister reg = x86::MakeReg(8, host);
        if (!(mode & RegRead)) {
        } else if (r == 0) {
            EmitAluRegReg(x86::XOR, reg.WithWidth(4), reg.WithWidth(4));
        } else if (_isConstGPR(r)) {
            // The copy is the constant's store: it goes home when the slot does.
            EmitMovRegImm64(reg, static_cast<s64>(const_values[r]));
            // Responsibility for the store passes from the constant to the slot, so the value is
            // written once, at write-back.
            if (!((const_flushed >> r) & 1)) gpr_cache.slots[host].mode |= RegWrite;
            const_flushed |= 1u << r;
        } else {
            EmitMovLoad(reg, gpr_op(r));
        }
    }
    // Must follow the load: a read-modify-write of a constant register still needs the old value
    // as its input.
    if (mode & RegWrite) _clearConstGPR(r);
    gpr_cache.use(host, mode);
    return x86::MakeReg(8, host);
}

void _dropX86reg(u32 r) {
    for (int host = 0; host < 16; host++) {
        if (!gpr_cache.slots[host].inuse || gpr_cache.slots[host].reg != r) continue;
        write_back(host);
        gpr_cache.slots[host] = X86RegSlot{};
    }
}

u32 _heldX86Mask() {
    u32 mask = 0;
    for (int host = 0; host < 16; host++)
        if (gpr_cache.slots[host].inuse) mask |= 1u << host;
    return mask;
}

int _x86HostHolding(u32 r) {
    for (int host = 0; host < 16; host++)
        if (gpr_cache.slots[host].inuse && gpr_cache.slots[host].reg == r) return host;
    return -1;
}

void _releaseX86Host(int host) {
    if (host < 0 || host >= 16) return;
    write_back(host);
    gpr_cache.slots[host] = X86RegSlot{};
}

void _flushX86regs() {
    for (int host = 0; host < 16; host++) write_back(host);
    _storeAllConstGPRs(false);
}

void iFlushCall() {
    _flushXmmRegs();
    for (int host = 0; host < 16; host++) {
        write_back(host);
        gpr_cache.slots[host] = X86RegSlot{};
    }
    _storeAllConstGPRs(true);
}

bool _isConstGPR(u32 r) {
    return r < 32 && ((has_const >> r) & 1);
}

u64 _constGPR(u32 r) {
    return r < 32 ? const_values[r] : 0;
}

void _setConstGPR(u32 r, u64 value) {
    if (r == 0 || r >= 32) return;
    // The old copies are dropped without a store because the constant replaces them; a modified
    // slot left behind could later overwrite it.
    for (X86RegSlot& s : gpr_cache.slots)
        if (s.inuse && s.reg == r) s = X86RegSlot{};
    _flushXmmReg(r);
    const_values[r] = value;
    has_const |= 1u << r;
    const_flushed &= ~(1u << r);
}

// A pending value is discarded, not stored.
void _clearConstGPR(u32 r) {
    if (r == 0 || r >= 32) return;
    has_const &= ~(1u << r);
    const_flushed &= ~(1u << r);
}

void _storeConstGPR(u32 r) {
    if (!_isConstGPR(r) || ((const_flushed >> r) & 1)) return;
    const s64 v = static_cast<s64>(const_values[r]);
    // The memory form takes a sign-extended 32-bit immediate: 0xFFFFFFFF80000000 fits, while
    // 0x80000000 would come out negative and so goes through RAX.
    if (v == static_cast<s32>(v)) {
        EmitMovMemImm(gpr_op(r), v);
    } else {
        EmitMovRegImm64(x86::RAX, v);
        EmitMovStore(gpr_op(r), x86::RAX);
    }
    const_flushed |= 1u << r;
}

void _storeAllConstGPRs(bool forget) {
    const u32 pending = has_const & ~const_flushed;
    auto matching = [&](u64 value) {
        u32 set = 0;
        for (u32 r = 1; r < 32; r++)
            if ((pending >> r) & 1 && const_values[r] == value) set |= 1u << r;
        // A lone match gains nothing from sharing and is left to the final loop.
        return std::popcount(set) >= 2 ? set : 0u;
    };
    auto store_rax = [&](u32 set) {
        for (u32 r = 1; r < 32; r++)
            if ((set >> r) & 1) EmitMovStore(gpr_op(r), x86::RAX);
        const_flushed |= set;
    };
    const u32 zeros = matching(0), ones = matching(~u64{0});
    if (zeros) {
        EmitAluRegReg(x86::XOR, x86::EAX, x86::EAX);
        store_rax(zeros);
    }
    if (ones) {
        // RAX is still zero after the stores, so NOT makes it all ones.
        if (zeros)
            EmitGroup3Reg(x86::NOT, x86::RAX);
        else
            EmitMovRegImm64(x86::RAX, -1);
        store_rax(ones);
    }
    // Registers stored above are already marked flushed and are skipped.
    for (u32 r = 1; r < 32; r++)
        if ((pending >> r) & 1) _storeConstGPR(r);
    if (forget) has_const = 1;
    const_flushed = forget ? 1 : const_flushed | pending;
}

PendingWritebacks _pendingWritebacks() {
    PendingWritebacks w;
    for (int host = 0; host < 16; host++) {
        const X86RegSlot& slot = gpr_cache.slots[host];
        if (!slot.inuse || !(slot.mode & RegWrite)) continue;
        w.slots |= 1u << host;
        w.reg[host] = slot.reg;
    }
    w.consts = has_const & ~const_flushed;
    std::copy_n(const_values, 32, w.values);
    return w;
}

void _emitWritebacks(const PendingWritebacks& w) {
    // Slots go first, before a wide constant overwrites RAX.
    for (int host = 0; host < 16; host++)
        if ((w.slots >> host) & 1) EmitMovStore(gpr_op(w.reg[host]), x86::MakeReg(8, host));
    for (u32 r = 1; r < 32; r++) {
        if (!((w.consts >> r) & 1)) continue;
        const s64 v = static_cast<s64>(w.values[r]);
        if (v == static_cast<s32>(v)) {
            EmitMovMemImm(gpr_op(r), v);
        } else {
            EmitMovRegImm64(x86::RAX, v);
            EmitMovStore(gpr_op(r), x86::RAX);
        }
    }
}

ConstSnapshot _constSnapshot() {
    ConstSnapshot s;
    s.known = has_const;
    std::copy_n(const_values, 32, s.values);
    return s;
}

} // namespace eerec
