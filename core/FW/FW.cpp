/*
 * Serves a FireWire register window from a 64 KiB zeroed block that exists between Open and Close;
 * outside that span reads give 0 and writes are dropped. Some writes act as commands: PHY accesses
 * finish inside Write32, and three registers clear the bits written as ones.
 */
#include "core/FW/FW.h"

#include "common/Console.h"

#include <cstring>
#include <memory>
#include <new>

namespace FW {
namespace {

constexpr u32 kIopFirewireIrqBit = 24;

struct FwState {
    std::unique_ptr<u8[]> regs;
    u8 phy[16] = {};
    IopHooks hooks;
};

FwState& fw() {
    static FwState s;
    return s;
}

// Uses address bits 2 to 15, so 0x1F808414 lands at offset 0x8414. The block must be allocated.
u32& reg(u32 addr) { return *reinterpret_cast<u32*>(fw().regs.get() + (addr & 0xFFFC)); }

// Clears request bit 31, then echoes the register number and data: 0x85000000 with phy[5] at 0x12
// becomes 0x05000512.
void phy_read_complete() {
    u32& access = reg(0x1F808414);
    const u32 r = (access >> 24) & 0xF;
    access = (access & 0x7FFFFFFF) | (r << 8) | fw().phy[r];
    if (reg(0x1F808424) & (1u << 30)) {
        reg(0x1F808420) |= 1u << 30;
        if (fw().hooks.raise_status_bit) fw().hooks.raise_status_bit(kIopFirewireIrqBit);
        if (fw().hooks.test_interrupt) fw().hooks.test_interrupt();
    }
}

} // namespace

void SetIopHooks(const IopHooks& hooks) { fw().hooks = hooks; }

s32 Open() {
    std::memset(fw().phy, 0, sizeof fw().phy);
    fw().regs.reset(new (std::nothrow) u8[0x10000]());
    if (!fw().regs) {
        LogError("FW: Error allocating Memory");
        return -1;
    }
    return 0;
}

void Close() { fw().regs.reset(); }

u32 Read32(u32 addr) {
    if (!fw().regs) return 0;
    u32 v;
    switch (addr) {
    case 0x1F808400: v = 0xFFC00001; break;
    case 0x1F80847C: v = 0x10000001; break;
    default: v = reg(addr); break;
    }
    LogDev("FW: read mem 0x%x: 0x%x", addr, v);
    return v;
}

void Write32(u32 addr, u32 value) {
    if (!fw().regs) return;
    LogDev("FW: write mem 0x%x: 0x%x", addr, value);
    switch (addr) {
    case 0x1F808408: reg(addr) = value & ~(1u << 23); break;
    case 0x1F808410: reg(addr) = 8; break;
    case 0x1F808414:
        reg(addr) = value;
        // A write wins when both command bits are set: 0x40000512 stores 0x12 in phy[5].
        if (value & (1u << 30)) {
            fw().phy[(value >> 8) & 0xF] = static_cast<u8>(value);
            reg(addr) = value & 0xBFFF0000;
        } else if (value & (1u << 31)) {
            phy_read_complete();
        }
        break;
    case 0x1F808420:
    case 0x1F808428:
    case 0x1F808430: reg(addr) &= ~value; break;
    default: reg(addr) = value; break;
    }
}

} // namespace FW
