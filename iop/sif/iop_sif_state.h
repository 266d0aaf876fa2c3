// The IOP side of the EE-IOP interface: sifman's DMA, sifcmd's commands and the RPC servers that
// modules register, and the call of such a server for the EE side.
#pragma once

#include "iop/bridge/iop_host.h"
#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_guest_executor.h"
#include "iop/cpu/iop_memory.h"
#include "iop/kernel/iop_thread_manager.h"
#include "iop/rpc_services/iop_service.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kiro::iop {

struct IopRpcServer {
    uint32_t sid, descriptor, function, gp, buffer, cfunc, cbuffer, queue;
};

class IopSifState {
public:
    IopSifState(IopHost& host, IopMemory& memory, IopThreadManager& threads)
        : host_(host), memory_(memory), threads_(threads) {}

    bool handleSifmanExport(uint32_t number, IopContext& ctx);
    bool handleSifcmdExport(uint32_t number, IopContext& ctx);

    IopRpcResult callGuestServer(const IopRpcCall& call, detail::IopGuestExecutor& executor);
    bool hasGuestServer(uint32_t sid) const;
    // The EE side's answer to an IOP thread's call of an EE server: the reply lands in IOP memory and a
    // caller that waits is woken. An answer for a client with no pending call changes nothing.
    void completeEeRpc(uint32_t client, uint32_t receive, const std::vector<uint8_t>& reply);
    void removeServersInRange(uint32_t base, uint32_t size);
    void reset();
    size_t serverCount() const { return servers_.size(); }
    int32_t nextTransferId() const { return nextTransferId_; }

private:
    int32_t takeTransferId();
    uint32_t setDma(uint32_t array, uint32_t count);
    uint32_t sendCommand(const IopContext& ctx);
    uint32_t callEeServer(const IopContext& ctx);
    uint32_t stackArgument(const IopContext& ctx, uint32_t index) const;
    void log_failure(uint32_t sid, const char* what);

    IopHost& host_;
    IopMemory& memory_;
    IopThreadManager& threads_;
    std::unordered_map<uint32_t, IopRpcServer> servers_;
    std::unordered_map<uint32_t, int32_t> queues_;
    // Client records with a call to an EE server under way, and the thread that waits for it (0: none).
    std::unordered_map<uint32_t, int32_t> eeCalls_;
    int32_t nextTransferId_ = 1;
    uint8_t initialized_ = 0;
    bool budgetReported_ = false;
    bool replyReported_ = false;
};

} // namespace kiro::iop
