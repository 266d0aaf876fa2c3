/*
 * Owns the one set of SIF RPC tables and hands out guest record addresses by counting round each
 * pool. Slots are not given back: client number 1024 lands on 0xC0000 again, and server slots are
 * checked against the table.
 */
#include "runtime/sdk/rpc/rpc_tables.h"

#include <atomic>

namespace {

std::atomic<uint32_t> client_counter{0};
std::atomic<uint32_t> server_counter{0};

bool server_slot_registered(SifRpcTables& t, uint32_t address) {
    std::lock_guard lk(t.mutex);
    for (const auto& [sid, entry] : t.servers)
        if (entry.server == address) return true;
    return false;
}

} // namespace

SifRpcTables& sif_rpc_tables() {
    static SifRpcTables tables;
    return tables;
}

uint32_t rpc_pool_take(RpcPool pool) {
    if (pool == RpcPool::Client)
        return kRpcClientPoolBase + (client_counter.fetch_add(1) % kRpcClientSlots) * kRpcClientSlot;
    // The check below locks the table itself, so callers must not hold its mutex.
    SifRpcTables& t = sif_rpc_tables();
    uint32_t first = 0;
    for (uint32_t tries = 0; tries < kRpcServerSlots; ++tries) {
        const uint32_t address =
            kRpcServerPoolBase + (server_counter.fetch_add(1) % kRpcServerSlots) * kRpcServerSlot;
        if (tries == 0) first = address;
        if (!server_slot_registered(t, address)) return address;
    }
    return first;
}

void rpc_pool_reset() {
    client_counter = 0;
    server_counter = 0;
}
