/*
 * Looks up a host handler by name, either to put it in place of the function at a guest address or
 * to run it at once for a single call. An unknown name is reported on stderr and answers false.
 */
#include "runtime/sdk/native_overrides.h"

#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/sdk/handler_names.h"

#include <cstdio>

bool bind_handler_by_name(PS2Runtime* runtime, uint32_t address, const std::string& name) {
    const HleHandlerLookup found = resolve_hle_handler(name);
    if (!found.found) {
        std::fprintf(stderr, "[game_overrides] unresolved handler '%s' for address 0x%x\n", name.c_str(),
                     address);
        return false;
    }
    // A stub is bound like any other handler here; only run_handler_by_name turns stubs down.
    return kernel_host(runtime).replaceFunction(address, found.handler);
}

bool run_handler_by_name(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address,
                         const char* name) {
    const HleHandlerLookup found = resolve_hle_handler(name ? name : "");
    if (!found.found) {
        std::fprintf(stderr, "[game_overrides] no host handler named '%s' for the guest function at 0x%x\n",
                     name ? name : "", address);
        return false;
    }
    if (found.stub) return false;
    found.handler(rdram, ctx, runtime);
    return true;
}
