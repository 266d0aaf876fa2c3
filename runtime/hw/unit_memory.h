// Guest memory as the register units and the VU runners reach it: the memories themselves, the GS packet
// port and VU1 as bound now, and the two things only the owner knows (the TLB and the code regions).
// PS2Memory is the one implementation; the units never see the rest of it.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/hw/gs_packet_port.h"
#include "runtime/hw/vu1_attachment.h"

inline constexpr uint32_t kVu0MemorySize = 0x1000;
inline constexpr uint32_t kVu1MemorySize = 0x4000;

class UnitMemory {
public:
    UnitMemory(const UnitMemory&) = delete;
    UnitMemory& operator=(const UnitMemory&) = delete;

    uint8_t* rdram() { return rdram_.get(); }
    uint64_t rdramSize() const { return rdramSize_; }
    uint8_t* scratchpad() { return scratchpad_.get(); }
    uint8_t* gsLocalMemory() { return gsMemory_.get(); }
    uint8_t* vu0Micro() { return vu0Micro_.get(); }
    uint8_t* vu0Data() { return vu0Data_.get(); }
    uint8_t* vu1Micro() { return vu1Micro_.get(); }
    // The VU1 data memory in use: the library's while it is bound.
    uint8_t* vu1Data() { return vu1_.data(); }

    void setGsPacketPort(GsPacketPort* port) { gsPort_ = port; }
    GsPacketPort* gsPacketPort() const { return gsPort_; }

    // A start from VIF1 or the EE: the VU1 library's, the host's start callback, or the runtime's own VU1.
    void startVu1(uint32_t address, uint32_t top, uint32_t itop) { vu1_.start(address, top, itop); }
    void notifyVu1MicroWrite(uint32_t offset, uint32_t count) { vu1_.notifyMicroWrite(offset, count); }

    // The physical address (a scratchpad address gives its offset); throws on a TLB miss.
    virtual uint32_t translateAddress(uint32_t address) const = 0;
    // A write into RDRAM that did not come from guest stores (DMA from the scratchpad).
    virtual void markCodeModified(uint32_t address, uint32_t length) = 0;

protected:
    UnitMemory() = default;
    ~UnitMemory() = default;

    std::unique_ptr<uint8_t[]> rdram_;
    uint64_t rdramSize_ = 0;
    std::unique_ptr<uint8_t[]> scratchpad_;
    std::unique_ptr<uint8_t[]> gsMemory_;
    std::unique_ptr<uint8_t[]> vu0Micro_;
    std::unique_ptr<uint8_t[]> vu0Data_;
    std::unique_ptr<uint8_t[]> vu1Micro_;
    GsPacketPort* gsPort_ = nullptr;
    Vu1Attachment vu1_{*this};
};
