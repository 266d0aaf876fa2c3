/*
 * Gives the IPU words their read masks and the reset in IPU_CTRL, keeping all state in the shared
 * store.
 */
#include "runtime/hw/ipu_registers.h"

namespace {

constexpr uint32_t kIpuCmd = 0x10002000;
constexpr uint32_t kIpuCtrl = 0x10002010;
constexpr uint32_t kIpuBp = 0x10002020;
constexpr uint32_t kIpuTop = 0x10002030;

} // namespace

uint32_t IpuRegisters::read(uint32_t a) {
    if (a == kIpuCmd || a == kIpuBp || a == kIpuTop) return store_.get(a);
    // Bit 31 reads as 0.
    if (a == kIpuCtrl) return store_.get(a) & 0x7FFFFFFF;
    // Gaps between the registers, such as 0x10002004, read 0 even after a write.
    if (a > kIpuCmd && a <= 0x1000202F) return 0;
    return store_.get(a);
}

void IpuRegisters::write(uint32_t a, uint32_t v) {
    if (a != kIpuCtrl) return store_.set(a, v);
    store_.set(a, v & 0x7FFFFFFF);
    // Clears the other three words.
    if (v & (1u << 30)) { // the IPU's reset
        store_.set(kIpuCmd, 0);
        store_.set(kIpuBp, 0);
        store_.set(kIpuTop, 0);
    }
}
