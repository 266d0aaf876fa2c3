// The process-wide SIF RPC tables that the client and server handlers share, and the two guest record
// pools that SifBindRpc and the IOP host take slots from.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

struct SifRpcServerEntry {
    uint32_t sid = 0;
    uint32_t server = 0; // guest address of the server record
};

struct SifRpcClientEntry {
    uint8_t busy = 0;
    uint32_t lastFunction = 0;
    uint32_t boundSid = 0;
};

// Guarded by `mutex`.
struct SifRpcTables {
    std::mutex mutex;
    std::unordered_map<uint32_t, SifRpcServerEntry> servers;
    std::unordered_map<uint32_t, SifRpcClientEntry> clients;
    bool initialised = false;
    uint32_t packetId = 1;
    uint32_t queueHead = 0;
};

SifRpcTables& sif_rpc_tables();

enum class RpcPool { Client, Server };
inline constexpr uint32_t kRpcClientPoolBase = 0xC0000, kRpcClientSlot = 64, kRpcClientSlots = 1024;
inline constexpr uint32_t kRpcServerPoolBase = 0xD0000, kRpcServerSlot = 128, kRpcServerSlots = 512;

// Guest address of the next slot of a pool (not cleared). A server slot that a SID is still registered
// under is passed over; when every slot is registered the oldest position is reused.
uint32_t rpc_pool_take(RpcPool pool);
void rpc_pool_reset();
