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

// Runs the handler bound to the name, or, where its library has none yet, reports an unimplemented stub:
// the generated slots of the module's host table that have no handler of their own come here.
void run_named_handler(const char* name, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
