#include "runtime/hw/hardware_unit_types.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t kIpuCmd = 0x10002000;
constexpr uint32_t kIpuCtrl = 0x10002010;
constexpr uint32_t kIpuBp = 0x10002020;
constexpr uint32_t kIpuTop = 0x10002030;

} // namespace

uint32_t IpuRegisters::read(uint32_t a) {
    if (a == kIpuCmd || a == kIpuBp || a == kIpuTop) return memory_.storedRegister(a);
    if (a == kIpuCtrl) return memory_.storedRegister(a) & 0x7FFFFFFF;
    if (a > kIpuCmd && a <= 0x1000202F) return 0;
    return memory_.storedRegister(a);
}

void IpuRegisters::write(uint32_t a, uint32_t v) {
    if (a != kIpuCtrl) return memory_.storeRegister(a, v);
    memory_.storeRegister(a, v & 0x7FFFFFFF);
    if (v & (1u << 30)) { // the IPU's reset
        memory_.storeRegister(kIpuCmd, 0);
        memory_.storeRegister(kIpuBp, 0);
        memory_.storeRegister(kIpuTop, 0);
    }
}
