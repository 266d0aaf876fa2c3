#pragma once
// A unit's program cache: micro programs found again by the micro code they were compiled from (several
// programs may start at one pair), and the run-time entries that look them up.

#include "core/vu/recompiler/vu_rec_host_call.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Start of a run from the unit's start PC: the code to enter, compiled when missing. The emitter writes
// at codeWrite during the run.
u8* executeProgram(VuRecState& s, u32 cycles);
// End of a run: the code position kept, the cache emptied when the code area is full, the cycles run
// counted on the unit.
void cleanUpAfterRun(VuRecState& s);
// The program that starts at byte address `pc` as micro memory now holds it (made when none matches),
// which becomes current; returns its blocks at `pc`.
BlockList& searchProgram(VuRecState& s, u32 pc);
// Micro memory was written: programs are searched again from their words on the next run.
void clearProgramCache(VuRecState& s);
// Every cached program released, and code written again from codeStart.
void freePrograms(VuRecState& s);
// The same for a full code area, at a point where no code of the run is in use: the state a paused
// run goes on in is kept.
void emptyCodeArea(VuRecState& s);

// Run time: the code of the target of a jump out of `from`, through the program search, remembered in
// the jumping block's table.
QOR_VU_REC_HOST_ABI u8* fetchJumpTarget(u32 target, BlockRecord* from, VuRecState* s);

}  // namespace qor::vu::rec
