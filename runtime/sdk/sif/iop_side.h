// The IOP operations the SIF handlers use: IOP memory, the IOP heap, reset and the transfer notices.
#pragma once

#include <cstdint>
#include <string_view>

struct SifTransferNotice {
    uint32_t direction; // 0 EE to IOP, 1 IOP to EE
    uint32_t phase;     // 0 about to copy, 1 copied
    uint32_t source, destination, size;
};

// One EE call of an IOP-side RPC server.
struct IopRpcRequest {
    uint64_t callNumber = 0; // filled in by the IOP side
    uint32_t client = 0, server = 0, serverFunction = 0, serverBuffer = 0;
    uint32_t sid = 0, function = 0, mode = 0;
    uint32_t sendBuffer = 0, sendSize = 0, receiveBuffer = 0, receiveSize = 0;
    uint32_t endFunction = 0, endParameter = 0;
};

// All zero: nobody handled the call.
struct IopRpcReply {
    uint8_t handled = 0;
    uint32_t replyAddress = 0;
    uint8_t signalIfNoWait = 0, signal = 0;
    uint32_t endFunctionDone = 0, serverDone = 0;
    uint32_t guestFunction = 0, arguments[4] = {};
    uint32_t fallbackReply = 0;
};

struct IopModuleLoad {
    bool ok = false;
    int32_t id = -1;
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
    virtual IopModuleLoad iopLoadModule(std::string_view path, const uint8_t* args, uint32_t argLength) = 0;
    // May leave the module's result code in `result`.
    virtual bool iopStopModule(int32_t id, int32_t& result) = 0;
    virtual bool iopHasRpcServer(uint32_t sid) = 0;
    virtual void iopCallRpc(IopRpcReply& reply, uint8_t* rdram, IopRpcRequest& request) = 0;
};
