// The SIF handlers' IOP side over the runtime's IOP bridge.
#pragma once

#include "runtime/sdk/sif/iop_side.h"

// A forward declaration is enough here, since the class holds just a reference; the .cpp includes
// the full type to call iop().
class PS2Runtime;

class BridgeIopSide final : public IopSide {
public:
    explicit BridgeIopSide(PS2Runtime& runtime) : runtime_(runtime) {}
    bool iopRangeValid(uint32_t address, uint32_t size) override;
    bool iopReadMemory(uint32_t address, void* out, uint32_t size) override;
    bool iopWriteMemory(uint32_t address, const void* bytes, uint32_t size) override;
    void sendTransferNotice(const SifTransferNotice& notice) override;
    uint32_t iopAllocHeap(uint32_t size, uint32_t alignment) override;
    bool iopFreeHeap(uint32_t address) override;
    void iopReset() override;
    bool iopHasRpcServer(uint32_t sid) override;
    kiro::iop::IopRpcResult iopCallRpc(uint8_t* rdram, kiro::iop::IopRpcCall& request) override;

private:
    // Not owned: the runtime must outlive this object, as each operation goes through it.
    PS2Runtime& runtime_;
};
