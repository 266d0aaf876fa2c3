// Guest handlers by the names the game's SDK and kernel libraries give their functions.
#pragma once

#include "runtime/kernel/ee_kernel_host.h"

#include <string_view>

struct HleHandlerLookup {
    GuestFunction handler;
    bool found;
    bool stub; // the name's library has no handler yet: it reports itself as an unimplemented stub
};

HleHandlerLookup resolve_hle_handler(std::string_view name);
