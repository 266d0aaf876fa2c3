// The GIF: GIF_CTRL, GIF_MODE and GIF_STAT (whose status bits mirror the other two and the PATH3 mask),
// and the packets of the three paths on their way to the GS packet port, PATH3 held while VIF1 masks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/hw/hardware_unit.h"

class UnitMemory;

class GifRegisters final : public HardwareUnit {
public:
    GifRegisters(RegisterStore& store, UnitMemory& memory) : HardwareUnit(store), memory_(memory) {}
    uint32_t read(uint32_t address) override;

    void reset();
    // A whole GS packet of a path, sent at once or queued for the port's next flush.
    void submitPacket(uint8_t path, const uint8_t* data, uint32_t size, bool immediate, bool path2Flag);
    // A piece of a PATH3 DMA transfer.
    void deliverPath3Chunk(const uint8_t* data, uint32_t size);
    // The held PATH3 packets go out unless PATH3 is masked; `final` sends them at once and flushes.
    void releaseHeldPath3Packets(bool final);
    bool path3Masked() const { return path3Masked_; }
    // MSKPATH3: an unmask lets the first held packet through.
    void maskPath3(bool masked);
    // VIF1's reset unmasks PATH3 and sends what was held.
    void unmaskPath3AtReset();
    size_t heldPath3Count() const { return heldPath3_.size(); }
    // The FIFO count in GIF_STAT: what DMA has queued, or nothing once guest time passed.
    void setFifoCount(uint32_t quadwords);
    void drainFifo();

private:
    // While PATH3 is masked a packet is held (true); otherwise the held ones go out before it.
    bool holdPath3(const uint8_t* data, uint32_t size);
    void releaseOnePath3Packet();

    UnitMemory& memory_;
    bool path3Masked_ = false;
    std::vector<std::vector<uint8_t>> heldPath3_;
};
