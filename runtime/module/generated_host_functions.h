// The generated slots of the host function table (written by gen_hostfns from host_functions.list).
#pragma once

#include <cstdint>

#include "sdk/host/game_module/game_module.h"

// Copies the generated entries in slot order when there is room for all of them; returns their count or 0.
uint32_t fill_generated_host_functions(NativeGuestFunction* destination, uint32_t capacity);
