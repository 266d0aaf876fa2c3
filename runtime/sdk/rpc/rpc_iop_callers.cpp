/*
 * Carries RPC calls from the IOP side to servers the game registered. rpc_ee_server_of finds the
 * guest record through the shared, locked table; serve_iop_rpc_call reads that record, copies the
 * request into the server's buffer and queues its function on the EE scheduler. A true result
 * means only that the call was queued: the reply goes to the IOP later, from the callback.
 */
#include "runtime/sdk/rpc/rpc_iop_callers.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/rpc/rpc_tables.h"
#include "runtime/sdk/rpc/sif_rpc.h"

#include <vector>

using namespace ee_ctx;

namespace {

constexpr uint8_t kIopRpcCallContinuation = 8;

} // namespace

uint32_t rpc_ee_server_of(uint32_t sid) {
    SifRpcTables& t = sif_rpc_tables();
    std::lock_guard lk(t.mutex);
    const auto it = t.servers.find(sid);
    return it == t.servers.end() ? 0 : it->second.server;
}

bool serve_iop_rpc_call(PS2Runtime* runtime, uint8_t* rdram, const kiro::iop::IopEeRpcCall& call) {
    if (!runtime || !rdram) return false;
    const uint8_t* s = guest_span(rdram, call.server, kServerBytes);
    if (!s) return false;
    // The same offsets that SifCallRpc reads: word 4 is the function, word 8 its buffer.
    const uint32_t function = rpc_word(s, 4), buffer = rpc_word(s, 8);
    EeKernelHost& host = kernel_host(runtime);
    if (!host.functionExists(function)) return false;
    // The request must be in the buffer before the callback is queued, as the function gets only
    // its address and size.
    if (!call.send.empty() && !write_guest_bytes(rdram, runtime, buffer, call.send.data(),
                                                 static_cast<uint32_t>(call.send.size())))
        return false;
    EeGuestCallback cb;
    cb.kind = kIopRpcCallContinuation;
    cb.tag = call.client;
    cb.context = host.mainContext();
    set_pc(cb.context, function);
    set_gpr_s32(cb.context, kA0, static_cast<int32_t>(call.function));
    set_gpr_s32(cb.context, kA1, static_cast<int32_t>(buffer));
    set_gpr_s32(cb.context, kA2, static_cast<int32_t>(call.send.size()));
    for (unsigned r : {kA3, kSp, kRa})
        set_gpr_u64(cb.context, r, 0);
    EeScheduler& k = host.scheduler();
    // `call` is captured by value because this runs after the caller has returned.
    cb.callable = [runtime, rdram, &k, call, buffer](R5900Context& thread) {
        // The server's result is its reply's address; 0 means its own buffer.
        const R5900Context& returned = k.finishedContext() ? *k.finishedContext() : thread;
        const uint32_t reply = gpr_u32(returned, kV0) ? gpr_u32(returned, kV0) : buffer;
        std::vector<uint8_t> bytes(call.receiveSize);
        // An unreadable reply becomes an empty one, so the IOP call is still completed.
        if (!bytes.empty() && !read_guest_bytes(rdram, runtime, reply, bytes.data(), call.receiveSize))
            bytes.clear();
        runtime->iop().iopCompleteEeRpc(call.client, call.receive, bytes);
    };
    k.postGuestCallback(std::move(cb));
    return true;
}
