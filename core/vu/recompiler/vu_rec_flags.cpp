#include "core/vu/recompiler/vu_rec_flags.h"

#include <algorithm>

#include "common/Console.h"

namespace qor::vu::rec {

namespace {

// The block's pairs in order, from its start pair (the records are kept per pair of micro memory).
class BlockPairs {
public:
    explicit BlockPairs(VuRecState& s) : s_(s) {}
    InstructionInfo& operator[](s32 k) const {
        const CompileContext& ctx = s_.prog.ctx;
        return s_.prog.ctx.info[pair_of(s_, ctx.startPC + 2 * u32(k))];
    }

private:
    VuRecState& s_;
};

// FSSET writes the whole sticky status, so earlier status updates matter only for their non-sticky bits.
void dropHiddenStatusUpdates(const BlockPairs& info, s32 fsset) {
    if (info[fsset].sFlag.update) {
        info[fsset].sFlag.updateNonSticky = 1;
        return;
    }
    s32 i = fsset - 1;
    for (; i >= 0; i--) {
        if (info[i].sFlag.updateNonSticky) return;
        if (info[i].sFlag.update) {
            info[i].sFlag.updateNonSticky = 1;
            i--;
            break;
        }
    }
    for (; i >= 0 && !info[i].sFlag.updateNonSticky; i--) info[i].sFlag.update = 0;
}

void fillSlots(FlagSlotInfo& f, const s32 entries[4], s32 t, u32 write) {
    f.readSlot = u8(visibleInstance(entries, t));
    f.writeSlot = u8(write);
    f.lastWriteSlot = u8((write - 1) & 3);
}

void startFrom(s32 entries[4], u32 slot) {
    for (int i = 0; i < 4; i++) entries[i] = -1;
    entries[(slot - 1) & 3] = 0;
}

}  // namespace

u32 visibleInstance(const s32 entries[4], s32 cycle) {
    u32 best = 0;
    s32 bestCycle = -1;
    for (u32 i = 0; i < 4; i++) {
        if (entries[i] >= 0 && entries[i] <= cycle && entries[i] > bestCycle) {
            best = i;
            bestCycle = entries[i];
        }
    }
    return best;
}

u32 sortFlagSlots(const s32 entries[4], u32 b[4], s32 cycle) {
    u32 distinct = 0;
    for (s32 k = 0; k < 4; k++) {
        b[k] = visibleInstance(entries, cycle + k);
        bool seen = false;
        for (s32 j = 0; j < k; j++) seen = seen || b[j] == b[k];
        if (!seen) distinct++;
    }
    return distinct;
}

FlagTimeline assignFlagInstances(VuRecState& s) {
    CompileContext& ctx = s.prog.ctx;
    const BlockPairs info(s);
    const s32 n = s32(ctx.count);
    // The live state says which flags the code after the block reads; the stored entry state which
    // instances the block was entered with.
    PipelineState& live = ctx.block.pState;
    const PipelineState& entry = ctx.currentBlock ? ctx.currentBlock->pState : live;
    const u8 exact = live.exactMatch;

    // The last status writes stay readable for the code after the block.
    s32 a = 0;
    for (s32 i = n - 1; i >= 0; i--, a++) {
        if (!info[i].sFlag.update) continue;
        if (exact & kExactMac) info[i].mFlag.update = 1;
        if (exact & kExactStatus) info[i].sFlag.updateNonSticky = 1;
        if (a >= 3) break;
    }

    FlagTimeline tl{{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, 0};
    u32 xS = 0, xM = 0, xC = 0;
    const u8 slots = entry.flagSlots;
    if (!(entry.exactMatch & kExactStatus)) {
        xS = (slots >> 2) & 3;
        startFrom(tl.status, xS);
    }
    // A loose MAC entry goes on from the instance handed on, as status and clip do: a read before the
    // block's first write lands must not see the instance that write already filled.
    if (!(entry.exactMatch & kExactMac)) {
        xM = (slots >> 4) & 3;
        startFrom(tl.mac, xM);
    }
    if (!(entry.exactMatch & kExactClip)) {
        xC = (slots >> 6) & 3;
        startFrom(tl.clip, xC);
    }

    s32 t = 0;
    for (s32 k = 0; k < n; k++) {
        InstructionInfo& p = info[k];
        if (p.lower.isFsset && (!(exact & kExactStatus) || n - k > a)) {
            dropHiddenStatusUpdates(info, k);
            LogDevColour(LogColour::Green, "VU%d recompiler: FSSET Optimization", int(s.vuIndex));
        }
        t += p.stall;
        fillSlots(p.sFlag, tl.status, t, xS);
        fillSlots(p.mFlag, tl.mac, t, xM);
        fillSlots(p.cFlag, tl.clip, t, xC);
        if (ctx.statusFlagHack && !p.sFlag.updateNonSticky) p.sFlag.update = 0;
        if (p.sFlag.update || p.lower.isFsset || p.transferDivFlag) {
            // An instance that only takes the divide's flags is seen when its result lands, which a
            // stall in this pair can bring closer than the four cycles of a flag write.
            const bool divideOnly = !p.sFlag.update && !p.lower.isFsset;
            tl.status[xS] = t + (divideOnly ? std::max<s32>(p.divFlagLands, 1) : 4);
            xS = (xS + 1) & 3;
        }
        if (p.mFlag.update) {
            tl.mac[xM] = t + 4;
            xM = (xM + 1) & 3;
        }
        if (p.cFlag.update) {
            tl.clip[xC] = t + 4;
            xC = (xC + 1) & 3;
        }
        t++;
    }
    tl.cycles = t;
    live.flagSlots |= u8(((exact & kExactStatus) ? 0 : xS << 2) | xM << 4 | ((exact & kExactClip) ? 0 : xC << 6));
    return tl;
}

}  // namespace qor::vu::rec
