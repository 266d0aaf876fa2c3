// The EE side of SIF RPC: clients binding and calling servers, and the game's own servers and queues.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_syscalls {
void SifInitRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void SifBindRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void SifCallRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void SifCheckStatRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void SifRegisterRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void SifSetRpcQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void SifRemoveRpcQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
void SifRemoveRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);
} // namespace ps2_syscalls

// The guest records' sizes: client, server (as far as the host reads it).
inline constexpr uint32_t kClientBytes = 40;
inline constexpr uint32_t kServerBytes = 68;

// Little-endian words of guest records the handlers already hold a span for.
inline uint32_t rpc_word(const uint8_t* record, uint32_t offset) {
    return uint32_t(record[offset]) | uint32_t(record[offset + 1]) << 8 | uint32_t(record[offset + 2]) << 16 |
           uint32_t(record[offset + 3]) << 24;
}
inline void rpc_set_word(uint8_t* record, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        record[offset + i] = uint8_t(value >> (8 * i));
}
