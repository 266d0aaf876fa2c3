// A runtime with guest memory alone and an IOP double, and calls of SDK handlers by their bound names.
#pragma once

#include "tests/runtime/sdk/support/iop_memory_double.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/handler_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>

// Gives each test a fresh PS2Runtime with 32 MB of guest memory and an IOP double, and calls SDK
// handlers by name on hand-built register frames. A test puts its inputs in guest memory, builds a
// context with frame and passes it to run; call does both for plain integer arguments. Results
// come back in v0 or in guest memory through rdram, which SetUp takes once the memory is
// initialized.
class SdkHandlerTest : public ::testing::Test {
protected:
    static constexpr uint32_t kStack = 0x130000;

    void SetUp() override {
        runtime = std::make_unique<PS2Runtime>();
        // These handlers need no game module.
        ASSERT_TRUE(runtime->memory().initialize(0x2000000));
        runtime->setIopSide(&iop);
        rdram = runtime->memory().rdram();
    }
    // a0 on from `args`, t0 on from `temps`.
    R5900Context frame(std::initializer_list<uint32_t> args, std::initializer_list<uint32_t> temps = {}) {
        R5900Context ctx{};
        unsigned r = ee_ctx::kA0;
        for (uint32_t a : args)
            ee_ctx::set_gpr_u64(ctx, r++, a);
        r = 8;
        for (uint32_t a : temps)
            ee_ctx::set_gpr_u64(ctx, r++, a);
        ee_ctx::set_gpr_u64(ctx, ee_ctx::kSp, kStack);
        return ctx;
    }
    // ctx is a copy, so of the registers a handler changes only v0 reaches the caller. An unknown
    // name fails the test and returns 0.
    int64_t run(const char* name, R5900Context ctx) {
        const HleHandlerLookup h = resolve_hle_handler(name);
        EXPECT_TRUE(h.found && !h.stub) << name;
        if (!h.found) return 0;
        h.handler(rdram, &ctx, runtime.get());
        return static_cast<int64_t>(ee_ctx::gpr_u64(ctx, ee_ctx::kV0));
    }
    int64_t call(const char* name, std::initializer_list<uint32_t> args) { return run(name, frame(args)); }
    uint32_t word(uint32_t at) const {
        uint32_t w;
        std::memcpy(&w, rdram + at, 4);
        return w;
    }
    void set_word(uint32_t at, uint32_t v) { std::memcpy(rdram + at, &v, 4); }

    // Declared before runtime, so it outlives the runtime that was given its address.
    IopMemoryDouble iop;
    std::unique_ptr<PS2Runtime> runtime;
    uint8_t* rdram = nullptr;
};
