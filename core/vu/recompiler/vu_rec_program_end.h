#pragma once
// The end of a micro program in generated code: Q, P, the flags and TPC become the unit's architectural
// state again, and the run leaves through the exit routine.

#include "core/vu/recompiler/vu_rec_host_call.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// Modes of endProgram: 0 an M-bit pair or a spent cycle budget (registers kept, no pipeline flush),
// 1 an E-bit or bad-opcode end, 2 an E-bit on a branch whose caller stores TPC and exits, 3 an M-bit on
// a branch whose caller does the same.
enum class ProgramEnd { Pause = 0, End = 1, EndNoExit = 2, PauseNoExit = 3 };
// Modes of endProgramOnStop (a T-bit stop): 0 from the entry state, 1 with the pipeline flushed, 2 as
// 1 without the exit jump.
enum class ProgramStop { Pause = 0, Stop = 1, StopNoExit = 2 };

void endProgram(VuRecState& s, const FlagTimeline& timeline, ProgramEnd mode);
void endProgramOnStop(VuRecState& s, const FlagTimeline& timeline, ProgramStop mode);

// Which instance of each flag holds the value the program ends with.
struct EndInstances {
    u32 status, mac, clip;
};
EndInstances instancesFromTimeline(const FlagTimeline& timeline);
EndInstances instancesFromEntry(const PipelineState& entry);

// Run-time: forgets the state the last run stopped in, unless it has been forgotten already.
QOR_VU_REC_HOST_ABI void clearLastState(VuRecState* s);

// The generated routine behind copyPipelineState: copies the state at [rax] into lastState. It uses
// xmm0 and is called at a block's start, where no register is cached.
u8* emitCopyPipelineState(VuRecState& s);

// The generated routine a run leaves through when the code area has no room for the block it goes on
// at (start PC of the unit): every flag instance and P/Q kept as the start dispatcher loads them, TPC
// set to that block, the unit left busy. Entered with no register cached.
u8* emitRoomExit(VuRecState& s);

}  // namespace qor::vu::rec
