#pragma once
// The VU0 that COP2 reaches; set by whoever builds the VU units (null: COP2 only logs).

#include "core/vu/vu_state.h"

extern qor::vu::VuState* eeVu0;
