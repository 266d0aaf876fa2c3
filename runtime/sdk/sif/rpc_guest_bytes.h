// Guest-to-guest copies and clears of the RPC calls, byte by byte through the address rule.
#pragma once

#include <cstdint>

// Longer than 1 MiB is cut to 1 MiB (reported the first 8 times); stops at the first unmapped byte.
void rpc_copy_guest_bytes(uint8_t* rdram, uint32_t destination, uint32_t source, uint32_t count);
void rpc_zero_guest_bytes(uint8_t* rdram, uint32_t destination, uint32_t count);
