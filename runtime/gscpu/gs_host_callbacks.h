#pragma once
// The record through which the runtime reaches an installed GS host (all calls on the game thread).

#include <cstdint>

namespace qor_runtime {

struct GsHostCallbacks {
    void* context = nullptr;
    void (*thread_begin)(void* context) = nullptr;
    void (*thread_end)(void* context) = nullptr;
    void (*gif)(void* context, uint32_t path, const uint8_t* data, uint32_t bytes) = nullptr;
    void (*vsync)(void* context, const uint64_t* regs, int field) = nullptr;
    void (*reset)(void* context) = nullptr;
    uint32_t (*read_fifo)(void* context, void* dst, uint32_t bytes) = nullptr;
};

} // namespace qor_runtime
