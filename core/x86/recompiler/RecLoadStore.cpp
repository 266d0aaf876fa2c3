// Loads and stores at fastmem's view of the guest address, or through the vtlb's virtual page map inline:
// a page of host memory is read or written directly; a handler page or a misaligned address takes the interpreter's handler, so that devices,
// skipped misaligned accesses and guest exceptions are the interpreter's own.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"

#include "common/emitter/EmitterSimd.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/vtlb/Vtlb.h"

#include <vector>

using namespace x86;

namespace eerec::ops {
namespace {

struct Access {
    enum Direction : u8 { kLoad, kStore };
    u32 bytes;
    Direction direction;
    bool align_down = false; // LQ and SQ drop the low four bits instead of checking them
};

// Emits the one host instruction of an access to guest memory; with fastmem it is recorded, padded to five
// bytes so that the fault path can turn it into a jump to the access's page-map path.
struct Site {
    const u8* start = nullptr;
    u8 size = 0;
};
class Touch {
public:
    explicit Touch(bool fast) : fast_(fast) {}
    template <typename F> void operator()(F emit) {
        site_.start = GetWritePointer();
        emit();
        if (!fast_) return;
        while (GetWritePointer() - site_.start < 5) EmitNop();
        site_.size = static_cast<u8>(GetWritePointer() - site_.start);
    }
    const Site& site() const { return site_; }

private:
    bool fast_;
    Site site_;
};

// The guest address from the cached base register into EAX and the fast access: with fastmem at the area's
// base plus the address, else at the host address that the page map gives in RCX. The handler path is the
// interpreter's handler, after which reload() runs; it is also where a faulting fast access resumes. The
// handler reads guest state in memory and may leave, so that path first stores what the caches hold
// modified (home), while the fast path keeps it in its registers.
template <typename Fast, typename Reload>
void access(Access a, EmitterRegister base, const PendingWritebacks& home, Fast fast, Reload reload) {
    std::vector<u8*> slow;
    u8* const fastmem = FastmemIsFaultingPc(g.code_pc) ? nullptr : FastmemBase();
    EmitMovRegReg(EAX, base.WithWidth(4));
    if (imm() != 0) EmitAluRegImm(x86::ADD, EAX, imm());
    if (a.align_down) {
        EmitAluRegImm(x86::AND, EAX, -static_cast<s32>(a.bytes));
    } else if (a.bytes > 1) {
        EmitTestRegImm(EAX, static_cast<s32>(a.bytes - 1));
        slow.push_back(EmitJccNear(CondNE, 0));
    }
    Touch touch(fastmem != nullptr);
    if (fastmem) {
        EmitMovRegImm64(RCX, reinterpret_cast<s64>(fastmem));
        fast(MakeMemory(MakeIndirectOperand(RCX, RAX, 1, 0), static_cast<s32>(a.bytes)), touch);
    } else {
        EmitMovRegReg(ECX, EAX);
        EmitShiftRegImm(SHR, ECX, kVtlbPageShift);
        EmitMovLoad(RCX, table_entry(vtlbdata.vmap, RCX, 8));
        EmitAluRegReg(x86::ADD, RCX, RAX);
        slow.push_back(EmitJccNear(CondS, 0));
        fast(MakeMemory(MakeRegDispOperand(RCX, 0), static_cast<s32>(a.bytes)), touch);
    }
    u8* done = EmitJccNear(Always, 0);
    if (fastmem)
        FastmemRecordLoadStore(touch.site().start, {g.code_pc, touch.site().size, static_cast<u8>(a.bytes * 8),
                                                    Access::kLoad == a.direction, GetWritePointer()});
    for (u8* j : slow) SetJump32Target(j);
    _emitWritebacks(home);
    emit_interpreter_call();
    reload();
    SetJump32Target(done);
}

// The base register cached, everything else home: for the forms that move their values through guest
// state in memory.
EmitterRegister cached_base() {
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    _flushX86regs();
    return base;
}

void load(u32 bytes, bool sign) {
    if (rt() == 0) {
        iFlushCall();
        return emit_interpreter_call();
    }
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    // What the handler path stores is taken before rt's register is handed to the load: on that path the
    // register still holds rt's old value (or the one of a register it was taken from, stored already).
    const PendingWritebacks home = _pendingWritebacks();
    // The destination is taken before the paths part, so that the cache holds it on both.
    const EmitterRegister dest = _allocX86reg(rt(), RegWrite);
    access(
        {bytes, Access::kLoad}, base, home,
        [&](const IndirectOperand& m, Touch& touch) {
            touch([&] {
                switch (bytes) {
                case 1: EmitMovExtend8Load(sign ? MOVSX : MOVZX, dest, m); break;
                case 2: EmitMovExtend16Load(sign ? MOVSX : MOVZX, dest, m); break;
                case 4:
                    if (sign)
                        EmitMOVSXDLoad(dest, m);
                    else
                        EmitMovLoad(dest.WithWidth(4), m);
                    break;
                default: EmitMovLoad(dest, m); break;
                }
            });
        },
        [&] { EmitMovLoad(dest, gpr_op(rt())); });
}

void store(u32 bytes) {
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    const EmitterRegister value = _allocX86reg(rt(), RegRead);
    access(
        {bytes, Access::kStore}, base, _pendingWritebacks(),
        [&](const IndirectOperand& m, Touch& touch) {
            // Through RDX, whose low byte needs no REX and is never a high-byte register.
            EmitMovRegReg(bytes == 8 ? RDX : EDX, bytes == 8 ? value : value.WithWidth(4));
            touch([&] { EmitMovStore(m, bytes == 1 ? DL : bytes == 2 ? DX : bytes == 4 ? EDX : RDX); });
        },
        [] {});
}

} // namespace

void LB() { load(1, true); }
void LBU() { load(1, false); }
void LH() { load(2, true); }
void LHU() { load(2, false); }
void LW() { load(4, true); }
void LWU() { load(4, false); }
void LD() { load(8, false); }
// The 128-bit forms move their values through guest state in memory; only the base comes from the cache.
void LQ() {
    if (rt() == 0) {
        iFlushCall();
        return emit_interpreter_call();
    }
    const EmitterRegister base = cached_base();
    access(
        {16, Access::kLoad, true}, base, {},
        [](const IndirectOperand& m, Touch& touch) {
            touch([&] { EmitSimdLoad(MOVAPS, XMM0, m.WithWidth(16)); });
            EmitSimdStore(MOVUPS, gpr_op(rt(), 16), XMM0);
        },
        [] {});
    // rt's low doubleword changed in memory behind the cache.
    iFlushCall();
}
void lqc2_access(void* to) {
    const EmitterRegister base = cached_base();
    access(
        {16, Access::kLoad, true}, base, {},
        [to](const IndirectOperand& m, Touch& touch) {
            touch([&] { EmitSimdLoad(MOVAPS, XMM0, m.WithWidth(16)); });
            if (to) EmitSimdStore(MOVAPS, MakeAbsoluteOperand(to, 16), XMM0);
        },
        [] {});
}
void sqc2_access(const void* from) {
    const EmitterRegister base = cached_base();
    access(
        {16, Access::kStore, true}, base, {},
        [from](const IndirectOperand& m, Touch& touch) {
            EmitSimdLoad(MOVAPS, XMM0, MakeAbsoluteOperand(from, 16));
            touch([&] { EmitSimdStore(MOVAPS, m.WithWidth(16), XMM0); });
        },
        [] {});
}
void SB() { store(1); }
void SH() { store(2); }
void SW() { store(4); }
void SD() { store(8); }
void SQ() {
    const EmitterRegister base = cached_base();
    access(
        {16, Access::kStore, true}, base, {},
        [](const IndirectOperand& m, Touch& touch) {
            EmitSimdLoad(MOVUPS, XMM0, gpr_op(rt(), 16));
            touch([&] { EmitSimdStore(MOVAPS, m.WithWidth(16), XMM0); });
        },
        [] {});
}
void LWC1() {
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    access(
        {4, Access::kLoad}, base, _pendingWritebacks(),
        [](const IndirectOperand& m, Touch& touch) {
            touch([&] { EmitMovLoad(EAX, m); });
            EmitMovStore(state_op(&fpuRegs.fpr[rt()], 4), EAX);
        },
        [] {});
}
void SWC1() {
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    access(
        {4, Access::kStore}, base, _pendingWritebacks(),
        [](const IndirectOperand& m, Touch& touch) {
            EmitMovLoad(EDX, state_op(&fpuRegs.fpr[rt()], 4));
            touch([&] { EmitMovStore(m, EDX); });
        },
        [] {});
}

} // namespace eerec::ops
