// Raising an R5900 exception on a guest context: Cause, EPC, Status.EXL and the vector.
#pragma once

#include <cstdint>

#include "sdk/host/game_module/r5900_context.h"

void raise_guest_exception(R5900Context* ctx, uint32_t code);
