// Guest registers while a block is compiled: the constants folded at compile time, and the register cache
// over the host register allocator the EE recompiler uses. The cache hands out the callee-saved registers of
// the convention less the base register and r12 (which carries a register jump's target), so the calls of
// the load and store routines keep what it holds; its state is part of the block state, so that each
// outcome of a branch goes on with its own copy.
#include "core/iop/recompiler/IopRecInternal.h"

#include "common/Assertions.h"

using namespace x86;

namespace ioprec {
namespace {

eerec::HostRegisterPool pool() {
    return eerec::CacheRegisterPool(GetCallingConvention()).without(R12.id);
}

EmitterRegister host32(int host) {
    return MakeReg(4, host);
}

void write_back(int host) {
    eerec::X86RegSlot& s = b.regs.slots[host];
    if (s.inuse && (s.mode & eerec::RegWrite)) EmitMovStore(gpr(s.reg), host32(host));
    s.mode &= static_cast<u8>(~eerec::RegWrite);
}

// The slot of guest register r, taken (and loaded when `load`) if it has none.
int slot_of(u32 r, bool load) {
    const eerec::HostRegisterPool p = pool();
    int host = b.regs.find(p, r);
    if (host < 0) {
        host = b.regs.victim(p);
        if (host < 0) {
            ReportAssertionFailure("IOP register cache", __LINE__, "slot_of", "every host register is needed");
            host = p.regs[0];
        }
        write_back(host);
        b.regs.take(host, r, load ? eerec::RegRead : 0);
        if (load) EmitMovLoad(host32(host), gpr(r));
    }
    return host;
}

// A cached copy that is no longer wanted: its value is superseded, nothing is written back.
void discard(u32 r) {
    const int host = b.regs.find(pool(), r);
    if (host >= 0) b.regs.slots[host] = eerec::X86RegSlot{};
}

// The host register holding r's current value (r neither 0 nor a known constant).
EmitterRegister read_gpr(u32 r) {
    const int host = slot_of(r, true);
    b.regs.use(host, eerec::RegRead);
    return host32(host);
}

} // namespace

void set_const(u32 r, u32 v) {
    if (!r) return;
    discard(r);
    b.k.mask |= 1u << r;
    b.k.dirty |= 1u << r;
    b.k.value[r] = v;
}

void flush_consts() {
    for (u32 r = 1; r < 32; ++r)
        if ((b.k.dirty >> r) & 1) EmitMovMemImm(gpr(r), static_cast<s32>(b.k.value[r]));
    b.k.dirty = 0;
    const eerec::HostRegisterPool p = pool();
    for (int i = 0; i < p.count; ++i) write_back(p.regs[i]);
}

void drop_cached_gprs() {
    b.regs.reset();
}

void load_gpr(EmitterRegister dst, u32 r) {
    if (b.k.known(r)) EmitMovRegImm(dst, static_cast<s32>(b.k.value[r]));
    else EmitMovRegReg(dst, read_gpr(r));
}

void alu_gpr(const AluObject& op, EmitterRegister dst, u32 r) {
    if (b.k.known(r)) EmitAluRegImm(op, dst, static_cast<s32>(b.k.value[r]));
    else EmitAluRegReg(op, dst, read_gpr(r));
}

EmitterRegister write_gpr(u32 r) {
    forget_gpr(r);
    const int host = slot_of(r, false);
    b.regs.use(host, eerec::RegWrite);
    return host32(host);
}

void forget_gpr(u32 r) {
    if (!r) return;
    b.k.mask &= ~(1u << r);
    b.k.dirty &= ~(1u << r);
}

} // namespace ioprec
