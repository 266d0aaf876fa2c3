// The DMA controller at the level of whole transfers: the channels' registers and D_STAT; a CHCR start
// gathers the transfer, hands GIF data to the GIF and VIF data to the VIF units, and completes the channel
// at once. The IPU input channel is read on demand by the IPU side instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/hw/hardware_unit.h"

class GifRegisters;
class UnitMemory;
class Vif0Registers;
class Vif1Registers;

class DmacRegisters final : public HardwareUnit {
public:
    DmacRegisters(RegisterStore& store, UnitMemory& memory, GifRegisters& gif, Vif0Registers& vif0,
                  Vif1Registers& vif1)
        : HardwareUnit(store), memory_(memory), gif_(gif), vif0_(vif0), vif1_(vif1) {}
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;

    void reset();
    // Delivers every queued transfer and completes its channel.
    void flushPendingTransfers();
    void completeChannel(uint32_t chcrAddress, uint32_t channel);
    // Up to maxBytes of the IPU input channel's data, its registers moved on; completes it at its end.
    uint32_t readToIpuChain(std::vector<uint8_t>& out, uint32_t maxBytes);
    bool ipuInputPending() const { return toIpuActive_; }
    // Channels whose transfers completed since the last call, in completion order; cheap when none.
    bool takeCompletedChannels(std::vector<uint32_t>& channels);

private:
    struct PendingTransfer {
        bool scratchpad = false;
        uint32_t address = 0;
        uint32_t qwc = 0;
        std::vector<uint8_t> data; // gathered chain; empty for a transfer that names guest memory
    };
    static constexpr size_t kPoolSize = 8;
    static constexpr size_t kNewBufferReserve = 0x10000;

    void startDma(uint32_t chcrAddress);
    void noteCompleted(uint32_t channel);
    bool scratchpadTransfer(uint32_t chcrAddress, uint32_t channel);
    void gatherChain(uint32_t chcrAddress, uint32_t value, std::vector<uint8_t>& out);
    template <typename Sink>
    void walkTransfer(const PendingTransfer& t, uint32_t minimum, Sink&& sink);
    void recycle(std::vector<PendingTransfer>& queue);

    UnitMemory& memory_;
    GifRegisters& gif_;
    Vif0Registers& vif0_;
    Vif1Registers& vif1_;
    std::vector<PendingTransfer> gifQueue_, vif0Queue_, vif1Queue_;
    std::vector<std::vector<uint8_t>> pool_; // gathered-chain buffers kept for the next chains
    bool chainLimitReported_ = false;
    bool toIpuActive_ = false;
    std::mutex completedMutex_;
    std::vector<uint32_t> completedChannels_;
    std::atomic<bool> anyCompleted_{false};
};
