#include "runtime/hw/hardware_unit_types.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t kGifCtrl = 0x10003000;
constexpr uint32_t kGifMode = 0x10003010;
constexpr uint32_t kGifStat = 0x10003020;

} // namespace

uint32_t GifRegisters::read(uint32_t a) {
    if (a != kGifStat) return memory_.storedRegister(a);
    uint32_t v = memory_.storedRegister(kGifStat) & ~0xFu;
    v |= memory_.storedRegister(kGifMode) & 5;
    v |= memory_.storedRegister(kGifCtrl) & 8;
    v |= memory_.path3Masked() ? 2 : 0;
    return v;
}
