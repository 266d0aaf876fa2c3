/*
 * Tracks, while a block is compiled, how many cycles remain until each VF field, VI register, Q,
 * P, R and XGKICK result is ready. After a pair is analysed, its stall is let pass first, then
 * conflicts between its two halves are settled, and last the latencies it starts are merged in.
 * Time passing also marks the pair for work the emitter must do, such as the divide flag transfer
 * or a delayed kick. At a block end the state is trimmed, and the cycle charge is scaled
 * separately.
 */
#include "core/vu/recompiler/vu_rec_pipeline.h"

#include <algorithm>

#include "common/Config.h"
#include "core/vu/recompiler/vu_rec_emitters.h"
#include "core/vu/recompiler/vu_rec_settings.h"

namespace qor::vu::rec {

namespace {
u8 drop(u8 v, u32 n) { return u8(v > n ? v - n : 0); }

// Each nibble is one field's countdown and stops at 0 without borrowing from its neighbour: 0x4021
// less 2 gives 0x2000.
u16 drop_nibbles(u16 v, u32 n) {
    u16 out = 0;
    for (int f = 0; f < 4; f++) out |= u16(drop(u8((v >> (4 * f)) & 15), n) << (4 * f));
    return out;
}

u16 max_nibbles(u16 a, u16 b) {
    u16 out = 0;
    for (int f = 0; f < 4; f++) out |= u16(std::max((a >> (4 * f)) & 15, (b >> (4 * f)) & 15) << (4 * f));
    return out;
}

u16 spend_ones(u16 v) {
    for (int f = 0; f < 4; f++)
        if (((v >> (4 * f)) & 15) == 1) v &= u16(~(15u << (4 * f)));
    return v;
}

// Fields x, y, z, w that an operand names (read flags, or written latencies).
u32 fields(const VfOperand& o) { return (o.x ? 8 : 0) | (o.y ? 4 : 0) | (o.z ? 2 : 0) | (o.w ? 1 : 0); }
// Register 0 never counts as a conflict, and two operands on one register conflict only if they
// share a field.
bool overlaps(const VfOperand& a, const VfOperand& b) { return a.reg && a.reg == b.reg && (fields(a) & fields(b)); }
}  // namespace

void advanceCycles(VuRecState& s, u32 n) {
    CompileContext& ctx = s.prog.ctx;
    PipelineState& st = ctx.block.pState;
    InstructionInfo& pair = ctx.info[pair_of(s, ctx.curPC)];
    ctx.cycles += n;
    for (int r = 1; r < 32; r++) st.vf[r] = drop_nibbles(st.vf[r], n);
    for (int r = 1; r < 16; r++) st.vi[r] = drop(st.vi[r], n);
    st.r = drop(st.r, n);
    if (st.q) {
        const u8 was = st.q;
        st.q = drop(st.q, n);
        // The flags go over once, on the step that crosses 4: from 7, a step of 3 does it, and
        // later steps start at 4 or below.
        if (was > 4 && st.q <= 4) pair.transferDivFlag = true;
        if (st.q == 0) s.qSlot ^= 1;
    }
    if (st.p) {
        st.p = drop(st.p, n);
        // A new P operation in the current pair flips the slot too, even if the earlier countdown
        // has not reached 0.
        if (st.p == 0 || ctx.scratch.p) s.pSlot ^= 1;
    }
    if (st.xgkick) {
        st.xgkick = drop(st.xgkick, n);
        if (st.xgkick == 0) {
            pair.doKick = true;
            pair.kickPc = (ctx.curPC & s.microWordMask) * 4;
        }
    }
}

void mergePairCycles(VuRecState& s) {
    CompileContext& ctx = s.prog.ctx;
    InstructionInfo& pair = ctx.info[pair_of(s, ctx.curPC)];
    const CycleScratch& sc = ctx.scratch;
    advanceCycles(s, pair.stall);
    // A stall may carry the divide past the point its flags were due to be handed over.
    if (pair.transferDivFlag) pair.divFlagLands = ctx.block.pState.q;
    if (sc.vfReg[0] && sc.vfReg[0] == sc.vfReg[1]) {
        // Both halves write one register: the lower result is dropped, or only its VF write when it
        // also writes R or a VI register.
        if (sc.r || sc.vi) pair.lower.noWriteVf = true;
        else pair.lower.isNop = true;
    }
    const VfOperand& upper_write = pair.upper.vfWrite;
    if (overlaps(pair.lower.vfRead[0], upper_write) || overlaps(pair.lower.vfRead[1], upper_write)) {
        // Running the lower half first lets it read the register before the upper half overwrites
        // it. If the upper half also reads what the lower one writes, no order serves both, so the
        // old value is kept aside.
        pair.lowerFirst = true;
        const VfOperand& lower_write = pair.lower.vfWrite;
        if (overlaps(pair.upper.vfRead[0], lower_write) || overlaps(pair.upper.vfRead[1], lower_write))
            pair.backupVf = true;
    }
    PipelineState& st = ctx.block.pState;
    // The longer countdown wins, so a short new latency cannot hide a longer one still running.
    for (int half = 0; half < 2; half++)
        if (sc.vfReg[half]) st.vf[sc.vfReg[half]] = max_nibbles(st.vf[sc.vfReg[half]], sc.vf[half]);
    if (sc.viReg) st.vi[sc.viReg] = std::max(st.vi[sc.viReg], sc.vi);
    st.q = std::max(st.q, sc.q);
    st.p = std::max(st.p, sc.p);
    st.r = std::max(st.r, sc.r);
    st.xgkick = std::max(st.xgkick, sc.xgkick);
}

void optimizeEndState(VuRecState& s) {
    PipelineState& st = s.prog.ctx.block.pState;
    for (int r = 0; r < 32; r++) st.vf[r] = spend_ones(st.vf[r]);
    for (int r = 0; r < 16; r++)
        if (st.vi[r] == 1) st.vi[r] = 0;
    if (st.q == 1) {
        // Spending the last cycle here must flip the slot just as advanceCycles would, or the next
        // block would read the wrong instance.
        st.q = 0;
        s.qSlot ^= 1;
    }
    if (st.p == 1) {
        st.p = 0;
        s.pSlot ^= 1;
    }
    st.r = 0;
}

u32 scaledBlockCycles(u32 vuIndex, u32 cycles) {
    const s32 rate = EmuConfig.Speedhacks.EECycleRate;
    if (vuIndex != 0 || rate == 0 || (vuSyncHackOn() && rate > 0)) return cycles;
    // A short block gets a milder divisor: 2 cycles at rate 3 are divided by 1.8 and charge 1,
    // where a division by 3 would charge 0.
    const s32 k = std::min(rate, s32(cycles));
    double scaled = cycles;
    switch (k) {
        case 1: scaled = cycles / 1.3; break;
        case 2: scaled = cycles / 1.8; break;
        case 3: scaled = cycles / 3.0; break;
        case -1: scaled = cycles * 1.3333333; break;
        case -2: scaled = cycles * 1.6666667; break;
        case -3: scaled = cycles * 2.0; break;
        default: break;
    }
    return u32(scaled);
}

}  // namespace qor::vu::rec
