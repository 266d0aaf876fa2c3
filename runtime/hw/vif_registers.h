// VIF0 and VIF1: each one's register block (with ROW and COL) and the command stream it interprets, UNPACK
// into VU data memory, microprogram uploads and, on VIF1, VU1 starts and DIRECT to GIF PATH2.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "runtime/hw/hardware_unit.h"

class GifRegisters;
class UnitMemory;

// Words of a VIF register block, then ROW and COL.
enum VifWord : uint32_t {
    kVifStat = 0,
    kVifMark = 3,
    kVifCycle,
    kVifMode,
    kVifNum,
    kVifMask,
    kVifCode,
    kVifItops,
    kVifBase,
    kVifOfst,
    kVifTops,
    kVifItop,
    kVifTop,
    kVifRow,
    kVifCol = kVifRow + 4,
};
using VifRegisterBlock = std::array<uint32_t, kVifCol + 4>;

// VIF0's registers keep what is written; its stream sets the block.
class Vif0Registers final : public HardwareUnit {
public:
    Vif0Registers(RegisterStore& store, UnitMemory& memory) : HardwareUnit(store), memory_(memory) {}

    void reset();
    // Interprets a whole buffer; a command cut by its end is dropped.
    void process(const uint8_t* data, uint32_t size);
    // The same for bytes at an RDRAM offset.
    void processRdram(uint32_t offset, uint32_t size);
    uint64_t microUploads() const { return microUploads_.load(); }

private:
    UnitMemory& memory_;
    VifRegisterBlock regs_{};
    std::atomic<uint64_t> microUploads_{0};
};

class Vif1Registers final : public HardwareUnit {
public:
    Vif1Registers(RegisterStore& store, UnitMemory& memory, GifRegisters& gif)
        : HardwareUnit(store), memory_(memory), gif_(gif) {}
    // FBRST and the words VIF codes also set.
    void write(uint32_t address, uint32_t value) override;

    void reset();
    // Interprets a whole buffer; a DIRECT cut by its end goes on with the next buffer's first quadwords.
    void process(const uint8_t* data, uint32_t size);
    void processRdram(uint32_t offset, uint32_t size);
    // A start from the EE: at a byte address with the block's TOP and ITOPS.
    void startVu1At(uint32_t address);
    const uint32_t* registers() const { return regs_.data(); }
    // Optional observer of every buffer before it is interpreted (null removes it).
    using TraceHook = void (*)(void* user, const uint8_t* data, uint32_t size);
    void setTraceHook(TraceHook hook, void* user) {
        trace_ = hook;
        traceUser_ = user;
    }

private:
    UnitMemory& memory_;
    GifRegisters& gif_;
    VifRegisterBlock regs_{};
    uint32_t directRemaining_ = 0;
    bool directHl_ = false;
    TraceHook trace_ = nullptr;
    void* traceUser_ = nullptr;
};
