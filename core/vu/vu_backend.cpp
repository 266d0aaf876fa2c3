/*
 * Forwards the interpreter back end's calls to the interpreter; a step requests one cycle.
 */
#include "core/vu/vu_backend.h"

#include "core/vu/vu_interpreter.h"

namespace qor::vu {

void InterpVU::Reset() { vu_interp_reset(unit_); }

void InterpVU::Execute(u32 cycles) { vu_execute(unit_, cycles); }

void InterpVU::Step() { vu_execute(unit_, 1); }

}  // namespace qor::vu
