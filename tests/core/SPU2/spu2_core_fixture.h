// The core IOP with its register page, counters and DMA, and the core's SPU2 installed and open; time moves
// by the IOP's own event test.
#pragma once

#include "core/SPU2/Spu2.h"
#include "core/SPU2/Spu2Output.h"
#include "common/Config.h"
#include "core/iop/counters/IopCounters.h"
#include "core/iop/dma/IopDma.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"
#include "tests/core/iop/iop_core_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace spu2_core_test {

inline constexpr u32 kWindow = 0x1F900000;
inline constexpr u32 kCore1 = 0x400;
inline constexpr u32 kAttr = 0x19A, kIrqaH = 0x19C, kIrqaL = 0x19E, kKon0 = 0x1A0, kKoff0 = 0x1A4, kTsaH = 0x1A8,
                     kTsaL = 0x1AA, kData = 0x1AC, kAdmas = 0x1B0, kMmix = 0x198, kStatx = 0x344,
                     kSpdifIrqInfo = 0x7C2;
inline u32 voiceReg(u32 core, u32 voice, u32 reg) {
    return core * kCore1 + 0x10 * voice + reg;
}
inline u32 voiceAddrReg(u32 core, u32 voice, u32 reg) {
    return core * kCore1 + 0x1C0 + 0xC * voice + reg;
}

class Spu2Core : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(iop_test::reset_iop_hw());
        Spu2CoreInstall();
        EmuConfig.SPU2 = {};
        EmuConfig.SPU2.Backend = 0;
        ASSERT_TRUE(SPU2Open());
        // The frames stay with the mixer for the test to take, unless a test makes a stream of its own.
        Spu2Output::DestroyStream();
    }
    void TearDown() override {
        SPU2Close();
        iopDmaSpu2 = {};
    }

public:
    // The rig that the random scenes write through, and the test's own handles.
    void write(u32 offset, u16 value) { IopMemWrite16(kWindow + offset, value); }
    u16 read(u32 offset) { return IopMemRead16(kWindow + offset); }
    // Sound memory by the data port.
    void poke(u32 address, int16_t value) {
        write(kTsaH, static_cast<u16>(address >> 16));
        write(kTsaL, static_cast<u16>(address));
        write(kData, static_cast<u16>(value));
    }
    u16 peek(u32 address) { return *SPU2GetMemPtr(address); }
    void setTsa(u32 core, u32 address) {
        write(core * kCore1 + kTsaH, static_cast<u16>(address >> 16));
        write(core * kCore1 + kTsaL, static_cast<u16>(address));
    }
    // The IOP's clock moved to `cycle`, with the event test the CPU would run there.
    void runTo(u64 cycle) {
        iopRegs.cycle = cycle;
        IopTestEvents();
    }
    // From event to event, as the CPU meets them, until `done` holds or `most` cycles have passed.
    template <class Done>
    bool runUntil(Done done, u64 most) {
        const u64 end = iopRegs.cycle + most;
        while (!done()) {
            if (iopRegs.cycle >= end) return false;
            const u64 next = std::min(std::max(iopRegs.nextEventCycle, iopRegs.cycle + 1), end);
            runTo(next);
        }
        return true;
    }
    std::vector<float> frames(u32 most = 1u << 16) {
        std::vector<float> out(2 * size_t{most});
        out.resize(2 * size_t{SPU2TakeFrames(out.data(), most)});
        return out;
    }
};

} // namespace spu2_core_test
