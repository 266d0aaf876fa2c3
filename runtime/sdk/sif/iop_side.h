// The IOP operations the SIF handlers use: IOP memory, the IOP heap, reset and the transfer notices.
#pragma once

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
};
