#pragma once
// The ends of a block after a branch's delay slot: a direct link to the target block, a two-way link for a
// conditional branch, a run-time look-up for a jump, and their T-, M- and E-bit forms; the run-time target
// cells of a branch in a delay slot; and the helpers the branch instructions share.

#include "common/emitter/EmitterTypes.h"
#include "core/vu/recompiler/vu_rec_host_call.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// The byte address the branch at curPC (its lower word in currentWord) goes to.
u32 branchTarget(const VuRecState& s);

// Records a branch's kind for the pass, or removes a branch to the pair after its delay slot.
void setBranchKind(VuRecState& s, int pass, u32 kind, u32 linkRegister);
// A conditional branch's run-time targets when it takes part in a branch in a delay slot; eax holds
// its comparison value.
void emitSlotBranchTargets(VuRecState& s, ConditionCode condition);
// JR and JALR: the target byte address from Is into the cell the block end reads.
void emitJumpTarget(VuRecState& s);
// VI `vi` into `to`, extended from 16 bits.
void loadViToGpr(VuRegAllocator& regs, EmitterRegister to, u32 vi, bool signExtend);

// With curPC at the branch pair's lower word.
void compileBranchEnd(VuRecState& s, const FlagTimeline& timeline);
void compileCondBranchEnd(VuRecState& s, const FlagTimeline& timeline, ConditionCode condition);
void compileJumpEnd(VuRecState& s, const FlagTimeline& timeline);
// Leaves through the run-time look-up of the target in branchResult (or, for a slot block, in
// slotBranchTarget).
void compileJumpExit(VuRecState& s, const FlagTimeline& timeline, bool slot);

}  // namespace qor::vu::rec
