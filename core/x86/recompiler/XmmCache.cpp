#include "core/x86/recompiler/XmmCache.h"

#include "common/Assertions.h"
#include "common/emitter/EmitterSimd.h"
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RegCache.h"

namespace eerec {
namespace {
X86RegSlot xmmSlots[16];
u16 xmmAllocCounter = 0;

void report(const char* message) {
    ReportAssertionFailure("XMM register cache", 0, "_allocXmmReg", message);
}

EmitterRegister xmm(int host) {
    return x86::XMM(host);
}

void flush(int host) {
    X86RegSlot& s = xmmSlots[host];
    if (s.inuse && (s.mode & RegWrite)) EmitSimdStore(x86::MOVUPS, gpr_op(s.reg, 16), xmm(host));
    s = X86RegSlot{};
}
} // namespace

XmmRegisterPool CacheXmmPool(CallingConvention convention) {
    // Win64 keeps XMM6-XMM15 for its caller; System V keeps none.
    if (convention == CallingConvention::Win64) return {2, {4, 5}};
    return {12, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
}

void _resetXmmRegs() {
    for (X86RegSlot& s : xmmSlots) s = X86RegSlot{};
    xmmAllocCounter = 0;
}

void _clearNeededXmmRegs() {
    for (X86RegSlot& s : xmmSlots) s.needed = false;
}

EmitterRegister _allocXmmReg(u32 r, u8 mode) {
    if (r == 0 && (mode & RegWrite)) {
        report("guest register 0 allocated for writing");
        return x86::EmptyRegister;
    }
    const XmmRegisterPool pool = CacheXmmPool(GetCallingConvention());
    int host = -1;
    for (int i = 0; i < pool.count && host < 0; i++)
        if (xmmSlots[pool.regs[i]].inuse && xmmSlots[pool.regs[i]].reg == r) host = pool.regs[i];
    if (host < 0) {
        // Its low doubleword may be newer in the x86 cache.
        _dropX86reg(r);
        for (int i = 0; i < pool.count && host < 0; i++)
            if (!xmmSlots[pool.regs[i]].inuse) host = pool.regs[i];
        if (host < 0) {
            for (int i = 0; i < pool.count; i++) {
                const X86RegSlot& s = xmmSlots[pool.regs[i]];
                if (!s.needed && (host < 0 || s.counter < xmmSlots[host].counter)) host = pool.regs[i];
            }
            if (host < 0) {
                report("every XMM register is needed by this instruction");
                return x86::EmptyRegister;
            }
            flush(host);
        }
        xmmSlots[host] = X86RegSlot{true, static_cast<u8>(r), 0, false, 0};
        if (mode & RegRead) {
            EmitSimdLoad(x86::MOVUPS, xmm(host), gpr_op(r, 16));
            xmmSlots[host].mode |= RegRead;
        }
    }
    X86RegSlot& s = xmmSlots[host];
    if (mode & RegWrite) s.mode |= RegRead | RegWrite;
    s.needed = true;
    s.counter = xmmAllocCounter++;
    return xmm(host);
}

void _flushXmmReg(u32 r) {
    for (int host = 0; host < 16; host++)
        if (xmmSlots[host].inuse && xmmSlots[host].reg == r) flush(host);
}

void _flushXmmRegs() {
    for (int host = 0; host < 16; host++) flush(host);
}

} // namespace eerec
