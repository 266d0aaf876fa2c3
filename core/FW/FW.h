#pragma once
// The IOP's FireWire controller as a quiet device: a register window with a few fixed answers and a PHY
// register file whose reads complete at once.

#include "common/Types.h"

namespace FW {

// What the stub needs of the IOP: its interrupt status and the interrupt test.
struct IopHooks {
    void (*raise_status_bit)(u32 bit) = nullptr;
    void (*test_interrupt)() = nullptr;
};
void SetIopHooks(const IopHooks& hooks);

s32 Open();
void Close();
u32 Read32(u32 addr);
void Write32(u32 addr, u32 value);

} // namespace FW
