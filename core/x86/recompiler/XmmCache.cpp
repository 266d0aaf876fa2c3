/*
 * Maps guest registers to XMM registers while a block is compiled, and emits the loads and stores
 * between them and their homes in guest state. An allocation looks for a held copy first; on a
 * miss it picks a victim, flushes it, takes the slot and loads the value. The shared slot table
 * records the cache as it stands at the current point of compilation, so each helper must be
 * called in the order its code will run.
 */
#include "core/x86/recompiler/XmmCache.h"

#include "common/Assertions.h"
#include "common/emitter/EmitterSimd.h"
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/vu/recompiler/vu_rec_macro.h"

namespace eerec {
namespace {
SlotTable xmm_cache;

void report(const char* message) {
    ReportAssertionFailure("XMM register cache", 0, "_allocXmmReg", message);
}

EmitterRegister xmm(int host) {
    return x86::XMM(host);
}

bool is_fpr(u32 r) {
    return r >= kXmmFpr;
}
IndirectOperand home(u32 r) {
    if (r == kXmmHi) return state_op(&cpuRegs.hi, 16);
    if (r == kXmmLo) return state_op(&cpuRegs.lo, 16);
    if (is_fpr(r)) return state_op(&fpuRegs.fpr[r - kXmmFpr], 4);
    return gpr_op(r, 16);
}
// An FPU register's home is 4 bytes, so only lane 0 is stored; the others move all 16 bytes, with
// no alignment needed.
void store(u32 r, int host) {
    if (is_fpr(r))
        EmitMOVSSStore(home(r), xmm(host));
    else
        EmitSimdStore(x86::MOVUPS, home(r), xmm(host));
}
void load(u32 r, int host) {
    if (is_fpr(r))
        EmitMOVSSLoad(xmm(host), home(r));
    else
        EmitSimdLoad(x86::MOVUPS, xmm(host), home(r));
}

// The store comes first because it needs the slot's guest register, which the reset erases. A free
// or unmodified slot emits no code.
void flush(int host) {
    X86RegSlot& s = xmm_cache.slots[host];
    if (s.inuse && (s.mode & RegWrite)) store(s.reg, host);
    s = X86RegSlot{};
}
} // namespace

HostRegisterPool CacheXmmPool(CallingConvention convention) {
    // Win64 keeps XMM6-XMM15 for its caller; System V keeps none.
    if (convention == CallingConvention::Win64) return {2, {4, 5}};
    return {12, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
}

void _resetXmmRegs() {
    xmm_cache.reset();
}

void _clearNeededXmmRegs() {
    xmm_cache.clear_needed();
}

void _rankXmmRegs(const u16* next_use, u32 index) {
    xmm_cache.rank_by_next_use(CacheXmmPool(GetCallingConvention()), next_use, index);
}

EmitterRegister _allocXmmReg(u32 r, u8 mode) {
    if (r == 0 && (mode & RegWrite)) {
        report("guest register 0 allocated for writing");
        return x86::EmptyRegister;
    }
    const HostRegisterPool pool = CacheXmmPool(GetCallingConvention());
    int host = xmm_cache.find(pool, r);
    if (host < 0) {
        // Its low doubleword may be newer in the x86 cache or known only as a constant.
        if (r < 32) {
            // Both must run before the load below, which reads the home in memory and would
            // otherwise fetch a stale value.
            _dropX86reg(r);
            _storeConstGPR(r);
        }
        host = xmm_cache.victim(pool);
        if (host < 0) {
            report("every XMM register is needed by this instruction");
            return x86::EmptyRegister;
        }
        flush(host);
        qor::vu::rec::vuRecMacroFreeXmm(host);
        xmm_cache.take(host, r, mode);
        // Without RegRead the register's old contents stay, so the instruction must overwrite all
        // of it.
        if (mode & RegRead) load(r, host);
    }
    // A known constant stops being true once the register is written, on a hit as well as on a
    // miss. On a miss it was stored above first.
    if (mode & RegWrite) _clearConstGPR(r);
    xmm_cache.use(host, mode);
    return xmm(host);
}

void _flushXmmReg(u32 r) {
    for (int host = 0; host < 16; host++)
        if (xmm_cache.slots[host].inuse && xmm_cache.slots[host].reg == r) flush(host);
}

void _flushXmmRegs() {
    for (int host = 0; host < 16; host++) flush(host);
}

void _writebackXmmRegs() {
    for (int host = 0; host < 16; host++) {
        X86RegSlot& s = xmm_cache.slots[host];
        if (s.inuse && (s.mode & RegWrite)) store(s.reg, host);
        // Only the modified mark goes; the slot stays in use, so a later read still hits without a
        // load.
        s.mode &= static_cast<u8>(~RegWrite);
    }
}

int _xmmHostHolding(u32 r) {
    for (int host = 0; host < 16; host++)
        if (xmm_cache.slots[host].inuse && xmm_cache.slots[host].reg == r) return host;
    return -1;
}

void _loadXmmHome(u32 r, int host) {
    load(r, host);
}

// Bit n stands for XMMn: with XMM4 and XMM6 held the mask is 0x50.
u32 _heldXmmMask() {
    return _heldXmmRegs().slots;
}

void _releaseXmmHost(int host) {
    if (host >= 0 && host < 16) flush(host);
}

// Only takes a snapshot: nothing is emitted and the slots stay marked modified, so the main path
// still writes them back itself.
XmmWritebacks _pendingXmmWritebacks() {
    XmmWritebacks w;
    for (int host = 0; host < 16; host++) {
        const X86RegSlot& s = xmm_cache.slots[host];
        if (!s.inuse || !(s.mode & RegWrite)) continue;
        w.slots |= 1u << host;
        w.reg[host] = s.reg;
    }
    return w;
}

void _emitXmmWritebacks(const XmmWritebacks& w) {
    for (int host = 0; host < 16; host++)
        if (w.slots & (1u << host)) store(w.reg[host], host);
}

void _emitXmmReloads() {
    _emitXmmReloads(_heldXmmRegs());
}

XmmWritebacks _heldXmmRegs() {
    XmmWritebacks w;
    for (int host = 0; host < 16; host++) {
        if (!xmm_cache.slots[host].inuse) continue;
        w.slots |= 1u << host;
        w.reg[host] = xmm_cache.slots[host].reg;
    }
    return w;
}

// Loads from the homes, so modified registers must have been written back earlier on the same
// path.
void _emitXmmReloads(const XmmWritebacks& held) {
    for (int host = 0; host < 16; host++)
        if (held.slots & (1u << host)) load(held.reg[host], host);
}

} // namespace eerec
