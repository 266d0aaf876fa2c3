/*
 * Emits the run-time tests that can leave a block early. Each test jumps over its stop sequence
 * when there is nothing to stop for, so the compile goes on behind the stop and must find curPC at
 * the pair it was working on.
 */
#include "core/vu/recompiler/vu_rec_block_checks.h"

#include "common/emitter/Emitter.h"
#include "core/vu/recompiler/vu_rec_pipeline.h"
#include "core/vu/recompiler/vu_rec_program_end.h"
#include "core/vu/recompiler/vu_rec_settings.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
// FBRST and VPU-STAT live in VU0's registers; a VU1 bit is the VU0 one shifted by 8.
u32* fbrst_of(VuState& vu) { return &(vu.unit ? vu.other : &vu)->VI[REG_FBRST].u[0]; }
u32 unit_shift(const VuRecState& s) { return s.vuIndex ? 8 : 0; }
}  // namespace

void emitCycleTest(VuRecState& s, const FlagTimeline& timeline) {
    CompileContext& ctx = s.prog.ctx;
    ctx.curPC = ctx.startPC;
    ctx.cycles = scaledBlockCycles(s.vuIndex, ctx.cycles);
    const bool sync = vuSyncHackOn();
    const IndirectOperand left = MakeAbsoluteOperand(&s.cyclesLeft, 4);
    EmitMovLoad(EAX, left);
    // With the sync option the whole block must fit the budget: 10 cycles left and a block of 12
    // give -2 and pause. Without it one cycle left is enough, and the charge below may take
    // cyclesLeft negative.
    EmitAluRegImm(SUB, EAX, sync ? s64(ctx.cycles) : 1);
    u8* in_budget = EmitForwardJump(4, CondNS);
    // The stored entry state outlives this compile; the context's copy does not.
    const PipelineState* entry = ctx.currentBlock ? &ctx.currentBlock->pState : &ctx.block.pState;
    EmitLoadAddress(RAX, entry);
    EmitBranchRel(CALL, s.copyPipelineState);
    if (sync || fullVu0SyncHackOn())
        EmitMovMemImm(MakeAbsoluteOperand(&s.unit->next_block_cycles, 8), s64(ctx.cycles));
    endProgram(s, timeline, ProgramEnd::Pause);
    SetForwardJumpTarget(in_budget, 4);
    EmitAluMemImm(SUB, left, s64(ctx.cycles));
}

void emitTBitStop(VuRecState& s, const FlagTimeline& timeline) {
    CompileContext& ctx = s.prog.ctx;
    VuState& vu = *s.unit;
    EmitTestMemImm(MakeAbsoluteOperand(fbrst_of(vu), 4), s64(0x8u << unit_shift(s)));
    u8* disabled = EmitForwardJump(4, CondE);
    EmitAluMemImm(OR, MakeAbsoluteOperand(&vu.vpu_stat(), 4), s64(0x4u << unit_shift(s)));
    EmitAluMemImm(OR, MakeAbsoluteOperand(&vu.run_flags, 4), kRunStopInterrupt);
    const u32 pc = ctx.curPC;
    // The stop is emitted with curPC at the following pair; pc is put back for the path on which
    // FBRST's bit is clear.
    ctx.curPC = next_word(s, pc, 2);
    endProgramOnStop(s, timeline, ProgramStop::Stop);
    ctx.curPC = pc;
    SetForwardJumpTarget(disabled, 4);
}

}  // namespace qor::vu::rec
