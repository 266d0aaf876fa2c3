// A guest call of an SDK function by its name, reaching the handler the game's code would reach.
#pragma once

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/handler_names.h"

#include <gtest/gtest.h>

#include <initializer_list>

// Arguments in a0-a3 and t0-t3; answers the context the handler left (v0 holds its result).
inline R5900Context sdk_call(uint8_t* rdram, PS2Runtime* runtime, const char* name,
                             std::initializer_list<uint32_t> args, uint32_t sp = 0x01F00000) {
    const HleHandlerLookup h = resolve_hle_handler(name);
    R5900Context ctx{};
    EXPECT_TRUE(h.found && !h.stub) << name;
    if (!h.found || h.stub) return ctx;
    unsigned r = ee_ctx::kA0;
    for (uint32_t a : args)
        ee_ctx::set_gpr_u64(ctx, r++, a);
    ee_ctx::set_gpr_u64(ctx, ee_ctx::kSp, sp);
    h.handler(rdram, &ctx, runtime);
    return ctx;
}

inline int64_t sdk_result(const R5900Context& ctx) {
    return static_cast<int64_t>(ee_ctx::gpr_u64(ctx, ee_ctx::kV0));
}
