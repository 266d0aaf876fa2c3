/*
 * Holds one atomic code, 0 until Set; its release pairs with Get's acquire.
 */
#include "core/Input/VMStateMirror.h"

#include <atomic>

namespace {
std::atomic<u32> s_state{0};
}

void VMStateMirror::Set(u32 state) {
    s_state.store(state, std::memory_order_release);
}

u32 VMStateMirror::Get() {
    return s_state.load(std::memory_order_acquire);
}
