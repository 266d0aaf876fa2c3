// The instruction loop of a block and its branches and jumps with their delay slots.
#include "core/iop/recompiler/IopRecInternal.h"

#include "core/iop/memory/IopMemory.h"
#include "core/iop/recompiler/IopRecompiler.h"

using namespace x86;

namespace ioprec {
namespace {

u32 simm(u32 w) {
    return static_cast<u32>(static_cast<s32>(static_cast<s16>(w & 0xFFFF)));
}

void compile_delay_slot() {
    b.delay = true;
    compile_instruction();
    b.delay = false;
}

// JR and JALR: the link is written first and rs read after it, as the interpreter does, so JALR with
// rd = rs jumps to the link; the target is kept in the pc write-back slot while the delay slot runs.
void register_jump(u32 w, u32 address) {
    const u32 rs = (w >> 21) & 31, rd = (w >> 11) & 31;
    if ((w & 0x3F) == 9) set_const(rd, address + 8);
    if (b.k.known(rs)) {
        const u32 target = b.k.value[rs];
        compile_delay_slot();
        if (!b.ended) exit_to(target);
        return;
    }
    // r12 (callee-saved, so the delay slot's calls keep it) carries the target beside the slot.
    load_gpr(R12D, rs);
    EmitMovStore(field(&iopRegs.pcWriteback, 4), R12D);
    compile_delay_slot();
    if (b.ended) return;
    EmitMovStore(field(&iopRegs.pc, 4), R12D);
    exit_dispatch(true);
}

enum class Test { Eq, Ne, Lez, Gtz, Ltz, Gez };

bool decide(Test t, u32 x, u32 y) {
    const s32 v = static_cast<s32>(x);
    switch (t) {
    case Test::Eq: return x == y;
    case Test::Ne: return x != y;
    case Test::Lez: return v <= 0;
    case Test::Gtz: return v > 0;
    case Test::Ltz: return v < 0;
    default: return v >= 0;
    }
}

ConditionCode taken_condition(Test t) {
    switch (t) {
    case Test::Eq: return CondE;
    case Test::Ne: return CondNE;
    case Test::Lez: return CondLE;
    case Test::Gtz: return CondG;
    case Test::Ltz: return CondL;
    default: return CondGE;
    }
}

// Conditional branches: decided at compile time when the compared registers are known; otherwise each
// outcome gets its own copy of the delay slot, so each goes on with its own constants and no run-time flag.
void conditional(u32 w, u32 address) {
    const u32 op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    const u32 target = address + 4 + (simm(w) << 2), fall = address + 8;
    const Test t = op == 1 ? ((rt & 1) ? Test::Gez : Test::Ltz)
                   : op == 4 ? Test::Eq : op == 5 ? Test::Ne : op == 6 ? Test::Lez : Test::Gtz;
    const bool two = t == Test::Eq || t == Test::Ne;
    // The link is written whether or not the branch is taken, after rs was read.
    const bool link = op == 1 && (rt == 16 || rt == 17);
    const bool same = two && rs == rt;
    if (same || (b.k.known(rs) && (!two || b.k.known(rt)))) {
        const bool taken = same ? t == Test::Eq : decide(t, b.k.value[rs], two ? b.k.value[rt] : 0);
        if (link) set_const(31, fall);
        compile_delay_slot();
        if (!b.ended) exit_to(taken ? target : fall);
        return;
    }
    if (two && b.k.known(rs)) {
        // Compare rt with the constant: the same test with its operands swapped.
        load_gpr(EAX, rt);
        EmitAluRegImm(CMP, EAX, static_cast<s32>(b.k.value[rs]));
    } else {
        load_gpr(EAX, rs);
        if (!two) EmitAluRegImm(CMP, EAX, 0);
        else if (b.k.known(rt)) EmitAluRegImm(CMP, EAX, static_cast<s32>(b.k.value[rt]));
        else alu_gpr(CMP, EAX, rt);
    }
    if (link) set_const(31, fall);
    u8* taken_jump = EmitJccNear(taken_condition(t), 0);
    const BlockState before = b;
    compile_delay_slot();
    if (!b.ended) exit_to(fall);
    b = before;
    SetJump32Target(taken_jump);
    compile_delay_slot();
    if (!b.ended) exit_to(target);
}

} // namespace

bool is_branch(u32 w) {
    const u32 op = w >> 26;
    if (op == 0) return (w & 0x3F) == 8 || (w & 0x3F) == 9;
    if (op == 1) {
        const u32 rt = (w >> 16) & 31;
        return rt == 0 || rt == 1 || rt == 16 || rt == 17;
    }
    return op >= 2 && op <= 7;
}

void compile_instruction() {
    const u32 address = b.pc;
    const u32 w = IopMemRead32(address);
    b.regs.clear_needed();
    emit_debugger_hooks(w, address);
    b.pc += 4;
    b.cycles += 1;
    if (!is_branch(w)) {
        if (emit_native(w, address)) ++stats.nativeInstructions;
        else emit_handler_call(w, address);
        return;
    }
    const u32 op = w >> 26;
    const u32 slot = IopMemRead32(address + 4);
    // A branch in a delay slot nests, and a J over an import stub's index word may be answered by a
    // handler: the interpreter does both.
    if (b.delay || is_branch(slot) || (op == 2 && (slot >> 16) == 0x2400)) {
        emit_handler_call(w, address);
        b.pc += 4;
        exit_dispatch();
        return;
    }
    ++stats.nativeInstructions;
    if (op == 0) return register_jump(w, address);
    if (op == 2 || op == 3) {
        if (op == 3) set_const(31, address + 8);
        compile_delay_slot();
        if (!b.ended) exit_to(((address + 4) & 0xF0000000) | ((w & 0x03FFFFFF) << 2));
        return;
    }
    conditional(w, address);
}

} // namespace ioprec
