#pragma once
// The IOP's symbol database as the module registrations fill it: every registered library an IRX module of
// the IOP's symbol guardian, with a function at each export address.

#include "common/Types.h"

namespace R3000A::loadcore {
// The library entry table at `table` registered: its exports become functions of a module of its name
// (unless the same major version is there with a minor at least as high).
void LoadFuncs(u32 table);
// The library released: the modules of exactly its name and version go.
void ReleaseFuncs(u32 table);
} // namespace R3000A::loadcore
