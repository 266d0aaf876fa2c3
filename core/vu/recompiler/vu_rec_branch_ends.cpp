/*
 * Emits what follows a branch and its delay slot: a stop for the branch pair's T, M or E bit, or
 * the way to the next block. The branch pair's own code leaves its condition or target in
 * branchResult and the other target cells of VuRecState, and the ends read them with curPC back at
 * the branch pair. A T-bit stop is decided at run time, so the code for the other case follows it,
 * whereas an E-bit stop closes the block. Targets known only at run time go through
 * fetchJumpTarget.
 */
#include "core/vu/recompiler/vu_rec_branch_ends.h"

#include <cstring>

#include "common/Config.h"
#include "common/Console.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_block_compiler.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_flags.h"
#include "core/vu/recompiler/vu_rec_program_cache.h"
#include "core/vu/recompiler/vu_rec_program_end.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// A branch at byte 80 gives 80 + 16 = 96, past the branch and its delay slot. The mask wraps the
// address at the end of micro memory and clears the bits below a pair.
u32 not_taken(const VuRecState& s) { return (s.prog.ctx.curPC * 4 + 16) & (s.microMemBytes - 8); }
IndirectOperand cell(u32* c) { return MakeAbsoluteOperand(c, 4); }
IndirectOperand tpc(VuRecState& s) { return MakeAbsoluteOperand(&s.unit->VI[REG_TPC].u[0], 4); }
bool entered_as_slot_block(const VuRecState& s) {
    const BlockRecord* b = s.prog.ctx.currentBlock;
    return b && b->pState.blockKind == 2;
}
u32* fbrst_of(VuState& vu) { return &(vu.unit ? vu.other : &vu)->VI[REG_FBRST].u[0]; }

// The low 16 bits of branchResult, signed, compared with 0.
void test_branch_result(VuRecState& s) {
    EmitMovExtend16Load(MOVSX, EAX, MakeAbsoluteOperand(&s.branchResult, 2));
    EmitTestRegReg(EAX, EAX);
}

// TPC from the condition: the target when it holds, the pair after the delay slot otherwise; then exit.
void store_two_way_tpc_and_exit(VuRecState& s, ConditionCode condition, u32 target) {
    // For ends whose endProgram left out the exit: TPC must be written here before the jump to
    // exitFunc, since the way the branch goes is known only at run time.
    test_branch_result(s);
    u8* taken = EmitForwardJump(4, condition);
    EmitMovMemImm(tpc(s), s64(not_taken(s)));
    EmitBranchRel(JMP, s.exitFunc);
    SetForwardJumpTarget(taken, 4);
    EmitMovMemImm(tpc(s), s64(target));
    EmitBranchRel(JMP, s.exitFunc);
}

// When FBRST enables the T-bit: the stop and its interrupt request noted; returns the jump over what
// the caller emits for the stop.
u8* emit_t_bit_test(VuRecState& s, bool writeBack) {
    VuRegAllocator& regs = *s.regAlloc;
    // Written back ahead of the test, so that both the stop and the path around it find the
    // registers in memory.
    if (writeBack) regs.writeBackAll();
    VuState& vu = *s.unit;
    const u32 shift = s.vuIndex ? 8 : 0;
    EmitTestMemImm(MakeAbsoluteOperand(fbrst_of(vu), 4), s64(0x8u << shift));
    u8* disabled = EmitForwardJump(4, CondE);
    EmitAluMemImm(OR, MakeAbsoluteOperand(&vu.vpu_stat(), 4), s64(0x4u << shift));
    EmitAluMemImm(OR, MakeAbsoluteOperand(&vu.run_flags, 4), kRunStopInterrupt);
    return disabled;
}

// The live state becomes the block's end state, and lastState its copy: a pause resumes with it.
void keep_end_state(VuRecState& s) {
    BlockRecord* block = s.prog.ctx.currentBlock;
    block->endState = s.prog.ctx.block.pState;
    EmitLoadAddress(RAX, &block->endState);
    EmitBranchRel(CALL, s.copyPipelineState);
}
}  // namespace

void setBranchKind(VuRecState& s, int pass, u32 kind, u32 linkRegister) {
    CompileContext& ctx = s.prog.ctx;
    InstructionInfo& info = currentInfo(s);
    // Sign-extends the 11-bit immediate: 0x7FF becomes -1.
    const s32 imm = s32(s.currentWord << 21) >> 21;
    const bool after_branch = ctx.count ? ctx.info[pair_of(s, ctx.curPC - 2)].lower.branchKind != 0 : entered_as_slot_block(s);
    // An immediate of 1 leads to the pair after the delay slot, where the code goes anyway. Such a
    // branch is dropped unless it has a link register to write or sits behind another branch,
    // whose path it then changes.
    const bool removable = imm == 1 && linkRegister == 0 && !after_branch;
    if (pass == kPassAnalyse) {
        if (removable) {
            LogDevColour(LogColour::Green, "VU%d recompiler: Branch Optimization", int(s.vuIndex));
            info.lower.isNop = true;
        } else {
            ctx.branchKind = u8(kind);
            info.lower.branchKind = kind;
        }
    } else if (pass == 2 || !removable) {
        ctx.branchKind = u8(kind);
    }
}

void emitSlotBranchTargets(VuRecState& s, ConditionCode condition) {
    const InstructionInfo& info = currentInfo(s);
    const u32 target = branchTarget(s);
    EmitMovExtend16RegReg(MOVSX, EAX, AX);
    // A branch with another in its slot keeps its outcome in two forms: the value in branchResult
    // for its own end, and the resulting address in firstBranchTarget for the slot branch, which
    // may have to go on from there.
    if (info.lower.hasBranchInSlot) {
        EmitMovStore(cell(&s.branchResult), EAX);
        EmitMovMemImm(cell(&s.firstBranchTarget), s64(target));
        EmitTestRegReg(EAX, EAX);
        u8* holds = EmitForwardJump(4, condition);
        EmitMovMemImm(cell(&s.firstBranchTarget), s64(not_taken(s)));
        SetForwardJumpTarget(holds, 4);
        return;
    }
    // A slot branch's not-taken path goes on after the one pair of the first branch's path that has run.
    const bool slotBlock = entered_as_slot_block(s);
    // In a slot block slotBranchTarget is still in use as that block's own exit, so a further
    // branch goes into chainedBranchTarget; compileJumpExit moves it up.
    u32* const into = slotBlock ? &s.chainedBranchTarget : &s.slotBranchTarget;
    u32* const after = slotBlock ? &s.slotBranchTarget : &s.firstBranchTarget;
    if (!slotBlock && s.prog.ctx.count) {
        const u32 before = s.prog.ctx.info[pair_of(s, s.prog.ctx.curPC - 2)].lower.branchKind;
        if (before == 9 || before == 10) LogDevWarning("Conditional in JALR/JR delay slot");
    }
    // Taken is assumed and corrected otherwise: with the first branch going to 0x100, a slot
    // branch that does not hold continues at 0x108, the pair at 0x100 having run already.
    EmitMovMemImm(cell(into), s64(target));
    EmitTestRegReg(EAX, EAX);
    u8* holds = EmitForwardJump(4, condition);
    EmitMovLoad(ECX, cell(after));
    EmitAluRegImm(ADD, ECX, 8);
    EmitMovStore(cell(into), ECX);
    SetForwardJumpTarget(holds, 4);
}

void emitJumpTarget(VuRecState& s) {
    const InstructionInfo& info = currentInfo(s);
    loadViToGpr(*s.regAlloc, EAX, (s.currentWord >> 11) & 15, false);
    // The register counts pairs: 0x805 times 8 is 0x4028, which wraps to 0x28 in 16 KB of micro
    // memory.
    EmitShiftRegImm(SHL, EAX, 3);
    EmitAluRegImm(AND, EAX, s64(s.microMemBytes - 8));
    u32* into = &s.branchResult;
    if (info.lower.isSlotBranch) into = entered_as_slot_block(s) ? &s.chainedBranchTarget : &s.slotBranchTarget;
    EmitMovStore(cell(into), EAX);
    // A jump is always taken, so the address the slot branch continues from is simply its target.
    if (info.lower.hasBranchInSlot) EmitMovStore(cell(&s.firstBranchTarget), EAX);
}

void loadViToGpr(VuRegAllocator& regs, EmitterRegister to, u32 vi, bool signExtend) {
    if (vi == 0) {
        EmitAluRegReg(XOR, to, to);
        return;
    }
    const EmitterRegister r = regs.allocGpr(s32(vi));
    EmitMovExtend16RegReg(signExtend ? MOVSX : MOVZX, to, MakeReg(2, r.id));
    regs.clearNeeded(r, true);
}

void compileBranchEnd(VuRecState& s, const FlagTimeline& timeline) {
    CompileContext& ctx = s.prog.ctx;
    const InstructionInfo info = currentInfo(s);
    const u32 pc = ctx.curPC, target = branchTarget(s);
    if (info.upper.tBit) {
        u8* disabled = emit_t_bit_test(s, true);
        // curPC stands at the target only while the stop is emitted; the path with the T-bit
        // disabled goes on from the branch pair.
        ctx.curPC = target / 4;
        endProgramOnStop(s, timeline, ProgramStop::Stop);
        ctx.curPC = pc;
        SetForwardJumpTarget(disabled, 4);
    }
    if (info.upper.mBit) {
        LogDevWarning("M-Bit on normal branch");
        keep_end_state(s);
        setupBranchState(s, timeline);
        endProgram(s, timeline, ProgramEnd::PauseNoExit);
        EmitMovMemImm(tpc(s), s64(target));
        EmitBranchRel(JMP, s.exitFunc);
        return;
    }
    if (info.upper.eBit) {
        if (info.lower.hasBranchInSlot) LogDevWarning("End on Unconditional branch with a branch in its delay slot! - Not implemented!");
        ctx.curPC = target / 4;
        endProgram(s, timeline, ProgramEnd::End);
        ctx.curPC = pc;
        return;
    }
    setupBranchState(s, timeline);
    jumpToBlock(s, target);
}

void compileCondBranchEnd(VuRecState& s, const FlagTimeline& timeline, ConditionCode condition) {
    CompileContext& ctx = s.prog.ctx;
    const InstructionInfo info = currentInfo(s);
    const u32 target = branchTarget(s), after = not_taken(s);
    setupBranchState(s, timeline);
    if (info.upper.tBit) {
        LogDevWarning("T-Bit on branch");
        u8* disabled = emit_t_bit_test(s, false);
        endProgramOnStop(s, timeline, ProgramStop::StopNoExit);
        store_two_way_tpc_and_exit(s, condition, target);
        SetForwardJumpTarget(disabled, 4);
    }
    if (info.upper.mBit) {
        keep_end_state(s);
        endProgram(s, timeline, ProgramEnd::PauseNoExit);
        store_two_way_tpc_and_exit(s, condition, target);
        return;
    }
    if (info.upper.eBit) {
        if (info.lower.isSlotBranch) LogDevWarning("End on branch in a branch delay slot! - Not implemented!");
        endProgram(s, timeline, ProgramEnd::EndNoExit);
        store_two_way_tpc_and_exit(s, condition, target);
        return;
    }
    // The host flags must survive from here to the conditional jump, so nothing is emitted between
    // them.
    test_branch_result(s);
    CachedProgram& program = *s.prog.current;
    std::unique_ptr<BlockList>& fall = program.blockLists[after / 8];
    if (!fall) fall = std::make_unique<BlockList>();
    // The fall-through code exists already: jump to it on the opposite condition (CondE becomes
    // CondNE) and let the taken side follow in line.
    if (BlockRecord* found = fall->search(ctx.block.pState, ctx.statusFlagHack)) {
        EmitJccTo(InvertCondition(condition), found->entry);
        jumpToBlock(s, target);
        return;
    }
    // `taken` is the jump's 4-byte displacement, filled in once the target's code has an address.
    u8* const taken = EmitJccNear(condition, 0);
    if (!mayCompileNested(s)) {
        emitRuntimeLink(s, after);
        SetJump32Target(taken);
        emitRuntimeLink(s, target);
        return;
    }
    BlockRecord* const outer = ctx.currentBlock;
    // The nested compile overwrites the live state and currentBlock, and the taken side must be
    // entered in the state the branch left.
    const PipelineState kept = ctx.block.pState;
    compileBlock(s, after, &ctx.block.pState);
    const u32 to = target & (s.microMemBytes - 8);
    std::unique_ptr<BlockList>& list = program.blockLists[to / 8];
    if (!list) list = std::make_unique<BlockList>();
    // Searched only after the fall-through is compiled, which may have compiled this target on its
    // way.
    BlockRecord* found = list->search(kept, ctx.statusFlagHack);
    u8* entry = found ? found->entry : nullptr;
    if (!entry && mayCompileNested(s)) entry = compileBlock(s, to, &kept);
    if (!entry) {
        // The fall-through blocks used up the room: the taken side links at run time, as this block.
        ctx.currentBlock = outer;
        ctx.block.pState = kept;
        s.regAlloc->resetAllocator(false);
        entry = GetWritePointer();
        emitRuntimeLink(s, to);
    }
    // Relative to the end of the field: with taken at 0x1000, code at 0x1100 gives 0xFC.
    const s32 displacement = s32(entry - (taken + 4));
    std::memcpy(taken, &displacement, 4);
}

void compileJumpEnd(VuRecState& s, const FlagTimeline& timeline) {
    const InstructionInfo info = currentInfo(s);
    if (info.upper.mBit) LogDevWarning("M-Bit on Jump!");
    if (info.upper.tBit) {
        u8* disabled = emit_t_bit_test(s, true);
        endProgramOnStop(s, timeline, ProgramStop::StopNoExit);
        EmitMovLoad(EAX, cell(&s.branchResult));
        EmitMovStore(tpc(s), EAX);
        EmitBranchRel(JMP, s.exitFunc);
        SetForwardJumpTarget(disabled, 4);
    }
    if (!info.upper.eBit) {
        compileJumpExit(s, timeline, false);
        return;
    }
    endProgram(s, timeline, ProgramEnd::EndNoExit);
    EmitMovLoad(EAX, cell(&s.branchResult));
    EmitMovStore(tpc(s), EAX);
    EmitBranchRel(JMP, s.exitFunc);
}

void compileJumpExit(VuRecState& s, const FlagTimeline& timeline, bool slot) {
    CompileContext& ctx = s.prog.ctx;
    BlockRecord* const block = ctx.currentBlock;
    block->endState = ctx.block.pState;
    setupBranchState(s, timeline);
    s.regAlloc->flushAll(true);
    const IndirectOperand pqHome = MakeAbsoluteOperand(s.xmmBackup[kPqRegister], 16);
    EmitSimdStore(MOVAPS, pqHome, XMM(kPqRegister));
    if (!block->jumpTable) block->jumpTable = new JumpTableEntry[kMaxMicroPairs]();
    // Here curPC is at the slot pair, whose E-bit ends the program with TPC at slotBranchTarget in
    // place of the jump.
    if (slot && currentInfo(s).upper.eBit) {
        endProgram(s, timeline, ProgramEnd::EndNoExit);
        EmitMovLoad(ECX, cell(&s.slotBranchTarget));
        EmitMovStore(tpc(s), ECX);
        EmitMovLoad(EAX, cell(&s.chainedBranchTarget));
        EmitMovStore(cell(&s.slotBranchTarget), EAX);
        EmitBranchRel(JMP, s.exitFunc);
        return;
    }
    if (!slot) {
        EmitMovLoad(ECX, cell(&s.branchResult));
    } else {
        // The chained target moves up a place, because the block jumped to may be a slot block
        // that leaves through slotBranchTarget in turn.
        EmitMovLoad(ECX, cell(&s.slotBranchTarget));
        EmitMovLoad(EAX, cell(&s.chainedBranchTarget));
        EmitMovStore(cell(&s.slotBranchTarget), EAX);
    }
    EmitLoadAddress(RDX, block);
    EmitLoadAddress(R8, &s);
    emitHostCall(*s.regAlloc, reinterpret_cast<const void*>(&fetchJumpTarget));
    EmitSimdLoad(MOVAPS, XMM(kPqRegister), pqHome);
    EmitIndirectBranchReg(JMP, RAX);
}

}  // namespace qor::vu::rec
