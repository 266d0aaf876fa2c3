// The EE register file as translated code and the guest handlers see it. Its offsets belong to the
// game-module ABI; the kernel reaches its fields through ee_context.h by offset.
#pragma once

#include <cstddef>
#include <cstdint>

struct alignas(16) R5900Context {
    uint8_t bytes[1648];
};
static_assert(sizeof(R5900Context) == 1648);
static_assert(alignof(R5900Context) == 16);
