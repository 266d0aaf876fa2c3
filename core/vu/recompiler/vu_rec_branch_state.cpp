// The flag and P/Q instances reordered at a block's end, so that every block starts with the values
// visible at its first cycle in instance 0 onwards and with Q and P in slot 0.

#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "core/vu/recompiler/vu_rec_allocator.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_flags.h"

namespace qor::vu::rec {

using namespace x86;

namespace {
EmitterRegister status_reg(u32 slot) { return MakeReg(4, 12 + int(slot & 3)); }

// F[i] = F[b[i]] with no value lost to an earlier move: the values still needed go through eax and ecx
// (and a third register when all four are distinct).
void reorder_status(VuRecState& s, const FlagTimeline& tl) {
    u32 b[4];
    const u32 n = sortFlagSlots(tl.status, b, tl.cycles);
    const EmitterRegister t1 = EAX, t2 = ECX;
    auto F = status_reg;
    switch (n) {
        case 1:
            for (u32 i = 0; i < 4; i++)
                if (b[i] != i) EmitMovRegReg(F(i), F(b[i]));
            break;
        case 2:
            EmitMovRegReg(t1, F(b[3]));
            EmitMovRegReg(F(0), F(b[0]));
            EmitMovRegReg(F(1), b[1] == b[0] ? F(b[0]) : t1);
            EmitMovRegReg(F(2), b[2] == b[0] ? F(b[0]) : t1);
            EmitMovRegReg(F(3), t1);
            break;
        case 3: {
            const u32 g = b[0] == b[1] ? b[2] : b[1];
            EmitMovRegReg(t1, F(g));
            EmitMovRegReg(t2, F(b[3]));
            EmitMovRegReg(F(0), F(b[0]));
            EmitMovRegReg(F(1), b[1] == g ? t1 : F(b[1]));
            EmitMovRegReg(F(2), b[2] == g ? t1 : t2);
            EmitMovRegReg(F(3), t2);
            break;
        }
        default: {
            VuRegAllocator& regs = *s.regAlloc;
            const EmitterRegister r = regs.allocGpr();
            EmitMovRegReg(t1, F(b[0]));
            EmitMovRegReg(t2, F(b[1]));
            EmitMovRegReg(r, F(b[2]));
            EmitMovRegReg(F(3), F(b[3]));
            EmitMovRegReg(F(0), t1);
            EmitMovRegReg(F(1), t2);
            EmitMovRegReg(F(2), r);
            regs.clearNeeded(r, true);
            break;
        }
    }
}

void reorder_memory_instances(u32* instances, const s32 entries[4], s32 cycles, int xmm) {
    u32 b[4];
    sortFlagSlots(entries, b, cycles);
    const EmitterRegister t = XMM(xmm);
    const IndirectOperand home = MakeAbsoluteOperand(instances, 16);
    EmitSimdLoad(MOVAPS, t, home);
    EmitSHUFPS(t, t, t, u8(b[3] << 6 | b[2] << 4 | b[1] << 2 | b[0]));
    EmitSimdStore(MOVAPS, home, t);
}
}  // namespace

void setupBranchState(VuRecState& s, const FlagTimeline& timeline) {
    s.regAlloc->flushAll(true);
    const u8 exact = s.prog.ctx.block.pState.exactMatch;
    if (exact & kExactStatus) reorder_status(s, timeline);
    if (exact & kExactMac) reorder_memory_instances(s.macFlags, timeline.mac, timeline.cycles, 0);
    if (exact & kExactClip) reorder_memory_instances(s.clipFlags, timeline.clip, timeline.cycles, 1);
    if (s.pSlot || s.qSlot) {
        const EmitterRegister pq = XMM(kPqRegister);
        EmitSimdOp2Imm(PSHUFD, pq, pq, u8((s.pSlot ? 0xB0 : 0xE0) + (s.qSlot ? 1 : 4)));
    }
    s.pSlot = s.qSlot = 0;
}

}  // namespace qor::vu::rec
