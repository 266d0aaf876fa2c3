// Loads and stores at fastmem's view of the guest address, or on the page map's path (VtlbGen): a page of
// host memory is read or written directly, a handler page through its TLB dispatcher stub. A misaligned
// address, and a fast access that faults, take the interpreter's handler, so that skipped misaligned
// accesses and guest exceptions are the interpreter's own.
#include "core/x86/recompiler/RecCompile.h"
#include "core/x86/recompiler/RecOps.h"
#include "core/x86/recompiler/RegCache.h"
#include "core/x86/recompiler/VtlbGen.h"

#include "common/emitter/EmitterSimd.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/vtlb/Vtlb.h"

#include <bit>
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

// The guest address from the cached base register and the access: with fastmem one host access at the
// area's base plus the address in EAX, else the page map's path (VtlbGen) from the address register. A
// misaligned address takes the interpreter's handler, after which reload() runs; that path is also where a
// faulting fast access resumes. The handler reads guest state in memory and may leave, so that path first
// stores what the caches hold modified (home), while the other paths keep it in their registers. It is
// emitted after the block's end (reload() is kept until then).
template <typename Fast, typename PageMap, typename Reload>
void access(Access a, EmitterRegister base, const PendingWritebacks& home, Fast fast, PageMap page_map, Reload reload) {
    std::vector<u8*> slow;
    u8* const fastmem = FastmemIsFaultingPc(g.code_pc) ? nullptr : FastmemBase();
    const EmitterRegister addr = fastmem ? EAX : VtlbAddressRegister().WithWidth(4);
    EmitMovRegReg(addr, base.WithWidth(4));
    if (imm() != 0) EmitAluRegImm(x86::ADD, addr, imm());
    if (a.align_down) {
        EmitAluRegImm(x86::AND, addr, -static_cast<s32>(a.bytes));
    } else if (a.bytes > 1) {
        EmitTestRegImm(addr, static_cast<s32>(a.bytes - 1));
        slow.push_back(EmitJccNear(CondNE, 0));
    }
    Touch touch(fastmem != nullptr);
    if (fastmem) {
        // A self-looping block keeps the area's base in a register of its own.
        EmitterRegister base_reg = RCX;
        if (g.fastmem_reg >= 0)
            base_reg = MakeReg(8, g.fastmem_reg);
        else
            EmitMovRegImm64(RCX, reinterpret_cast<s64>(fastmem));
        fast(MakeMemory(MakeIndirectOperand(base_reg, RAX, 1, 0), static_cast<s32>(a.bytes)), touch);
    } else {
        page_map(addr.WithWidth(8));
        // Nothing reaches the handler's path: the page map's path handles every address this access takes.
        if (slow.empty()) return;
    }
    // The handler's path goes after the block's end, so that the straight line jumps over nothing.
    const u8* resume = GetWritePointer();
    const Site site = touch.site();
    const bool load = Access::kLoad == a.direction;
    add_cold_path(
        [=] {
            if (fastmem)
                FastmemRecordLoadStore(site.start, {g.code_pc, site.size, static_cast<u8>(a.bytes * 8), load, GetWritePointer()});
            for (u8* j : slow) SetJump32Target(j);
            _emitWritebacks(home);
            emit_interpreter_call();
            reload();
            EmitBranchRel(JMP, resume);
        },
        static_cast<u32>(std::popcount(home.slots) + 2 * std::popcount(home.consts) + 1));
}

// A known aligned address without fastmem in force: the page-map path on the address itself, with no
// alignment test and no handler's path.
bool known_address(u32 bytes, u32* address) {
    if (!g.known.has(rs()) || (!FastmemIsFaultingPc(g.code_pc) && FastmemBase())) return false;
    const u32 a = static_cast<u32>(g.known.values[rs()]) + static_cast<u32>(imm());
    if (bytes < 16 && (a & (bytes - 1))) return false;
    *address = bytes == 16 ? a & ~15u : a;
    return true;
}

// A read of the EE counters' registers at a known address ends the block after it, so that the event
// test runs right after the read.
void end_block_after_counter_read(u32 bytes) {
    if (bytes > 4 || g.delay_slot || !g.known.has(rs())) return;
    const u32 a = static_cast<u32>(g.known.values[rs()]) + static_cast<u32>(imm());
    if (a < 0x10000000 || a > 0x10001FFF) return;
    iFlushCall();
    store_pc(g.pc);
    g.branch_kind = 2;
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
    const u32 bits = bytes * 8;
    if (u32 a; known_address(bytes, &a)) {
        const EmitterRegister dest = _allocX86reg(rt(), RegWrite);
        VtlbGenReadConst(bits, sign, false, a, [&] { return dest; });
        return end_block_after_counter_read(bytes);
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
        [&](EmitterRegister addr) { VtlbGenRead(bits, sign, false, addr, [&] { return dest; }); },
        [dest] { EmitMovLoad(dest, gpr_op(rt())); });
    end_block_after_counter_read(bytes);
}

void store(u32 bytes) {
    const u32 bits = bytes * 8;
    if (u32 a; known_address(bytes, &a)) return VtlbGenWriteConst(bits, false, a, _allocX86reg(rt(), RegRead));
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    const EmitterRegister value = _allocX86reg(rt(), RegRead);
    access(
        {bytes, Access::kStore}, base, _pendingWritebacks(),
        [&](const IndirectOperand& m, Touch& touch) {
            // Through RDX, whose low byte needs no REX and is never a high-byte register.
            EmitMovRegReg(bytes == 8 ? RDX : EDX, bytes == 8 ? value : value.WithWidth(4));
            touch([&] { EmitMovStore(m, bytes == 1 ? DL : bytes == 2 ? DX : bytes == 4 ? EDX : RDX); });
        },
        [&](EmitterRegister addr) { VtlbGenWrite(bits, false, addr, value); }, [] {});
}

// A 128-bit load into XMM0, then where it goes.
template <typename Then> void quad_load(EmitterRegister base, Then then) {
    if (u32 a; known_address(16, &a)) {
        VtlbGenReadQuadConst(a);
        return then();
    }
    access(
        {16, Access::kLoad, true}, base, {},
        [&](const IndirectOperand& m, Touch& touch) {
            touch([&] { EmitSimdLoad(MOVAPS, XMM0, m.WithWidth(16)); });
            then();
        },
        [&](EmitterRegister addr) {
            VtlbGenReadQuad(addr);
            then();
        },
        [] {});
}
// A 128-bit store of what load_value() puts into the value register.
template <typename Load> void quad_store(EmitterRegister base, Load load_value) {
    const EmitterRegister value = VtlbValueRegister(128);
    if (u32 a; known_address(16, &a)) {
        load_value(value);
        return VtlbGenWriteConst(128, false, a, value);
    }
    access(
        {16, Access::kStore, true}, base, {},
        [&](const IndirectOperand& m, Touch& touch) {
            load_value(XMM0);
            touch([&] { EmitSimdStore(MOVAPS, m.WithWidth(16), XMM0); });
        },
        [&](EmitterRegister addr) {
            load_value(value);
            VtlbGenWrite(128, false, addr, value);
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
    quad_load(cached_base(), [] { EmitSimdStore(MOVUPS, gpr_op(rt(), 16), XMM0); });
    // rt's low doubleword changed in memory behind the cache.
    iFlushCall();
}
void lqc2_access(void* to) {
    quad_load(cached_base(), [to] {
        if (to) EmitSimdStore(MOVAPS, MakeAbsoluteOperand(to, 16), XMM0);
    });
}
void sqc2_access(const void* from) {
    quad_store(cached_base(), [from](EmitterRegister v) { EmitSimdLoad(MOVAPS, v, MakeAbsoluteOperand(from, 16)); });
}
void SB() { store(1); }
void SH() { store(2); }
void SW() { store(4); }
void SD() { store(8); }
void SQ() {
    quad_store(cached_base(), [](EmitterRegister v) { EmitSimdLoad(MOVUPS, v, gpr_op(rt(), 16)); });
}
void LWC1() {
    auto into_fpr = [] { EmitMovStore(state_op(&fpuRegs.fpr[rt()], 4), EAX); };
    if (u32 a; known_address(4, &a)) {
        VtlbGenReadConst(32, false, false, a);
        return into_fpr();
    }
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    access(
        {4, Access::kLoad}, base, _pendingWritebacks(),
        [&](const IndirectOperand& m, Touch& touch) {
            touch([&] { EmitMovLoad(EAX, m); });
            into_fpr();
        },
        [&](EmitterRegister addr) {
            VtlbGenRead(32, false, false, addr);
            into_fpr();
        },
        [] {});
}
void SWC1() {
    const EmitterRegister value = VtlbValueRegister(32).WithWidth(4);
    auto load_value = [value] { EmitMovLoad(value, state_op(&fpuRegs.fpr[rt()], 4)); };
    if (u32 a; known_address(4, &a)) {
        load_value();
        return VtlbGenWriteConst(32, false, a, value);
    }
    const EmitterRegister base = _allocX86reg(rs(), RegRead);
    access(
        {4, Access::kStore}, base, _pendingWritebacks(),
        [](const IndirectOperand& m, Touch& touch) {
            EmitMovLoad(EDX, state_op(&fpuRegs.fpr[rt()], 4));
            touch([&] { EmitMovStore(m, EDX); });
        },
        [&](EmitterRegister addr) {
            load_value();
            VtlbGenWrite(32, false, addr, value);
        },
        [] {});
}

} // namespace eerec::ops
