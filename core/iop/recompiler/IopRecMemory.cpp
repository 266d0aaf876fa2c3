// Loads, stores, SYSCALL/BREAK and the calls of interpreter handlers.
#include "core/iop/recompiler/IopRecInternal.h"

#include "core/ee/memory/EeMemory.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/memory/IopMemory.h"

using namespace x86;

namespace ioprec {
namespace {

constexpr u32 kSegmentMask = 0x1FFFFFFF, kRamWindow = 0x00800000;

void add_cycles(s32 n) {
    if (n) EmitAluMemImm(ADD, field(&iopRegs.cycle, 8), n);
}

const void* read_routine(u32 size) {
    return size == 4 ? reinterpret_cast<const void*>(&IopMemRead32)
           : size == 2 ? reinterpret_cast<const void*>(&IopMemRead16)
                       : reinterpret_cast<const void*>(&IopMemRead8);
}

// eax from a routine's narrow result, as the opcode extends it.
void extend_result(u32 op) {
    switch (op) {
    case 32: EmitMovExtend8RegReg(MOVSX, EAX, AL); break;
    case 36: EmitMovExtend8RegReg(MOVZX, EAX, AL); break;
    case 33: EmitMovExtend16RegReg(MOVSX, EAX, AX); break;
    case 37: EmitMovExtend16RegReg(MOVZX, EAX, AX); break;
    default: break;
    }
}

// eax from RAM at [base + index] as the opcode reads it.
void load_ram(u32 op, const IndirectOperand& m) {
    switch (op) {
    case 32: EmitMovExtend8Load(MOVSX, EAX, m.WithWidth(1)); break;
    case 36: EmitMovExtend8Load(MOVZX, EAX, m.WithWidth(1)); break;
    case 33: EmitMovExtend16Load(MOVSX, EAX, m.WithWidth(2)); break;
    case 37: EmitMovExtend16Load(MOVZX, EAX, m.WithWidth(2)); break;
    default: EmitMovLoad(EAX, m.WithWidth(4)); break;
    }
}

// The jumps to an access's slow path: an address outside RAM's window or not aligned to its size.
struct SlowJumps {
    u8* outside;
    u8* misaligned;
    void bind() const {
        SetJump32Target(outside);
        if (misaligned) SetJump32Target(misaligned);
    }
};
// `r` (the address, its segment masked off here) tested for the fast path.
SlowJumps ram_window_test(EmitterRegister r, u32 size) {
    EmitAluRegImm(AND, r, kSegmentMask);
    EmitAluRegImm(CMP, r, kRamWindow);
    SlowJumps j{EmitJccNear(CondAE, 0), nullptr};
    if (size > 1) {
        EmitTestRegImm(r, size - 1);
        j.misaligned = EmitJccNear(CondNE, 0);
    }
    return j;
}

// The byte register of r: SPL..DIL are numbered apart from AH..BH.
EmitterRegister low_byte(EmitterRegister r) {
    return {1, r.id >= 4 && r.id < 8 ? r.id + 16 : r.id};
}

void store_rt(u32 rt) {
    if (rt) EmitMovRegReg(write_gpr(rt), EAX);
}

} // namespace

void flush_cycles() {
    add_cycles(static_cast<s32>(b.cycles - b.flushed));
    b.flushed = b.cycles;
}

// RAM (any segment, aligned) is read inline; every other address through the read routine, which sees
// the cycle count up to this instruction.
void emit_load(u32 w, u32) {
    const u32 op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    const u32 simm = static_cast<u32>(static_cast<s32>(static_cast<s16>(w & 0xFFFF)));
    const u32 size = op == 35 ? 4 : (op == 33 || op == 37) ? 2 : 1;
    const EmitterRegister arg0 = ArgumentRegister(0).WithWidth(4);
    if (b.k.known(rs)) {
        const u32 a = b.k.value[rs] + simm, p = a & kSegmentMask;
        if (p < kRamWindow && (a & (size - 1)) == 0) {
            if (!rt) return;
            EmitMovRegImm64(RCX, reinterpret_cast<s64>(IopRam() + (p & (iopRamSize - 1))));
            load_ram(op, MakeMemory(MakeRegDispOperand(RCX, 0), 4));
            store_rt(rt);
            return;
        }
        flush_cycles();
        EmitMovRegImm(arg0, static_cast<s32>(a));
        EmitCallRegArgs(read_routine(size));
        extend_result(op);
        store_rt(rt);
        return;
    }
    load_gpr(EAX, rs);
    if (simm) EmitAluRegImm(ADD, EAX, static_cast<s32>(simm));
    EmitMovRegReg(ECX, EAX);
    const SlowJumps slow = ram_window_test(ECX, size);
    EmitAluRegImm(AND, ECX, static_cast<s32>(iopRamSize - 1));
    EmitMovRegImm64(RDX, reinterpret_cast<s64>(IopRam()));
    load_ram(op, MakeMemory(MakeIndirectOperand(RDX, RCX, 1, 0), 4));
    u8* done = EmitJmpNear();
    slow.bind();
    // The count goes in for the routine only: the fast path counts it at the block's end.
    const s32 pending = static_cast<s32>(b.cycles - b.flushed);
    add_cycles(pending);
    EmitMovRegReg(arg0, EAX);
    EmitCallRegArgs(read_routine(size));
    extend_result(op);
    add_cycles(-pending);
    SetJump32Target(done);
    store_rt(rt);
}

// After a call that may store into RAM: when the store dropped this block (its later words, or those of a
// jump it goes on at, may have changed), the block counts what it ran, writes its registers home and goes
// on at the next word through the dispatcher, which compiles it afresh. A delay slot keeps running: its
// branch has been decided.
namespace {
void leave_if_dropped() {
    if (b.delay || !b.entry) return;
    EmitMovRegImm64(RCX, reinterpret_cast<s64>(b.entry));
    EmitMovLoad(RCX, MakeMemory(MakeRegDispOperand(RCX, 0), 8));
    EmitLoadAddress(RAX, b.code);
    EmitAluRegReg(CMP, RCX, RAX);
    u8* dropped = EmitJccNear(CondNE, 0);
    emit_later([dropped] {
        SetJump32Target(dropped);
        count_slice();
        flush_consts();
        EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(b.pc));
        EmitBranchRel(JMP, stubs.dispatcher);
    });
}
} // namespace

// Aligned stores into RAM pages that hold no compiled code (and outside an isolated cache) go straight
// to RAM; every other store through the write routine, which also drops code compiled from the word.
void emit_store(u32 w) {
    const u32 op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    const u32 simm = static_cast<u32>(static_cast<s32>(static_cast<s16>(w & 0xFFFF)));
    const u32 size = op == 43 ? 4 : op == 41 ? 2 : 1;
    const EmitterRegister arg0 = ArgumentRegister(0).WithWidth(4), arg1 = ArgumentRegister(1).WithWidth(4);
    if (b.k.known(rs)) EmitMovRegImm(ECX, static_cast<s32>(b.k.value[rs] + simm));
    else {
        load_gpr(ECX, rs);
        if (simm) EmitAluRegImm(ADD, ECX, static_cast<s32>(simm));
    }
    load_gpr(EDX, rt);
    EmitMovRegReg(EAX, ECX);
    const SlowJumps slow = ram_window_test(EAX, size);
    EmitTestMemImm(field(&iopRegs.cop0[IopCop0Status], 4), kIopStatusIsolateCache);
    u8* isolated = EmitJccNear(CondNE, 0);
    EmitAluRegImm(AND, EAX, static_cast<s32>(iopRamSize - 1));
    EmitMovRegReg(R8D, EAX);
    EmitShiftRegImm(SHR, R8D, 12);
    EmitMovRegImm64(R9, reinterpret_cast<s64>(RecPageHasCode()));
    EmitAluMemImm(CMP, MakeMemory(MakeIndirectOperand(R9, R8, 1, 0), 1), 0);
    u8* code = EmitJccNear(CondNE, 0);
    EmitMovRegImm64(R9, reinterpret_cast<s64>(IopRam()));
    EmitMovStore(MakeMemory(MakeIndirectOperand(R9, RAX, 1, 0), static_cast<s32>(size)),
                 size == 4 ? EDX : size == 2 ? DX : DL);
    u8* done = EmitJmpNear();
    slow.bind();
    SetJump32Target(isolated);
    SetJump32Target(code);
    const s32 pending = static_cast<s32>(b.cycles - b.flushed);
    add_cycles(pending);
    EmitMovRegReg(arg1, EDX);
    EmitMovRegReg(arg0, ECX);
    const void* routine = reinterpret_cast<const void*>(&IopMemWrite32);
    if (op == 40) {
        EmitMovExtend8RegReg(MOVZX, arg1, low_byte(arg1));
        routine = reinterpret_cast<const void*>(&IopMemWrite8);
    } else if (op == 41) {
        EmitMovExtend16RegReg(MOVZX, arg1, arg1.WithWidth(2));
        routine = reinterpret_cast<const void*>(&IopMemWrite16);
    }
    EmitCallRegArgs(routine);
    add_cycles(-pending);
    leave_if_dropped();
    SetJump32Target(done);
}

void emit_exception(u32 w, u32 address) {
    flush_consts();
    flush_cycles();
    EmitMovMemImm(field(&iopRegs.code, 4), static_cast<s32>(w));
    EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(address));
    EmitCallImmArgs(reinterpret_cast<const void*>(&IopException), (w & 0x3F) == 12 ? kIopExcSyscall : kIopExcBreak,
                    b.delay ? 1 : 0);
    exit_dispatch();
}

void emit_handler_call(u32 w, u32 address) {
    flush_consts();
    flush_cycles();
    EmitMovMemImm(field(&iopRegs.code, 4), static_cast<s32>(w));
    EmitMovMemImm(field(&iopRegs.pc, 4), static_cast<s32>(address + 4));
    EmitCallRegArgs(reinterpret_cast<const void*>(iopMainTable[w >> 26]));
    // The handler may have written any register in its home.
    forget_gpr((w >> 16) & 31);
    forget_gpr((w >> 11) & 31);
    drop_cached_gprs();
    // A branch's handler has moved pc; the block leaves after it anyway.
    if (!is_branch(w)) leave_if_dropped();
}

} // namespace ioprec
