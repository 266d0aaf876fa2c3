/*
 * Handles EE writes to VIF1's registers: the raw word goes to the shared store, and the known
 * registers also update, cut to their width, the block that the command stream works with.
 */
#include "runtime/hw/vif_registers.h"

#include "runtime/hw/gif_registers.h"

void Vif1Registers::write(uint32_t a, uint32_t v) {
    store_.set(a, v);
    if (a > 0x10003DFF) return;
    auto& r = regs_;
    switch (a) {
    case 0x10003C10: // FBRST
        if (v & 1) {
            reset();
            gif_.unmaskPath3AtReset();
        }
        // Bit 3 clears STAT bits 8-13.
        if (v & 8) r[kVifStat] &= ~0x3F00u;
        break;
    case 0x10003C30:
        r[kVifMark] = v & 0xFFFF;
        // Writing MARK also clears STAT bit 6.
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
        // Ten bits cover the 1024 quadwords of VU1 data memory: 0x412 becomes 0x12 here, while the
        // store keeps 0x412.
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
