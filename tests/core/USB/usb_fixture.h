// USB on the core IOP with a device kind of the tests' own in configuration port 0, and a small OHCI driver
// that writes the HCCA, EDs and TDs into IOP RAM and reaches the controller through the IOP's register
// routines.
#pragma once

#include "core/USB/USB.h"
#include "core/USB/UsbOhci.h"
#include "core/USB/UsbTime.h"

#include "common/Config.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"
#include "tests/core/iop/iop_core_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace usb_test {

inline constexpr u32 kRegs = 0x1F801600;
inline constexpr u32 HcRevision = 0x00, HcControl = 0x04, HcCommandStatus = 0x08, HcInterruptStatus = 0x0C,
                     HcInterruptEnable = 0x10, HcHCCA = 0x18, HcControlHeadED = 0x20, HcBulkHeadED = 0x28,
                     HcDoneHead = 0x30, HcFmInterval = 0x34, HcFmRemaining = 0x38, HcFmNumber = 0x3C,
                     HcLSThreshold = 0x44, HcRhDescriptorA = 0x48, HcRhPortStatus0 = 0x54, HcRhPortStatus1 = 0x58;
inline constexpr u32 kHcca = 0x10000, kEds = 0x11000, kTds = 0x12000, kData = 0x13000;
inline constexpr u32 kFrame = 36864;
inline constexpr u8 kAddress = 5;

// What the device saw and how it answers.
struct TestDevice {
    USBDevice dev;
    std::vector<u32> out_sizes;       // OUT packets on endpoint 1, in order
    std::vector<u8> out_bytes;
    bool nak_in = false;              // endpoint 2 answers NAK
    u32 in_attempts = 0;
    u32 descriptor_bytes = 12;        // how much of the device descriptor it gives
    u32 stops = 0;
};

TestDevice* test_device();
// Registers the tests' kind (once per process) and opens USB with it in configuration port 0.
bool open_usb(bool with_device = true);
void close_usb();

inline u32 reg(u32 offset) {
    return IopMemRead32(kRegs + offset);
}
inline void reg(u32 offset, u32 value) {
    IopMemWrite32(kRegs + offset, value);
}
inline u32 ram32(u32 address) {
    return IopMemRead32(address);
}
inline void ram32(u32 address, u32 value) {
    IopMemWrite32(address, value);
}

enum Dir : u32 { DirSetup = 0, DirOut = 1, DirIn = 2 };

inline void write_ed(u32 at, u32 endpoint, u32 mps, u32 head, u32 tail, u32 next = 0, u32 dir = 0) {
    ram32(at, kAddress | (endpoint << 7) | (dir << 11) | (mps << 16));
    ram32(at + 4, tail);
    ram32(at + 8, head);
    ram32(at + 12, next);
}
// A general TD, not yet accessed (CC 15); `bytes` 0 gives no buffer.
inline void write_td(u32 at, Dir dp, u32 buffer, u32 bytes, u32 next, u32 di = 0, bool rounding = false) {
    ram32(at, (rounding ? 1u << 18 : 0) | (dp << 19) | (di << 21) | (0xFu << 28));
    ram32(at + 4, bytes ? buffer : 0);
    ram32(at + 8, next);
    ram32(at + 12, bytes ? buffer + bytes - 1 : 0);
}
inline u32 td_cc(u32 at) {
    return ram32(at) >> 28;
}

// The bus running with the control and bulk lists enabled, the device reset on its port and given its
// address through a SET_ADDRESS transfer.
void start_bus();
// Runs `frames` frame boundaries.
inline void frames(int n) {
    for (int i = 0; i < n; ++i) USBAdvance(kFrame);
}
void control_transfer_set_address();

} // namespace usb_test
