// The IOP operations the SIF handlers use: IOP memory, the IOP heap, reset, the transfer notices and RPC calls.
#pragma once

#include "iop/rpc_services/iop_service.h"

#include <cstdint>

struct SifTransferNotice {
    uint32_t direction; // 0 EE to IOP, 1 IOP to EE
    uint32_t phase;     // 0 about to copy, 1 copied
    uint32_t source, destination, size;
};

class IopSide {
public:
    virtual ~IopSide() = default;
    virtual bool iopRangeValid(uint32_t address, uint32_t size) = 0;
    virtual bool iopReadMemory(uint32_t address, void* out, uint32_t size) = 0;
    virtual bool iopWriteMemory(uint32_t address, const void* bytes, uint32_t size) = 0;
    virtual void sendTransferNotice(const SifTransferNotice& notice) = 0;
    // IOP address of a new heap block, or 0.
    virtual uint32_t iopAllocHeap(uint32_t size, uint32_t alignment) = 0;
    virtual bool iopFreeHeap(uint32_t address) = 0;
    virtual void iopReset() = 0;
    // Whether a module running in the IOP, or a service answered on the host, serves the SID.
    virtual bool iopHasRpcServer(uint32_t sid) = 0;
    // One RPC call: the module's server answers first, then the host's service; an unknown SID leaves the
    // reply all zero. The request's first field receives the call's token.
    virtual kiro::iop::IopRpcResult iopCallRpc(uint8_t* rdram, kiro::iop::IopRpcCall& request) = 0;
};
