// The core IOP from reset with the DEV9 device installed behind its register routines and DMA channel 8.
#pragma once

#include "core/DEV9/speed/Dev9State.h"

#include "common/Config.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"
#include "tests/core/iop/iop_core_fixture.h"

#include <gtest/gtest.h>

namespace dev9_test {

inline constexpr u32 kSpeed = 0x10000000;
inline constexpr u32 kMadr8 = 0x1F801510, kBcr8 = 0x1F801514, kChcr8 = 0x1F801518;
inline constexpr u32 kDpcr2 = 0x1F801570, kDicr2 = 0x1F801574, kIStat = 0x1F801070;

inline bool reset_dev9(bool eth, bool hdd) {
    if (!iop_test::reset_iop_hw()) return false;
    EmuConfig.DEV9 = {};
    EmuConfig.DEV9.EthEnable = eth;
    EmuConfig.DEV9.HddEnable = hdd;
    dev9Devices = {};
    Dev9StateReset();
    Dev9InstallIop();
    return true;
}

inline u16 spd(u32 reg) {
    return IopMemRead16(kSpeed + reg);
}
inline void spd(u32 reg, u16 value) {
    IopMemWrite16(kSpeed + reg, value);
}

// Starts IOP DMA channel 8 over `blocks` blocks of `words` 32-bit words at `madr`, towards the device when
// `to_device`.
inline void start_dma8_blocks(u32 madr, u32 words, u32 blocks, bool to_device) {
    IopMemWrite32(kDpcr2, IopMemRead32(kDpcr2) | 0x80);
    IopMemWrite32(kDicr2, IopMemRead32(kDicr2) | (1u << 17));
    IopMemWrite32(kMadr8, madr);
    IopMemWrite32(kBcr8, (blocks << 16) | words);
    IopMemWrite32(kChcr8, to_device ? 0x01000201 : 0x01000200);
}
// The same over `bytes` in blocks of 512.
inline void start_dma8(u32 madr, u32 bytes, bool to_device) {
    start_dma8_blocks(madr, 128, bytes / 512, to_device);
}
inline bool dma8_busy() {
    return (IopMemRead32(kChcr8) & 0x01000000) != 0;
}
inline bool dma8_flagged() {
    return (IopMemRead32(kDicr2) & (1u << 25)) != 0;
}
inline bool dev9_event_pending() {
    return (iopRegs.pendingEvents & (1u << IopEventDev9)) != 0;
}

} // namespace dev9_test
