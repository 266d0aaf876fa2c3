#include "core/vu/recompiler/vu_rec_freeze.h"

namespace qor::vu::rec {

bool freezePipelineStates(SaveStateBase& state, VuRecState& vu0, VuRecState& vu1) {
    // No VU1 thread runs beside this core, so nothing can still be writing VU1's state while it loads.
    static_assert(sizeof(PipelineState) == 96);
    state.FreezeMem(&vu0.prog.lastState, sizeof(PipelineState));
    state.FreezeMem(&vu1.prog.lastState, sizeof(PipelineState));
    return !state.HasError();
}

}  // namespace qor::vu::rec
