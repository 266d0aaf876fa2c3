// The Emotion Engine's memory as guest code and the SDK handlers see it: RDRAM, scratchpad, the VU
// memories, GS local memory, the TLB, and the EE hardware and GS privileged registers, whose units
// (runtime/hw) it owns.
#pragma once

#include <array>
#include <cstdint>
#include <emmintrin.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/hw/ee_timers.h"
#include "runtime/hw/gs_privileged_registers.h"
#include "runtime/base/guest_memory_map.h"
#include "runtime/hw/unit_memory.h"
#include "runtime/memory/code_regions.h"

class HardwareUnits;
class PS2Runtime;

inline constexpr uint32_t kTlbEntries = 48;

inline constexpr uint32_t kVu0MicroBase = 0x11000000;
inline constexpr uint32_t kVu0DataBase = 0x11004000;
inline constexpr uint32_t kVu1MicroBase = 0x11008000;
inline constexpr uint32_t kVu1DataBase = 0x1100C000;

// The one live scratchpad, for code that resolves guest pointers without the memory object.
extern uint8_t* scratchpad_base;

// Resolves an N-byte guest block to host memory without translation: the scratchpad, else an alias into
// RDRAM (hardware, VU and TLB addresses too). Null when the block would pass the end of its memory, or
// without RDRAM (or without a scratchpad for a scratchpad address).
uint8_t* guest_host_pointer(uint8_t* rdram, uint32_t address, uint32_t size);

struct TlbEntry {
    uint32_t vpn = 0;
    uint32_t pfn = 0;
    uint32_t page_mask = 0;
    bool valid = false;
};

class RuntimeVu0;
class RuntimeVu1;

class PS2Memory final : public UnitMemory {
public:
    PS2Memory();
    ~PS2Memory();
    PS2Memory(const PS2Memory&) = delete;
    PS2Memory& operator=(const PS2Memory&) = delete;

    bool initialize(uint64_t rdramSize);

    uint32_t translateAddress(uint32_t address) const override;
    bool setTlbEntry(uint32_t index, uint32_t vpn, uint32_t pfn, uint32_t pageMask, bool valid);

    uint8_t read8(uint32_t address);
    uint16_t read16(uint32_t address);
    uint32_t read32(uint32_t address);
    uint64_t read64(uint32_t address);
    __m128i read128(uint32_t address);
    void write8(uint32_t address, uint8_t value);
    void write16(uint32_t address, uint16_t value);
    void write32(uint32_t address, uint32_t value);
    void write64(uint32_t address, uint64_t value);
    void write128(uint32_t address, const void* value16);

    // EE hardware registers.
    uint32_t readHardwareRegister(uint32_t address);
    bool writeHardwareRegister(uint32_t address, uint32_t value);
    // Stored word of the register store, without any register's behaviour (0 when never written).
    uint32_t storedRegister(uint32_t address) const;

    // EE timers.
    uint32_t advanceTimers();
    uint64_t cyclesUntilTimerEvent() const;
    void resetTimers();
    void setTimingRecord(const TimingRecord& record);
    const EeTimers& timers() const;

    // GS privileged registers (CSR changes atomically).
    uint64_t gsPrivileged(GsPrivilegedSlot slot) const;
    void setGsPrivileged(GsPrivilegedSlot slot, uint64_t value);
    void orGsCsr(uint64_t bits);
    uint64_t* gsPrivilegedRegisters();
    void setVblankCounter(uint64_t count) { setGsPrivileged(kGsVblankCounter, count); }

    // Code regions.
    void registerCodeRegion(uint32_t start, uint32_t end) { codeRegions_.registerRegion(start, end); }
    void markCodeModified(uint32_t address, uint32_t length) override { codeRegions_.markModified(address, length); }
    bool isInCodeRegion(uint32_t address) const { return codeRegions_.contains(address); }

    // VU1 library attachment.
    void installVu1Hooks(const Vu1Hooks* hooks);
    void attachVu1();
    void detachVu1();
    void runVu1Program(uint32_t start, uint32_t top, uint32_t itop);
    // A start from the EE (CTC2 to CMSAR1): byte address, with VIF1's TOP and ITOP.
    void startVu1At(uint32_t address);
    bool vu1LibraryDataBound() const { return vu1_.libraryDataBound(); }
    // The runtime's own VU1, which runs the programs while no VU1 library is installed (made at its first use).
    RuntimeVu1& runtimeVu1();
    // The runtime's VU0, which runs the microprograms that EE code calls (made at its first use).
    RuntimeVu0& runtimeVu0();

    // Hand-over points of the DMA, GIF and VIF units (the GS packet port is UnitMemory's). An optional
    // observer of every VIF1 buffer before it is interpreted (null removes it):
    using Vif1TraceHook = void (*)(void* user, const uint8_t* data, uint32_t size);
    void setVif1TraceHook(Vif1TraceHook hook, void* user);
    // A host start path for VU1 (start address or -1, TOP, ITOP), tried before the runtime's own VU1; every
    // start VIF1 or the EE makes has these three arguments.
    void setVu1StartCallback(std::function<void(uint32_t, uint32_t, uint32_t)> start);
    // DMA channels whose transfers completed since the last call, in completion order; cheap when none.
    bool takeCompletedDmaChannels(std::vector<uint32_t>& channels);
    bool path3Masked() const;

    // DMA transfers, GIF packets and VIF command streams, carried out by the units.
    void flushPendingTransfers();
    void completeChannel(uint32_t chcrAddress, uint32_t channel);
    void submitGifPacket(uint8_t path, const uint8_t* data, uint32_t size, bool immediate, bool path2Flag);
    void releaseHeldPath3Packets(bool final);
    uint32_t readToIpuChain(std::vector<uint8_t>& out, uint32_t maxBytes);
    // A transfer on the IPU input channel has not been fully taken yet.
    bool ipuInputPending() const;
    void vifProcessBuffer(unsigned vif, const uint8_t* data, uint32_t size);
    uint64_t vu0MicroUploads() const;
    size_t heldPath3Count() const;

    // rdram(), scratchpad(), gsLocalMemory() and the VU memories are UnitMemory's.
    const uint32_t* vif1Registers() const;

    void setRuntime(PS2Runtime* runtime) { runtime_ = runtime; }
    PS2Runtime* runtime() const { return runtime_; }

private:
    template <typename T>
    T readScalar(uint32_t address);
    template <typename T>
    void writeScalar(uint32_t address, T value);
    uint8_t* vuWindow(uint32_t physical, uint32_t width, uint32_t& offset, bool& vu1Micro);
    void releaseBuffers();

    uint64_t rdramWindow_ = 0; // the part of RDRAM the address map reaches: at most 32 MiB
    std::unique_ptr<HardwareUnits> hwUnits_;
    std::vector<TlbEntry> tlb_;
    std::unique_ptr<uint8_t[]> vu1DataOwned_;
    std::unique_ptr<RuntimeVu0> runtimeVu0_;

    CodeRegions codeRegions_;

    PS2Runtime* runtime_ = nullptr;
};
