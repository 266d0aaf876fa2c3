// The warning of an SDK function the runtime does not implement yet.
#pragma once

#include <cstdint>

#include "sdk/host/game_module/r5900_context.h"

namespace ps2_syscalls {

// Calls 1-8 of one name warn and throw (ending the game thread); later calls answer -1 quietly.
void warn_unimplemented_stub(const char* name, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

} // namespace ps2_syscalls
