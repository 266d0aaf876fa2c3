#pragma once
// State of the DMA controller's transfer queues, PATH3 masking and the VIF units beyond their registers.

#include <atomic>
#include <cstdint>
#include <vector>

struct PendingTransfer {
    bool scratchpad = false;
    uint32_t address = 0;
    uint32_t qwc = 0;
    std::vector<uint8_t> data; // gathered chain; empty for a transfer that names guest memory
};

struct DmaUnits {
    static constexpr size_t kPoolSize = 8;
    static constexpr size_t kNewBufferReserve = 0x10000;
    std::vector<PendingTransfer> gif, vif0, vif1;
    std::vector<std::vector<uint8_t>> pool;
    std::vector<std::vector<uint8_t>> heldPath3;
    std::atomic<uint64_t> vu0MicroUploads{0};
    bool chainLimitReported = false;
};
