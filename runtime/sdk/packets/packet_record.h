// A guest packet record and the steps every builder shares: the current write address, the open DMA tag
// whose count follows it, and closing a DMA or GIF tag.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

class PacketRecord {
public:
    static constexpr uint32_t kCurrent = 0, kBase = 4, kDmaTag = 8, kGifTagOfGif = 12, kDirectCode = 12,
                              kGifTagOfVif1 = 20;

    PacketRecord(uint8_t* rdram, PS2Runtime* runtime, uint32_t address)
        : rdram_(rdram), runtime_(runtime), address_(address) {}

    // False when the word cannot be read; `out` is then unchanged.
    bool read(uint32_t address, uint32_t& out) const;
    void write(uint32_t address, uint32_t value) const;
    void write64(uint32_t address, uint64_t value) const;
    bool field(uint32_t offset, uint32_t& out) const { return read(address_ + offset, out); }
    void setField(uint32_t offset, uint32_t value) const { write(address_ + offset, value); }

    // Moves the write address; the open DMA tag then counts the whole quadwords after it.
    void setCurrent(uint32_t address) const;
    // Pads to a quadword boundary, closes the open DMA tag and answers the aligned address (false when
    // the record cannot be read).
    bool closeDmaTag(uint32_t& aligned) const;
    // Gives the GIF tag named by the record's field its NLOOP from the data after it.
    void closeGifTag(uint32_t field) const;
    // Writes zero words from the write address up to `target`; answers the address reached.
    uint32_t padTo(uint32_t from, uint32_t target) const;

private:
    uint8_t* rdram_;
    PS2Runtime* runtime_;
    uint32_t address_;
};

// The packet record of a handler's a0.
PacketRecord packet_record(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime);

} // namespace ps2_stubs
