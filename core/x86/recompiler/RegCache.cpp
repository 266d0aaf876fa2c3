#include "core/x86/recompiler/RegCache.h"

#include "common/Assertions.h"
#include "common/emitter/Emitter.h"
#include "core/x86/recompiler/RecCompile.h"

namespace eerec {
namespace {
X86RegSlot x86Slots[16];
u16 x86AllocCounter = 0;

void report(const char* message) {
    ReportAssertionFailure("x86 register cache", 0, "_allocX86reg", message);
}

void write_back(int host) {
    X86RegSlot& s = x86Slots[host];
    if (s.inuse && (s.mode & RegWrite)) EmitMovStore(gpr_op(s.reg), x86::MakeReg(8, host));
    s.mode &= static_cast<u8>(~RegWrite);
}
} // namespace

HostRegisterPool CacheRegisterPool(CallingConvention convention) {
    // Callee-saved in both conventions, RBX excepted (the base register); Win64 also keeps RSI and RDI.
    if (convention == CallingConvention::Win64) return {7, {5, 6, 7, 12, 13, 14, 15}};
    return {5, {5, 12, 13, 14, 15}};
}

void _resetX86regs() {
    for (X86RegSlot& s : x86Slots) s = X86RegSlot{};
    x86AllocCounter = 0;
}

void _clearNeededX86regs() {
    for (X86RegSlot& s : x86Slots) s.needed = false;
}

EmitterRegister _allocX86reg(u32 r, u8 mode) {
    if (r == 0 && (mode & RegWrite)) {
        report("guest register 0 allocated for writing");
        return x86::EmptyRegister;
    }
    const HostRegisterPool pool = CacheRegisterPool(GetCallingConvention());
    int host = -1;
    for (int i = 0; i < pool.count && host < 0; i++)
        if (x86Slots[pool.regs[i]].inuse && x86Slots[pool.regs[i]].reg == r) host = pool.regs[i];
    if (host < 0) {
        for (int i = 0; i < pool.count && host < 0; i++)
            if (!x86Slots[pool.regs[i]].inuse) host = pool.regs[i];
        if (host < 0) {
            for (int i = 0; i < pool.count; i++) {
                const X86RegSlot& s = x86Slots[pool.regs[i]];
                if (!s.needed && (host < 0 || s.counter < x86Slots[host].counter)) host = pool.regs[i];
            }
            if (host < 0) {
                report("every host register is needed by this instruction");
                return x86::EmptyRegister;
            }
            write_back(host);
        }
        x86Slots[host] = X86RegSlot{true, static_cast<u8>(r), 0, false, 0};
        if (mode & RegRead) {
            EmitMovLoad(x86::MakeReg(8, host), gpr_op(r));
            x86Slots[host].mode |= RegRead;
        }
    }
    X86RegSlot& s = x86Slots[host];
    if (mode & RegWrite) s.mode |= RegRead | RegWrite;
    s.needed = true;
    s.counter = x86AllocCounter++;
    return x86::MakeReg(8, host);
}

void _writebackX86reg(u32 r) {
    for (int host = 0; host < 16; host++)
        if (x86Slots[host].inuse && x86Slots[host].reg == r) write_back(host);
}

void _dropX86reg(u32 r) {
    for (int host = 0; host < 16; host++) {
        if (!x86Slots[host].inuse || x86Slots[host].reg != r) continue;
        write_back(host);
        x86Slots[host] = X86RegSlot{};
    }
}

void _flushX86regs() {
    for (int host = 0; host < 16; host++) write_back(host);
}

void iFlushCall() {
    for (int host = 0; host < 16; host++) {
        write_back(host);
        x86Slots[host] = X86RegSlot{};
    }
}

} // namespace eerec
