#include "core/x86/recompiler/RegCache.h"

#include "common/Assertions.h"
#include "common/emitter/Emitter.h"
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/XmmCache.h"

namespace eerec {
namespace {
SlotTable gpr_cache;

void report(const char* message) {
    ReportAssertionFailure("x86 register cache", 0, "_allocX86reg", message);
}

void write_back(int host) {
    X86RegSlot& s = gpr_cache.slots[host];
    if (s.inuse && (s.mode & RegWrite)) EmitMovStore(gpr_op(s.reg), x86::MakeReg(8, host));
    s.mode &= static_cast<u8>(~RegWrite);
}
} // namespace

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
        if (!s.needed && (host < 0 || s.counter < slots[host].counter)) host = pool.regs[i];
    }
    return host;
}

void SlotTable::rank_by_next_use(const HostRegisterPool& pool, const u16* next_use, u32 index) {
    for (int i = 0; i < pool.count; i++) {
        X86RegSlot& s = slots[pool.regs[i]];
        if (!s.inuse) continue;
        const u16 at = s.reg < 34 ? next_use[s.reg] : kNoNextUse;
        s.counter = static_cast<u16>(at == kNoNextUse || at < index ? 0 : 1000 - (at - index + 1));
    }
}

void SlotTable::take(int host, u32 r, u8 mode) {
    slots[host] = X86RegSlot{true, static_cast<u8>(r), static_cast<u8>(mode & RegRead), false, 0};
}

void SlotTable::use(int host, u8 mode) {
    X86RegSlot& s = slots[host];
    if (mode & RegWrite) s.mode |= RegRead | RegWrite;
    s.needed = true;
    s.counter = counter++;
}

void _resetX86regs() {
    gpr_cache.reset();
}

void _clearNeededX86regs() {
    gpr_cache.clear_needed();
}

void _rankCachedRegs(const u16* next_use, u32 index) {
    gpr_cache.rank_by_next_use(CacheRegisterPool(GetCallingConvention()), next_use, index);
    _rankXmmRegs(next_use, index);
}

EmitterRegister _allocX86reg(u32 r, u8 mode) {
    if (r == 0 && (mode & RegWrite)) {
        report("guest register 0 allocated for writing");
        return x86::EmptyRegister;
    }
    const HostRegisterPool pool = CacheRegisterPool(GetCallingConvention());
    _flushXmmReg(r);
    int host = gpr_cache.find(pool, r);
    if (host < 0) {
        host = gpr_cache.victim(pool);
        if (host < 0) {
            report("every host register is needed by this instruction");
            return x86::EmptyRegister;
        }
        write_back(host);
        gpr_cache.take(host, r, mode);
        if (mode & RegRead) EmitMovLoad(x86::MakeReg(8, host), gpr_op(r));
    }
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

void _flushX86regs() {
    for (int host = 0; host < 16; host++) write_back(host);
}

void iFlushCall() {
    _flushXmmRegs();
    for (int host = 0; host < 16; host++) {
        write_back(host);
        gpr_cache.slots[host] = X86RegSlot{};
    }
}

} // namespace eerec
