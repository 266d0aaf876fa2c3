#pragma once
// A unit's recompiler state made ready for a code area, and the unit reset that generates the
// dispatchers and helper routines at the area's start and empties the program cache.

#include <cstddef>

#include "core/vu/recompiler/vu_rec_state.h"

namespace qor::vu::rec {

// `area` of `bytes` is the unit's code area; compiling stops being safe `margin` bytes before its end.
void initUnit(VuRecState& s, u32 index, VuState* unit, u8* area, size_t bytes, size_t margin);
void resetUnit(VuRecState& s);
// The unit's Execute: when it is busy, its program from TPC (in pairs) for `cycles` through startFunc,
// then TPC in pairs again and a requested interrupt raised.
void executeUnit(VuRecState& s, u32 cycles);

}  // namespace qor::vu::rec
