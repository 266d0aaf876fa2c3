#pragma once
// The dispatchers: the only way from host code into a unit's compiled code and back. They are entered
// through a Microsoft-ABI function pointer on every platform, so the registers generated code relies on
// across its own host calls hold there too.

#include "core/vu/recompiler/vu_rec_host_call.h"
#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// startFunc(start PC in bytes, cycles): runs until the program ends, pauses or stops.
using VuStartFunction = void(QOR_VU_REC_HOST_ABI*)(u32 startPc, u32 cycles);

// startFuncXG(): goes on with a program suspended for a timed XGKICK, at resumeXG.
using VuResumeFunction = void(QOR_VU_REC_HOST_ABI*)();

// Generates startFunc and exitFunc, then startFuncXG and exitFuncXG, at the emitter's write position.
void emitDispatchers(VuRecState& s);

// The routine behind waitVu1Thread: calls the owner's VU1-thread wait (`vu1ThreadWait`) with every
// caller-saved general register and SSE registers 0-5 kept, so that it can be called in the middle of an
// instruction, and returns.
u8* emitWaitVu1Thread(VuRecState& s);

}  // namespace qor::vu::rec
