#pragma once

#include "common/Types.h"

// A minimal non-local jump for x86-64: the return address, RBX, RSP, RBP, RSI, RDI, R12-R15 and
// XMM6-XMM15, in this order.
struct alignas(16) JumpContext {
    u8 data[240];
};

extern "C" {
// Stores the context and returns 0; returns again with the value given to RestoreJumpContext.
int SaveJumpContext(JumpContext* context);
[[noreturn]] void RestoreJumpContext(JumpContext* context, int value);
}
