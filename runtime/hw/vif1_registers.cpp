#include "runtime/hw/hardware_unit_types.h"
#include "runtime/memory/guest_memory.h"

namespace {

// VIF register block words.
enum VifWord {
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
    kVifTop
};

} // namespace

void Vif1Registers::write(uint32_t a, uint32_t v) {
    memory_.storeRegister(a, v);
    if (a > 0x10003DFF) return;
    auto& r = memory_.vif_[1];
    switch (a) {
    case 0x10003C10: // FBRST
        if (v & 1) {
            const bool wasMasked = memory_.path3Masked_;
            r.fill(0);
            memory_.vif1DirectRemaining_ = 0;
            memory_.vif1DirectHl_ = false;
            memory_.path3Masked_ = false;
            if (wasMasked) memory_.releaseHeldPath3();
        }
        if (v & 8) r[kVifStat] &= ~0x3F00u;
        break;
    case 0x10003C30:
        r[kVifMark] = v & 0xFFFF;
        r[kVifStat] &= ~(1u << 6);
        break;
    case 0x10003C40:
        r[kVifCycle] = v & 0xFFFF;
        break;
    case 0x10003C50:
        r[kVifMode] = v & 3;
        break;
    case 0x10003C60:
        r[kVifNum] = v & 0xFF;
        break;
    case 0x10003C70:
        r[kVifMask] = v;
        break;
    case 0x10003C80:
        r[kVifCode] = v;
        break;
    case 0x10003C90:
        r[kVifItops] = v & 0x3FF;
        break;
    case 0x10003CA0:
        r[kVifBase] = v & 0x3FF;
        break;
    case 0x10003CB0:
        r[kVifOfst] = v & 0x3FF;
        break;
    case 0x10003CC0:
        r[kVifTops] = v & 0x3FF;
        break;
    case 0x10003CD0:
        r[kVifItop] = v & 0x3FF;
        break;
    case 0x10003CE0:
        r[kVifTop] = v & 0x3FF;
        break;
    default:
        break;
    }
}
