// vblank: waits for the start or end of the vertical blank, as delays until the computed cycle.
#include "iop/services/iop_kernel_modules.h"

namespace kiro::iop {

bool iop_vblank_export(IopThreadManager& threads, uint32_t number, IopContext& ctx, uint64_t now) {
    switch (number) {
    case 4:
    case 6:
        threads.delayCurrentUntil((now / kVblankPeriod + 1) * kVblankPeriod);
        break;
    case 5:
    case 7: {
        uint64_t k = now < kVblankEnd ? 0 : (now - kVblankEnd) / kVblankPeriod + 1;
        threads.delayCurrentUntil(k * kVblankPeriod + kVblankEnd);
        break;
    }
    case 8:
    case 9:
        break;
    default:
        return false;
    }
    ctx.gpr[reg::v0] = 0;
    return true;
}

} // namespace kiro::iop
