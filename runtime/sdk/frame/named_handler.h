// A guest handler under the SDK name it is bound to, and the wrapper every name-bound handler runs in.
#pragma once

#include "runtime/kernel/ee_kernel_host.h"

#include <span>
#include <string_view>

struct NamedHandler {
    std::string_view name;
    GuestFunction handler;
};

// A handler bound in place of a guest function is entered with pc at that function; when it switches
// threads or blocks, the thread must later continue at the caller's return address, not call it again.
template <GuestFunction F>
void called_as_function(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t entry = ctx->pc;
    const uint32_t ret = ctx->r[kRegRa].uw[0];
    ctx->pc = ret;
    F(rdram, ctx, runtime);
    if (ctx->pc == ret) ctx->pc = entry; // returned normally: pc unchanged, the caller goes on at ra
}
