// The game's own RPC servers: registered in the server table so that its clients call the server function
// directly; the queue chains stay guest data.
#include "runtime/sdk/rpc/sif_rpc.h"

#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/rpc/rpc_tables.h"

#include <cstdio>
#include <cstring>

using namespace ee_ctx;

namespace {

// Layout of the guest records, in bytes. A queue takes 24, with its first server at 8 and the next
// queue at 20; a server links to the next one of its queue at 56. The chains live in guest memory,
// so each walk gives up after 1024 steps in case one loops.
constexpr uint32_t kQueueBytes = 24;
constexpr uint32_t kChainLimit = 1024;
constexpr uint32_t kServerLink = 56;
constexpr uint32_t kQueueFirst = 8;
constexpr uint32_t kQueueNext = 20;

// Null stands for address 0, for missing RDRAM and for a span that can't be reached, so callers
// test one thing. Address 0 ends a chain and must not become a pointer to the start of RDRAM.
uint8_t* record(uint8_t* rdram, uint32_t address, uint32_t size) {
    return rdram && address ? guest_span(rdram, address, size) : nullptr;
}

// Links `item` behind the last record of the chain from `first`, unless it is in the chain already; broken
// or cyclic chains end the walk without a change.
void append_to_chain(uint8_t* rdram, uint32_t first, uint32_t item, uint32_t size, uint32_t link) {
    uint32_t at = first;
    // A walk whose first record is the item ends at once. For a chain A, B and a new item C, the
    // second step finds B's link 0 and writes C there; if C already follows B, `next == item`
    // returns and no second link is made.
    for (uint32_t n = 0; n < kChainLimit && at != item; ++n) {
        uint8_t* r = record(rdram, at, size);
        if (!r) return;
        const uint32_t next = rpc_word(r, link);
        if (next == 0) return rpc_set_word(r, link, item);
        if (next == item) return;
        at = next;
    }
}

// Points the clients bound to `sid` at `server` (0 unbinds them).
void rebind_clients(uint8_t* rdram, SifRpcTables& t, uint32_t sid, uint32_t server, const uint8_t* s) {
    // Walks the shared client map, so the caller must hold the table mutex.
    for (const auto& [address, entry] : t.clients) {
        if (entry.boundSid != sid) continue;
        uint8_t* c = record(rdram, address, kClientBytes);
        if (!c) continue;
        rpc_set_word(c, 36, server);
        // Words 8 and 20 of the server record hold arguments 3 and 5 of SifRegisterRpc; a client
        // carries its own copy of both, zeroed when it is unbound.
        rpc_set_word(c, 20, s ? rpc_word(s, 8) : 0);
        rpc_set_word(c, 24, s ? rpc_word(s, 20) : 0);
    }
}

} // namespace

namespace ps2_syscalls {

// Fills the guest's server record, then under the table mutex links it to its queue, enters it
// under its SID and points matching clients at it. The record must be filled before rebind_clients
// runs, which copies words out of it. Returns 0, or -1 when the record can't be reached.
void SifRegisterRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t server = arg_u32(*ctx, 0), sid = arg_u32(*ctx, 1);
    // Arguments 5-7 arrive in t0-t2, as the EE's EABI passes them.
    const uint32_t second = arg_u32(*ctx, 4), secondBuffer = arg_u32(*ctx, 5), queue = arg_u32(*ctx, 6);
    uint8_t* s = rdram ? guest_span(rdram, server, kServerBytes) : nullptr;
    if (!s) return set_result(*ctx, -1);
    rpc_set_word(s, 0, sid);
    rpc_set_word(s, 4, arg_u32(*ctx, 2));
    rpc_set_word(s, 8, arg_u32(*ctx, 3));
    rpc_set_word(s, 12, 0);
    rpc_set_word(s, 16, second);
    rpc_set_word(s, 20, secondBuffer);
    // Clears bytes 24 to 55, right up to the link at 56.
    std::memset(s + 24, 0, 32);
    rpc_set_word(s, 64, queue);
    rpc_set_word(s, kServerLink, 0);
    SifRpcTables& t = sif_rpc_tables();
    {
        std::lock_guard lk(t.mutex);
        // A queue of 0, or one that can't be reached, skips only the linking; the server still
        // enters the table under its SID.
        if (uint8_t* q = record(rdram, queue, kQueueBytes)) {
            if (rpc_word(q, kQueueFirst) == 0) {
                rpc_set_word(q, kQueueFirst, server);
            } else {
                append_to_chain(rdram, rpc_word(q, kQueueFirst), server, kServerBytes, kServerLink);
            }
        }
        // A later registration of the same SID replaces the entry, and the rebind moves clients
        // already bound to that SID to the new record.
        t.servers[sid] = {sid, server};
        rebind_clients(rdram, t, sid, server, s);
    }
    char line[80];
    std::snprintf(line, sizeof line, "[SifRegisterRpc] sid=0x%x sd=0x%x", sid, server);
    runtime_log_line(line);
    set_result(*ctx, 0);
}

void SifSetRpcQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t queue = arg_u32(*ctx, 0);
    uint8_t* q = rdram ? guest_span(rdram, queue, kQueueBytes) : nullptr;
    if (!q) return set_result(*ctx, -1);
    // Must come before the linking: the zero at 20 marks the new end of the queue list, and the
    // zero at 8 tells SifRegisterRpc that no server is queued yet.
    std::memset(q, 0, kQueueBytes);
    rpc_set_word(q, 0, arg_u32(*ctx, 1));
    SifRpcTables& t = sif_rpc_tables();
    std::lock_guard lk(t.mutex);
    if (t.queueHead == 0) {
        t.queueHead = queue;
    } else {
        append_to_chain(rdram, t.queueHead, queue, kQueueBytes, kQueueNext);
    }
    set_result(*ctx, 0);
}

// Takes a queue out of the list and returns its address, or 0 when it isn't found. With A, B, C
// linked and B to be removed, the walk stops at A, whose next is B, and writes C into A's link.
void SifRemoveRpcQueue(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t queue = arg_u32(*ctx, 0);
    if (queue == 0) return set_gpr_u64(*ctx, kV0, 0);
    const uint8_t* q = record(rdram, queue, kQueueBytes);
    const uint32_t queueNext = q ? rpc_word(q, kQueueNext) : 0;
    SifRpcTables& t = sif_rpc_tables();
    uint32_t result = 0;
    {
        std::lock_guard lk(t.mutex);
        if (t.queueHead == queue) {
            t.queueHead = queueNext;
            result = queue;
        } else {
            uint32_t at = t.queueHead;
            for (uint32_t n = 0; n < kChainLimit && at != 0; ++n) {
                uint8_t* r = record(rdram, at, kQueueBytes);
                if (!r) break;
                const uint32_t next = rpc_word(r, kQueueNext);
                if (next == queue) {
                    rpc_set_word(r, kQueueNext, queueNext);
                    result = queue;
                    break;
                }
                at = next;
            }
        }
    }
    set_gpr_u64(*ctx, kV0, result);
}

// Unlinks a server from the given queue and returns its address, or 0. The search looks for the
// word that points at the server, either the queue's first-server word or the link of the server
// before it, so one write unlinks it in both cases.
void SifRemoveRpc(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t server = arg_u32(*ctx, 0), queue = arg_u32(*ctx, 1);
    uint8_t* q = record(rdram, queue, kQueueBytes);
    if (!rdram || server == 0 || !q) return set_gpr_u64(*ctx, kV0, 0);
    uint8_t* s = record(rdram, server, kServerBytes);
    const uint32_t serverLink = s ? rpc_word(s, kServerLink) : 0;
    SifRpcTables& t = sif_rpc_tables();
    std::lock_guard lk(t.mutex);
    uint8_t* holder = nullptr;
    uint32_t holderOffset = 0;
    if (rpc_word(q, kQueueFirst) == server) {
        holder = q;
        holderOffset = kQueueFirst;
    } else {
        uint32_t at = rpc_word(q, kQueueFirst);
        for (uint32_t n = 0; n < kChainLimit && at != 0; ++n) {
            uint8_t* r = record(rdram, at, kServerBytes);
            if (!r) break;
            const uint32_t link = rpc_word(r, kServerLink);
            if (link == server) {
                holder = r;
                holderOffset = kServerLink;
                break;
            }
            at = link;
        }
    }
    // A server that isn't on this queue keeps its SID entry and its clients.
    if (!holder) return set_gpr_u64(*ctx, kV0, 0);
    rpc_set_word(holder, holderOffset, serverLink);
    if (s) {
        rpc_set_word(s, kServerLink, 0);
        // A removed server is no longer callable: its SID leaves the table and its clients are unbound.
        const uint32_t sid = rpc_word(s, 0);
        // Another record may hold the SID by now. If A and then B registered SID 5, the entry
        // names B, so removing A leaves the entry and the clients alone.
        if (auto it = t.servers.find(sid); it != t.servers.end() && it->second.server == server) {
            t.servers.erase(it);
            rebind_clients(rdram, t, sid, 0, nullptr);
        }
    }
    set_gpr_u64(*ctx, kV0, server);
}

} // namespace ps2_syscalls
