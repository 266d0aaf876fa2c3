// Guest handlers by the names the game's SDK and kernel libraries give their functions.
#pragma once

#include "runtime/ee_kernel_host.h"

#include <string_view>

struct HleHandlerLookup {
    GuestFunction handler;
    bool found;
};

HleHandlerLookup resolve_hle_handler(std::string_view name);
